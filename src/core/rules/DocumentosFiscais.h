#pragma once

#include "model/Declaration.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <map>
#include <tuple>

namespace vardo {

class Database;

// Document kinds (list DOCFISCAUT) the entry rules treat apart.
namespace EspecieDoc {
constexpr int NFSE = 88;    // needs no series and no authorisation
constexpr int Outros = 99;  // needs neither series nor number
}  // namespace EspecieDoc

// Whether the declarant was authorised to print the document: some DocFisc
// range of the kind and series holds the number. Kind 99 always is. The
// series is read as DocFisc stores it ("única" as "UNICA", "1" as "01").
// A number that is not a whole number refuses with "'<text>' não é um valor
// válido", as the conversion of the number would.
bool AutorizacaoDocumento(Database& db, int inscMun, int especie, const QString& numero,
                          const QString& serie);

// The kinds a services-provided screen offers: narrows the codes (and texts)
// of list DOCFISCAUT to those the declarant holds an authorisation of in
// DocFisc, and kind 99, keeping the list's order. A kind already stored on a document still
// shows by its name; only the choice is narrowed.
void EspeciesAutorizadas(Database& db, int inscMun, QStringList* codes, QStringList* texts);

// The text forms a document number is equal to as an integer: "0012" and
// "12" are the same document. A number that is not all digits is only equal
// to itself. Every form fits the 15 characters of the number columns, so a
// lookup is a handful of index probes instead of a scan of the declarant's
// history.
QStringList FormasDoNumero(const QString& numero);

// Where the first of the matches of DocumentoRepetido lies, seen from the
// declaration being entered.
enum class OndeRepetido {
    Nenhum,            // no match
    MesmaDeclaracao,   // the declaration being entered
    OutraSequencia,    // the same competence, another declaration
    OutraCompetencia,  // another competence of the declarant
    OutroDeclarante,   // another declarant (only when the extra condition allows)
};

struct Repeticao {
    int count = 0;
    OndeRepetido onde = OndeRepetido::Nenhum;
};

// Which table DocumentoRepetido looks into: services provided ('P', ServPrest)
// or taken ('T', ServTom).
enum class TabelaDocumento { Prestados, Tomados };

// The declarant's documents with the same kind, series and number (equal as
// integers or as text), in the current declaration of each competence: the
// highest rectifying one where a competence has any (sequence above 20),
// otherwise every declaration of sequence 20 or below. `extra` is appended to
// the condition (" and ...", columns qualified by "s."), with its own binds.
// The series and number are given as stored (trimmed, upper case); an empty
// series matches documents stored without one.
Repeticao DocumentoRepetido(Database& db, const DeclarationKey& declaracao, int especie,
                            const QString& serie, const QString& numero, TabelaDocumento tabela,
                            const QString& extra = {}, const QVariantList& extraBinds = {});

// The statement DocumentoRepetido runs, for a look at how the engine plans it.
struct Consulta {
    QString sql;
    QVariantList binds;
};
// `formas`, when given, the forms of the number to look for instead of all of them.
Consulta DocumentoRepetidoConsulta(const DeclarationKey& declaracao, int especie,
                                   const QString& serie, const QString& numero,
                                   TabelaDocumento tabela, const QString& extra = {},
                                   const QVariantList& extraBinds = {},
                                   const QStringList* formas = nullptr);

// The same questions as AutorizacaoDocumento and DocumentoRepetido, for a
// run over many documents (a file's lines): each statement is prepared once
// and run again with new values, instead of being read by the engine anew
// for every document, and a declarant's few authorised ranges are read once
// and held for the run (the run changes none).
class ConsultasDeDocumentos {
public:
    explicit ConsultasDeDocumentos(Database& db) : m_db(db) {}
    bool autorizado(int inscMun, int especie, const QString& numero, const QString& serie);
    Repeticao repetido(const DeclarationKey& declaracao, int especie, const QString& serie,
                       const QString& numero, TabelaDocumento tabela, const QString& extra = {},
                       const QVariantList& extraBinds = {});

private:
    struct Faixa {
        int especie;
        QString serie;
        qlonglong inicial, final;
    };
    Database& m_db;
    std::map<QString, QSqlQuery> m_prepared;  // node-based: the pointers below stay valid
    QHash<int, QList<Faixa>> m_faixas;
    // The lengths of the numbers stored, by table, declarant, kind and series.
    std::map<std::tuple<int, int, int, QString>, QSet<int>> m_comprimentos;
    // The repetition statements, by table, declarant, kind, whether a series
    // is given, how many forms of the number and the extra condition.
    std::map<std::tuple<int, int, int, bool, int, QString>, QSqlQuery*> m_textos;
    QSqlQuery& prepared(const QString& sql);
};

// What the entry screens of one family of documents remember from the last
// document posted, so the next one starts from it: date, kind, series and
// rate. The window shares one of these among its services-provided screens.
struct UltimoDocumento {
    bool lancado = false;  // a document was posted since the program started
    QDate data;
    QVariant especie;
    QString serie;
    double aliquota = 0;

    void clear() { *this = UltimoDocumento(); }
};

// The one the services-provided screens share, for the life of the program.
UltimoDocumento& UltimoDocumentoPrestado();

// The greatest running number of the bookkeeping's documents in ServPrest
// (svpSeqDoc, every record kind), ServTom (svtSeqDoc) or CompImp (cmpSeqDoc);
// 0 when there is none. A screen starts its counter from it and gives each
// new document the counter plus one.
int ContadorDocumento(Database& db, const BookkeepingKey& key, const QString& table);

// The ceiling of every typed rate (cfgAliqMaxPerm); infinite without a
// settings row, which gives nothing to hold the rates against.
double AliquotaMaxima(Database& db);
// "Alíquota maior do que o máximo permitido (5,00%)." for a rate above the
// ceiling; empty for one within it.
QString AliquotaAcimaDoMaximo(double aliquota, double maxima);

}  // namespace vardo
