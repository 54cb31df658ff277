#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace vardo {

class Database;
class Interaction;
class ListCache;
struct BookkeepingKey;
struct DeclarationKey;

// One line of a declarant's declaration list: the bookkeepings of one
// competence, type, sequence and state, with the time the declaration was sent.
struct DeclarationLine {
    int inscMun = 0;
    int compet = 0;
    int seq = 0;
    int tipoEsc = 0;
    int numSubDecl = 0;  // the smallest sub-declaration of the group
    QString tipo;        // always "Mensal"
    QString sit;
    QDateTime sentAt;  // null when not sent

    QString competenciaText() const;  // empty when the month part is 0
    QString tipoEscritText() const;
    QString tipoDeclaracaoText() const;
    QString situacaoText() const;
    QString sentAtText() const;
};

// Ordered by competence, type and sequence, all descending. Throws DbError.
std::vector<DeclarationLine> LoadDeclarationLines(Database& db, int inscMun);

// One line of the annual-declaration list.
struct AnnualLine {
    int anoBase = 0;
    QString tipoDeclaracao;  // its purpose: "Normal", "Baixa", "Retificadora"; empty when none
    QString situacao;        // the state's text
    int seq = 0;             // dcaSeq: with the base year, which declaration it is
};
// Newest base year and sequence first. Throws DbError.
std::vector<AnnualLine> LoadAnnualLines(Database& db, const ListCache& lists, int inscMun);

// The activities of the declarant's estimate requests, as the list names
// them (a code the list lacks shows as itself). Throws DbError.
QStringList LoadEstimateRequests(Database& db, const ListCache& lists, int inscMun);

// What the monthly page shows above the entry tabs: the declarant and the
// competence, and for a construction work its number, address and identification.
// "001234-2-0   Name   11.222.333/0001-81": whose declarations are listed.
// Throws DbError.
QString LoadDeclarantHeading(Database& db, int inscMun);

struct EntryHeading {
    QString declarant;  // "001234-2-0   Name   11.222.333/0001-81   Jan/2024"
    QString work;       // empty unless the bookkeeping is a construction work
};
// Throws DbError.
EntryHeading LoadEntryHeading(Database& db, const DeclarationLine& line, int subDecl);

struct DeclarantRow {
    int inscMun = 0;
    QString cnpjCpf;
    QString nome;
};
// The declarant list, in the engine's order (the window sorts on demand).
std::vector<DeclarantRow> LoadDeclarants(Database& db);

// The state ("A", "P", "E", "R") of one bookkeeping; empty when there is none.
// Throws DbError.
QString BookkeepingState(Database& db, const BookkeepingKey& key);
// The state of a declaration as its summary's commands see it: that of its
// first bookkeeping by type and sub-declaration. Throws DbError.
QString DeclarationState(Database& db, const DeclarationKey& key);

// Whether "Altera Tipo de Escrituração" applies to a line.
bool ChangeTypeAllowed(const DeclarationLine& line, bool contribMode);

// The entry tabs (screen codes) a bookkeeping shows, with the exceptions of
// complementary, rectifying and publicity declarations.
std::vector<int> EntryTabCodes(int tipoEsc, int seq, int compet, const QString& escSituacao);

// Summary lines of the "Cálculo do Imposto" tab, as keys "A".."S".
QString SummaryLineKeys(int tipoEsc);

// "Prefeitura de Quelmar - VARDO - <page>[ - <type>[ (complementar|retificadora)]]  -  Versão <v>"
QString WindowCaption(const QString& pageCaption, int openTipoEsc, int openSeq,
                      const QString& version);

extern const char* const kProgramVersion;

// What opening a declaration line found; `failed` means the user was told why
// and the window goes back to the list.
struct OpenedDeclaration {
    bool failed = false;
    int subDecl = 0;
    bool editable = false;
    int maxSvtSeqDoc = 0, maxSvpSeqDoc = 0, maxCmpSeqDoc = 0;
};

// The reference-data checks and UFM bookkeeping of opening a line: rates for
// publicity, health plans and beauty salons; the month's UFM for professionals
// and vehicles; the micro-enterprise UFM asked for when it is zero.
OpenedDeclaration OpenDeclarationLine(Database& db, Interaction& ui, const DeclarationLine& line);

}  // namespace vardo

namespace vardo {

// Rows offered when an entry screen asks for a registered taker or provider:
// registration number, CNPJ/CPF and name, like the declarant list.
using TakerProviderRow = DeclarantRow;

// kind 0: the declarant's takers and the municipal bodies; 1: its providers;
// 3: its takers; anything else: all its rows and the municipal bodies.
std::vector<TakerProviderRow> LoadTakersProviders(Database& db, int inscMun, int kind);
QString TakerProviderCaption(int kind);

}  // namespace vardo
