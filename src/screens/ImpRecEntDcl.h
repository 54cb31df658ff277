#pragma once

#include "SelecaoImpressao.h"

#include <functional>
#include <optional>

namespace vardo {

// "VARDO - Impressão do Recibo de Entrega da Declaração": the declarant's
// receipts, to print the receipts of delivery of those chosen.
class TfmImpRecEntDcl : public SelecaoImpressao {
    Q_OBJECT
public:
    using Impressora = std::function<void(const std::vector<ChaveRecibo>&)>;
    // `posicao`: the receipt of the declaration open in the main window, or
    // else of the one selected in its list; none: the first line.
    TfmImpRecEntDcl(Session& session, int inscMun, std::optional<ChaveRecibo> posicao,
                    QWidget* parent = nullptr);
    // Prints the chosen receipts; while none is set printing is disabled.
    void setImpressora(Impressora impressora);
    const std::vector<LinhaRecibo>& linhas() const { return m_linhas; }

private:
    void recarrega() override;
    void imprime(const std::vector<int>& rows) override;
    bool podeImprimir() const override { return bool(m_impressora); }

    int m_inscMun;
    std::optional<ChaveRecibo> m_posicao;
    std::vector<LinhaRecibo> m_linhas;
    Impressora m_impressora;
};

}  // namespace vardo
