#pragma once

#include "model/Declaration.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vardo {

class Database;
class Dataset;
class DatasetRules;
class Interaction;

// Which annual declaration: the declarant, the base year and the sequence
// among the declarations of that base year (0 for the first).
struct DeclaracaoAnualKey {
    int inscMun = 0;
    int anoBase = 0;
    int seq = 0;
    // The key as the frames of the annual page take it: the base year in
    // `compet`, the sequence in `seq`.
    BookkeepingKey frames() const { return {.inscMun = inscMun, .compet = anoBase, .seq = seq}; }
    // "ctrInscMun = .. and dcaAnoBase = .. and dcaSeq = .."
    QString condition() const;
};

// dcaFinalidade: the purpose of an annual declaration.
namespace FinalidadeAnual {
inline constexpr int Normal = 1;
inline constexpr int Baixa = 2;
inline constexpr int Retificadora = 3;
}  // namespace FinalidadeAnual

// "Você deve fechar a declaração anual que está aberta, antes de incluir uma nova."
extern const char* const kAnualAberta;
// The question before an annual declaration is closed.
extern const char* const kPerguntaFechamentoAnual;

// A new annual declaration of the base year: refused (error, nullopt) while
// the declarant has an open one or for a year before 2003; otherwise the row
// (exercise the current year, open, not sent, not inactive, the next
// sequence of that base year) and its twelve months, in one transaction.
// Throws DbError.
std::optional<DeclaracaoAnualKey> CriaDeclaracaoAnual(Database& db, Interaction& ui, int inscMun,
                                                      int anoBase);

// "&Nova Declaração" of the annual kind: refused while one is open; asks the
// base year until it is a year after 2002 (Cancel abandons) and creates the
// declaration. Throws DbError.
std::optional<DeclaracaoAnualKey> NovaDeclaracaoAnual(Database& db, Interaction& ui, int inscMun);

// The register as it stands, copied into the open declaration's snapshot:
// the declarant's row, and each partner, representative and responsible
// person (by CNPJ/CPF), replacing the snapshot row of the same person;
// snapshot rows of people since removed from the register stay. Throws
// DbError.
void TiraFotoCadastro(Database& db, const DeclaracaoAnualKey& key);

// "&Fechar": the question, then the purpose, framing, tax base and period
// required in that order, and the purpose against the declarations of the
// same base year already closed or sent: a rectifying one needs one, a
// normal or final one none. The declaration becomes closed ("P"). False
// when the person said No; refuses (ColumnRejection on the DclAnual field,
// Rejection) with the message. Throws DbError.
bool FechaDeclaracaoAnual(Database& db, Interaction& ui, const DeclaracaoAnualKey& key);

// The state ("A", "P", "E", "F") of an annual declaration; empty when there
// is none. Throws DbError.
QString SituacaoDeclaracaoAnual(Database& db, const DeclaracaoAnualKey& key);

// One annual declaration as the annual page and annual-edit work on it: its
// own row and its twelve months through their rules, and the four snapshot
// tables, which only show. Opening an open declaration takes the snapshot
// first.
class DeclaracaoAnual {
public:
    DeclaracaoAnual(Database& db, Interaction& ui);
    ~DeclaracaoAnual();

    // Throws DbError; Rejection when the declaration does not exist.
    void abre(const DeclaracaoAnualKey& key);
    void fecha();
    bool aberta() const { return m_aberta; }
    const DeclaracaoAnualKey& chave() const { return m_key; }
    // Whether it takes changes: open ("A").
    bool editavel() const;

    Dataset& declaracao() { return *m_tabelas[0]; }  // DclAnual
    Dataset& receitas() { return *m_tabelas[1]; }    // InfEcoFin
    // The dataset of a table: the two above, or one of the snapshot
    // (CadContribAnual, QuadSocAnual, RepresOrgFazAnual, ContRespAnual).
    Dataset& dados(const QString& table);

    // Stores what is being typed in the declaration and its months; refuses
    // (Rejection) as their rules do.
    void grava();

private:
    Database& m_db;
    Interaction& m_ui;
    DeclaracaoAnualKey m_key;
    bool m_aberta = false;
    std::vector<std::unique_ptr<DatasetRules>> m_rules;
    std::vector<std::unique_ptr<Dataset>> m_tabelas;
};

}  // namespace vardo
