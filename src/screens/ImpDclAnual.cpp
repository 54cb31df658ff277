/*
 * Lists the annual declarations of one registration for printing, on top of SelecaoImpressao,
 * which receives the caption, grid name, column captions, button text and state filters. The
 * constructor loads at once. recarrega reads the rows for the chosen state, rebuilds the grid and
 * keeps the current declaration selected by its key. imprime turns the chosen grid rows into keys
 * for the callback from setImpressora. m_linhas holds the rows in grid order, so a grid row number
 * indexes it directly.
 */
#include "ImpDclAnual.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "rules/FieldHandlers.h"

namespace vardo {

namespace {

bool Mesma(const DeclaracaoAnualKey& a, const DeclaracaoAnualKey& b) {
    return a.inscMun == b.inscMun && a.anoBase == b.anoBase && a.seq == b.seq;
}

}  // namespace

TfmImpDclAnual::TfmImpDclAnual(Session& session, int inscMun,
                               std::optional<DeclaracaoAnualKey> posicao, QWidget* parent)
    : SelecaoImpressao(
          session, "fmImpDclAnual", QStringLiteral("VARDO - Impressão de Declaração Anual"),
          "dbgDeclaracoes",
          {QStringLiteral("Inscr. Municipal"), QStringLiteral("Nome Empresarial / Nome"),
           QStringLiteral("Ano Base"), QStringLiteral("Tipo"), QStringLiteral("Situação")},
          QStringLiteral("Visualizar/&Imprimir"), FiltrosDclAnual(), parent),
      m_inscMun(inscMun),
      m_posicao(posicao) {
    recarrega();
}

void TfmImpDclAnual::setImpressora(Impressora impressora) {
    m_impressora = std::move(impressora);
    atualizaBotoes();
}

void TfmImpDclAnual::recarrega() {
    // This is read before m_linhas is replaced, because the row number points into the old list.
    // The key then finds the same declaration after the reload, even if its row moved.
    const std::optional<DeclaracaoAnualKey> atual =
        linhaAtual() >= 0 ? std::optional(m_linhas[size_t(linhaAtual())].chave) : m_posicao;
    try {
        m_linhas = LoadDclAnuaisImpressao(m_session.db(), m_inscMun, situacaoFiltro());
    } catch (const DbError& e) {
        m_linhas.clear();
        m_session.ui().error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    std::vector<QStringList> cells;
    int posicao = -1;
    for (const LinhaDclAnual& l : m_linhas) {
        if (atual && Mesma(l.chave, *atual)) posicao = int(cells.size());
        cells.push_back({InscMunGetText(l.chave.inscMun), l.nome, QString::number(l.chave.anoBase),
                         l.tipoTexto(), l.situacaoTexto()});
    }
    mostra(cells, posicao);
}

void TfmImpDclAnual::imprime(const std::vector<int>& rows) {
    std::vector<DeclaracaoAnualKey> chaves;
    for (int r : rows) chaves.push_back(m_linhas[size_t(r)].chave);
    m_impressora(chaves);
}

}  // namespace vardo
