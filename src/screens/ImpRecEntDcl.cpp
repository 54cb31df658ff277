/*
 * Lists the delivery receipts of one registration for printing, with no state filter. The
 * constructor loads at once. recarrega reloads the rows, reselects the current receipt by its key
 * and rebuilds the six columns. imprime passes the keys of the chosen rows, in the order given, to
 * the callback set by setImpressora.
 */
#include "ImpRecEntDcl.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "rules/FieldHandlers.h"

namespace vardo {

TfmImpRecEntDcl::TfmImpRecEntDcl(Session& session, int inscMun, std::optional<ChaveRecibo> posicao,
                                 QWidget* parent)
    : SelecaoImpressao(session, "fmImpRecEntDcl",
                       QStringLiteral("VARDO - Impressão do Recibo de Entrega da Declaração"),
                       "dbgRecibos",
                       {QStringLiteral("Declaração"), QStringLiteral("Insc. Municipal"),
                        QStringLiteral("Nome Empresarial / Nome"), QStringLiteral("Competência"),
                        QStringLiteral("Remessa"), QStringLiteral("Tipo")},
                       QStringLiteral("&Visualizar/Imprimir"), {}, parent),
      m_inscMun(inscMun),
      m_posicao(std::move(posicao)) {
    recarrega();
}

void TfmImpRecEntDcl::setImpressora(Impressora impressora) {
    m_impressora = std::move(impressora);
    atualizaBotoes();
}

void TfmImpRecEntDcl::recarrega() {
    // This is taken before the reload, since the current row number belongs to the old list. With
    // no current row, the starting position is used.
    const std::optional<ChaveRecibo> atual =
        linhaAtual() >= 0 ? std::optional(m_linhas[size_t(linhaAtual())].chave) : m_posicao;
    try {
        m_linhas = LoadRecibosImpressao(m_session.db(), m_inscMun);
    } catch (const DbError& e) {
        // The list is emptied on error so the grid and m_linhas stay the same length.
        m_linhas.clear();
        m_session.ui().error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    std::vector<QStringList> cells;
    int posicao = -1;
    for (const LinhaRecibo& l : m_linhas) {
        // ChaveRecibo is compared as a whole with its own equality.
        if (atual && l.chave == *atual) posicao = int(cells.size());
        cells.push_back({l.declaracaoTexto(), InscMunGetText(int(l.chave.inscMun)), l.nome,
                         l.competenciaTexto(), l.remessaTexto(), l.tipoTexto()});
    }
    mostra(cells, posicao);
}

void TfmImpRecEntDcl::imprime(const std::vector<int>& rows) {
    std::vector<ChaveRecibo> chaves;
    for (int r : rows) chaves.push_back(m_linhas[size_t(r)].chave);
    m_impressora(chaves);
}

}  // namespace vardo
