#pragma once

#include "SelecaoImpressao.h"

#include <functional>
#include <optional>

namespace vardo {

// "VARDO - Impressão de Declaração Anual": the declarant's annual
// declarations, filtered by state, to print those chosen.
class TfmImpDclAnual : public SelecaoImpressao {
    Q_OBJECT
public:
    using Impressora = std::function<void(const std::vector<DeclaracaoAnualKey>&)>;
    // `posicao`: the declaration open in the main window, or else the one
    // selected in its list; none: the first line.
    TfmImpDclAnual(Session& session, int inscMun, std::optional<DeclaracaoAnualKey> posicao,
                   QWidget* parent = nullptr);
    // Prints the chosen declarations; while none is set printing is disabled.
    void setImpressora(Impressora impressora);
    const std::vector<LinhaDclAnual>& linhas() const { return m_linhas; }

private:
    void recarrega() override;
    void imprime(const std::vector<int>& rows) override;
    bool podeImprimir() const override { return bool(m_impressora); }

    int m_inscMun;
    std::optional<DeclaracaoAnualKey> m_posicao;
    std::vector<LinhaDclAnual> m_linhas;
    Impressora m_impressora;
};

}  // namespace vardo
