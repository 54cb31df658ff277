#pragma once

#include "model/Declaration.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vardo {

class Database;
class ListCache;

// What the printed monthly declaration shows, read for one declaration at a
// time: the declaration with its declarant, and per bookkeeping (by type, then
// sub-declaration) the rows of each of its sections and its calculation
// summary. Rows keep the columns as the tables name them, plus the calculated
// fields under their own names (EspecieDoc, TipoServico, TotImp, CICFormatado,
// CompetFormatada, Total, TotalUFM, Competencia, AliqMostrada).

// The sections of a bookkeeping, in printing order.
constexpr int kSecoesMensal = 25;

struct LinhaResumoMensal {
    QChar chave;     // the line's key: a letter or a digit
    QString rotulo;  // "Receita Bruta"; a heading has no value
    bool titulo = false;
    double valor = 0;
    QString formato;  // FormatFloat pattern
};

struct EscrituracaoMensal {
    BookkeepingKey chave;
    QSqlRecord escrit;        // the Escrit row; escImpComp negated
    QString TipoEscritura;    // "Demais empresas - Complementar"
    QString CompetFormatada;  // "Mar/2024"
    QString obrEnd;           // the work's address; empty unless a work
    int obrQualif = 0;
    double TotImpRet = 0;  // escImpRetSubst + escImpRetRespSol + escImpRetCPOM
    double valRetSE = 0;   // subcontractors' withholding of a work
    QString tituloSecao2;  // "Serviços Tomados" or "Outros Serviços Tomados"
    // Rows of sections 1..25 at index 0..24; an empty one is not printed.
    std::array<std::vector<QSqlRecord>, kSecoesMensal> secoes;
    std::vector<LinhaResumoMensal> resumo;
    // "Imposto Declarado a Maior": escRestoCCiv when above 0.
    std::optional<double> impostoDeclaradoAMaior;
};

struct DeclaracaoMensalImpressa {
    DeclarationKey chave;
    QSqlRecord dcl;  // the DclMensal row
    QString ctrNome;
    QString ctrCNPJCPF;   // formatted
    QString Competencia;  // "Mar/2024"
    QString DtDesenq;     // dd/mm/yyyy, empty when none
    // Drafts carry the "Rascunho" mark: every state but closed and sent.
    bool rascunho = true;
    // The micro-enterprise block: only for type 13 with dcmDesenqME "V".
    bool desenquadramento = false;
    QString motivoDesenq;  // "por Abertura de Filial"
    std::vector<EscrituracaoMensal> escrituracoes;
};

// The summary keys a bookkeeping type prints, in order ("KST7UVX" for 4).
QString ChavesResumoMensal(int tipoEsc);

// Reads declarations for the printed monthly report. Its statements are
// prepared once and reused for every bookkeeping: one query per section.
class DadosDeclaracaoMensal {
public:
    DadosDeclaracaoMensal(Database& db, const ListCache& lists);
    // Nothing when no declaration has the key. Throws DbError.
    std::optional<DeclaracaoMensalImpressa> carrega(const DeclarationKey& key);

private:
    void carregaSecoes(EscrituracaoMensal& e);
    void calculaResumo(const DeclaracaoMensalImpressa& d, EscrituracaoMensal& e);
    QString descricao(const QString& lista, const QVariant& codigo) const;

    Database& m_db;
    QHash<QString, QHash<QString, QString>> m_listas;  // list -> code -> text
    QSqlQuery m_dcl, m_escrit, m_obra, m_retSE;
    std::array<QSqlQuery, kSecoesMensal> m_secoes;
};

}  // namespace vardo
