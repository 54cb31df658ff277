#pragma once

// What the three document imports share while they go through a file: the
// line being checked, the declarants, declarations and counters already
// looked up, and the readings of the file's numbers and dates.

#include "db/Database.h"
#include "db/SqliteStatement.h"
#include "io/ImportaDocumentos.h"
#include "model/Declaration.h"
#include "rules/DocumentosFiscais.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace vardo {

class Database;
class Session;

namespace importacao {

// A number as the other system writes it: digits with an optional decimal
// comma ("1234,56"), held to four decimals; nothing for anything else,
// an empty field included.
std::optional<double> LerValor(const QString& text);
std::optional<qint64> LerInteiro(const QString& text);
// "aaaammdd".
std::optional<QDate> LerData(const QString& text);

inline bool Em(int value, std::initializer_list<int> list) {
    for (int v : list)
        if (v == value) return true;
    return false;
}

// A date bound for a timestamp column: on SQLite the very text Qt's driver
// stores for it (a local QDateTime would ask the C library for the time zone
// at every line), elsewhere the QDateTime.
QVariant Data(const QDate& d, Engine engine);

// The registration number no declarant may name as a third party any more.
constexpr int kInscricaoVedada = 13744321;

// How many characters a text column holds, from the table's definition.
int Largura(const char* table, const char* column);

// Whether the test of rule position `posicao` (2 to 11) of the
// services-provided file, which gave `vale`, is what the record kind asks for.
bool RegraCampo(QChar tipoReg, int posicao, bool vale);

// The messages more than one kind of line gives.
extern const QString kQuantidadeDeCampos;
extern const QString kInscricaoInvalida;
extern const QString kCompetenciaInvalida;
extern const QString kSemDeclaracaoAberta;
extern const QString kTipoLancamentoInvalido;
extern const QString kTipoLancamentoEscrituracao;
extern const QString kTipoEscrituracaoInvalido;
extern const QString kDataDocumentoInvalida;
extern const QString kDataIgualCompetencia;
extern const QString kEspecieInvalida;
extern const QString kNumeroInvalido;
extern const QString kSubDeclaracaoNaoInformar;
extern const QString kSubDeclaracaoInvalida;
extern const QString kMatriculaObra;
extern const QString kJaIncluido;
extern const QString kAliquotaInvalida;
extern const QString kRetidoST;
extern const QString kReducaoNaoInformar;
extern const QString kReducaoInvalida;
extern const QString kInscricaoVedadaTexto;

struct Linha {
    QString texto;
    QStringList campos;
    QStringList mensagens;  // in the order the checks found them
    QString gravacao;       // the storing failure, when the database refused the row
    bool eco = true;        // the line follows its messages in the error list

    // Field n, counted from 1; empty past the end.
    QString campo(int n) const { return n <= campos.size() ? campos[n - 1] : QString(); }
    void falha(const QString& message);
    bool rejeitada() const { return !mensagens.isEmpty(); }
};

enum class Desfecho { Gravada, Rejeitada, Ignorada };

// Field 4 of a document line: the sub-declaration (the work, for a
// construction bookkeeping; 0 for any other). Refuses on the line what is not
// one; gives 0 then.
int SubDeclaracaoDaLinha(Linha& l, int tipoEsc);

// The declaration a line names by its first three fields, as far as they
// could be read; 0 for what could not.
struct Alvo {
    std::optional<qint64> insc;  // field 1 as an integer
    int inscMun = 0;             // a registered declarant's number
    int compet = 0;
    std::optional<int> seq;  // its open declaration
    std::optional<qint64> tipoLido;
    int tipoEsc = 0;
    bool escrituracao = false;  // the open declaration has the bookkeeping
};

// The tax of a document of a bookkeeping with a reduced base: the reduced
// tax at the rate on p % of the value, and what it falls short of 2 % of the
// value, both held to four decimals.
struct ReducaoDaLinha {
    double reduzido = 0, complemento = 0;
    double total() const { return reduzido + complemento; }
};
ReducaoDaLinha CalculaReducao(double valor, double aliquota, double percentual);

// What the lines of one file look up again and again, looked up once.
struct Contexto {
    explicit Contexto(Session& s);

    struct Declarante {
        bool existe = false;
        QString cnpjCpf;
        QSet<int> especies;  // the kinds it holds an authorisation of
    };
    const Declarante& declarante(int inscMun);
    // The open declaration of the competence, after a prepared one was
    // reopened; nothing when there is none.
    std::optional<int> declaracaoAberta(int inscMun, int compet);
    bool temEscrituracao(int inscMun, int compet, int seq, int tipoEsc);
    bool escrituracaoEditavel(const BookkeepingKey& key);
    // Whether the declarant's chart of accounts has the code.
    bool temConta(int inscMun, const QString& conta);
    bool temObra(int inscMun, int compet, int seq, int obra);
    double aliquotaEmVigor(int tipoEsc, int compet);
    // The running number of the next document of the bookkeeping.
    int proximoDocumento(const BookkeepingKey& key, const QString& table);
    void esqueceContador(const BookkeepingKey& key, const QString& table);
    bool codigoREDBC(double p) const;
    // Runs a storing statement; a refusal of the database is kept in the
    // line (`prefixo` and, when asked, the database's words) and false is
    // returned, the file's other lines untouched.
    bool grava(const std::function<void()>& store, Linha& linha, const QString& prefixo,
               bool comMensagemDoBanco, bool variasInstrucoes = false);

    Session& session;
    Database& db;
    ConsultasDeDocumentos consultas;
    QList<double> redbc;
    QSet<int> docFiscAut;
    double aliqCCiv = 0;

private:
    QHash<int, Declarante> declarantes;
    QHash<int, QSet<QString>> contas;
    QHash<qint64, std::optional<int>> abertas;
    // Keyed by (declarant, competence, sequence, type, work); the counters
    // also by table.
    using Chave = std::tuple<int, int, int, int, int>;
    static Chave chave(const BookkeepingKey& k) {
        return {k.inscMun, k.compet, k.seq, k.tipoEsc, k.subDecl};
    }
    std::map<Chave, bool> editaveis;
    std::map<Chave, bool> escrituracoes;
    QHash<qint64, double> aliquotas;
    std::map<std::pair<QString, Chave>, int> contadores;
};

// Checks and stores the lines of one kind of file.
class Importador {
public:
    Importador(Contexto& ctx, ArquivoImportacao tipo);
    Desfecho importa(Linha& linha);

private:
    // Reads fields 1 to 3, telling in the line a declarant that is not
    // registered and a competence without an open declaration.
    Alvo alvo(Linha& linha);
    // A row the database refused: the line gets the storing message and the
    // running number is given back.
    Desfecho recusadaNaGravacao(Linha& linha, const BookkeepingKey& key, const QString& table);
    Desfecho prestado(Linha& linha);
    Desfecho tomado(Linha& linha);
    Desfecho saldo(Linha& linha);

    // Stores a row through the one insert of the file's table, prepared at
    // its first row.
    void insere(const QString& sql, const QVariantList& values);

    Contexto& m_ctx;
    ArquivoImportacao m_tipo;
    std::unique_ptr<SqliteStatement> m_direto;
    std::optional<QSqlQuery> m_insert;
};

}  // namespace importacao

}  // namespace vardo
