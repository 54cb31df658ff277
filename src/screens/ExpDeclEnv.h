#pragma once

#include "io/DeclaracaoEnviada.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vardo {

class BarraProgresso;
class Session;

// "Exportar declarações enviadas": the receipts of one registration's sent
// monthly declarations, and "&Exportar", which writes the one marked and its
// receipt into a folder for another installation (ExportaDeclaracaoEnviada).
class TfmExpDeclEnv : public QDialog {
    Q_OBJECT
public:
    explicit TfmExpDeclEnv(Session& session, QWidget* parent = nullptr);
    ~TfmExpDeclEnv() override;

    // The receipts the grid shows, in its order.
    const std::vector<ReciboEnviado>& recibos() const { return m_recibos; }

private:
    // "Localizar inscrição": the sent declarations of the registration typed;
    // an empty list is told unless `avisaVazia` is false.
    void localizar(bool avisaVazia = true);
    void completaPasta();
    void exportar();

    Session& m_session;
    std::unique_ptr<BarraProgresso> m_formUi;
    std::vector<ReciboEnviado> m_recibos;

    QLineEdit* edInscricao;
    QPushButton* bbLocalizar;
    QLineEdit* edNome;
    QTableWidget* dbgdRecibos;
    QLineEdit* edPasta;
    QPushButton* bbExportar;
    QPushButton* bbCancelar;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
};

}  // namespace vardo
