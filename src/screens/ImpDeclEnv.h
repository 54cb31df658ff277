#pragma once

#include "model/Declaration.h"
#include "print/SelecaoRelatorios.h"

#include <QDialog>

#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;

namespace vardo {

class Session;

// "VARDO - Impressão de Declarações Enviadas": the declarant's sent monthly
// declarations, the open one's line highlighted; several may be chosen for
// the sent-declaration report.
class TfmImpDeclEnv : public QDialog {
    Q_OBJECT
public:
    // `compet`, `seq`: the declaration open in the main window (0: none).
    TfmImpDeclEnv(Session& session, int inscMun, int compet, int seq, QWidget* parent = nullptr);

    // The chosen lines, in list order.
    std::vector<LinhaDclMensal> chosen() const;

    // What "Visualizar/&Imprimir" does with the chosen declarations (the
    // window's print preview); without it the button is disabled.
    using Impressora = std::function<void(const std::vector<DeclarationKey>&)>;
    void setImpressora(Impressora impressora);

private:
    void imprimir();

    std::vector<LinhaDclMensal> m_lines;
    Impressora m_impressora;
    QTableWidget* dbgDeclaracoes = nullptr;
    QPushButton* bbImprimir = nullptr;
    QPushButton* bbVoltar = nullptr;
};

}  // namespace vardo
