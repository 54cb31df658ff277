/*
 * Lists the monthly declarations of one registration for printing, on top of SelecaoImpressao. The
 * public constructor offers the state filters. The protected one passes no filters and fixes the
 * state, for derived forms. Either one loads at once. recarrega reloads the rows, keeps the
 * current declaration selected by its key and rebuilds the grid. imprime and escolhidas map grid
 * rows to keys through m_linhas, which is kept in grid order.
 */
#include "ImpDclMensal.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "rules/FieldHandlers.h"

namespace vardo {

namespace {

// Two keys match when registration, competence and sequence are all equal.
bool Mesma(const DeclarationKey& a, const DeclarationKey& b) {
    return a.inscMun == b.inscMun && a.compet == b.compet && a.seq == b.seq;
}

}  // namespace

namespace {
QStringList Colunas() {
    return {QStringLiteral("Inscr. Municipal"), QStringLiteral("Nome Empresarial / Nome"),
            QStringLiteral("Competência"), QStringLiteral("Tipo"), QStringLiteral("Situação")};
}
}  // namespace

TfmImpDclMensal::TfmImpDclMensal(Session& session, int inscMun,
                                 std::optional<DeclarationKey> posicao, QWidget* parent)
    : SelecaoImpressao(session, "fmImpDclMensal",
                       QStringLiteral("VARDO - Impressão de Declaração Mensal"), "dbgDeclaracoes",
                       Colunas(), QStringLiteral("Visualizar/&Imprimir"), FiltrosDclMensal(),
                       parent),
      m_inscMun(inscMun),
      m_posicao(posicao) {
    recarrega();
}

TfmImpDclMensal::TfmImpDclMensal(Session& session, int inscMun,
                                 std::optional<DeclarationKey> posicao, const char* objectName,
                                 const QString& title, const QString& situacao, QWidget* parent)
    : SelecaoImpressao(session, objectName, title, "dbgDeclaracoes", Colunas(),
                       QStringLiteral("Visualizar/&Imprimir"), {}, parent),
      m_inscMun(inscMun),
      m_posicao(posicao),
      m_situacaoFixa(situacao) {
    recarrega();
}

std::vector<DeclarationKey> TfmImpDclMensal::escolhidas() const {
    std::vector<DeclarationKey> out;
    // Row numbers index m_linhas directly because the cells were built in its order.
    for (int r : linhasEscolhidas()) out.push_back(m_linhas[size_t(r)].chave);
    return out;
}

void TfmImpDclMensal::setImpressora(Impressora impressora) {
    m_impressora = std::move(impressora);
    atualizaBotoes();
}

void TfmImpDclMensal::recarrega() {
    const std::optional<DeclarationKey> atual =
        linhaAtual() >= 0 ? std::optional(m_linhas[size_t(linhaAtual())].chave) : m_posicao;
    try {
        // A fixed state, when set, wins over whatever the filter shows; when it is empty, the
        // filter decides.
        m_linhas =
            LoadDclMensaisImpressao(m_session.db(), m_inscMun,
                                    m_situacaoFixa.isEmpty() ? situacaoFiltro() : m_situacaoFixa);
    } catch (const DbError& e) {
        // On a database error the list is emptied after the message, so no stale row number can
        // index the new list.
        m_linhas.clear();
        m_session.ui().error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    std::vector<QStringList> cells;
    int posicao = -1;
    for (const LinhaDclMensal& l : m_linhas) {
        // posicao stays -1 when the remembered key is not among the new rows.
        if (atual && Mesma(l.chave, *atual)) posicao = int(cells.size());
        cells.push_back({InscMunGetText(l.chave.inscMun), l.nome, l.competenciaTexto(),
                         l.tipoTexto(), l.situacaoTexto()});
    }
    mostra(cells, posicao);
}

void TfmImpDclMensal::imprime(const std::vector<int>& rows) {
    std::vector<DeclarationKey> chaves;
    for (int r : rows) chaves.push_back(m_linhas[size_t(r)].chave);
    m_impressora(chaves);
}

}  // namespace vardo
