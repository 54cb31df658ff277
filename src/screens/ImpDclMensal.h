#pragma once

#include "SelecaoImpressao.h"

#include <functional>
#include <optional>

namespace vardo {

// "VARDO - Impressão de Declaração Mensal": the declarant's monthly
// declarations, filtered by state, to print those chosen.
class TfmImpDclMensal : public SelecaoImpressao {
    Q_OBJECT
public:
    using Impressora = std::function<void(const std::vector<DeclarationKey>&)>;
    // `posicao`: the declaration open in the main window, or else the one
    // selected in its list; none: the first line.
    TfmImpDclMensal(Session& session, int inscMun, std::optional<DeclarationKey> posicao,
                    QWidget* parent = nullptr);
    // Prints the chosen declarations; while none is set printing is disabled.
    void setImpressora(Impressora impressora);
    const std::vector<LinhaDclMensal>& linhas() const { return m_linhas; }
    // The declarations chosen, in list order.
    std::vector<DeclarationKey> escolhidas() const;

protected:
    // A list kept to the declarations of one state (`situacao`), without a
    // filter to choose: the sent declarations of their own form.
    TfmImpDclMensal(Session& session, int inscMun, std::optional<DeclarationKey> posicao,
                    const char* objectName, const QString& title, const QString& situacao,
                    QWidget* parent);

private:
    void recarrega() override;
    void imprime(const std::vector<int>& rows) override;
    bool podeImprimir() const override { return bool(m_impressora); }

    int m_inscMun;
    std::optional<DeclarationKey> m_posicao;
    QString m_situacaoFixa;  // empty: the filter's
    std::vector<LinhaDclMensal> m_linhas;
    Impressora m_impressora;
};

}  // namespace vardo
