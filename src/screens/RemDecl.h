#pragma once

#include "transmit/RemessaDeclaracao.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

namespace vardo {

class BarraProgresso;

class Interaction;
class Session;

// "Enviar Declaração": the declarations ready for delivery, where they come
// from (the database or a package written earlier) and where they go. The
// packages, the reception dialogue and the run are the core's (ExecutaRemessa).
class TfmRemDecl : public QDialog {
    Q_OBJECT
public:
    TfmRemDecl(Session& session, Interaction& ui, QWidget* parent = nullptr);
    ~TfmRemDecl() override;

    // Reads the selection list again.
    void reload();
    // The lines the grid shows, in its order.
    const std::vector<LinhaRemessa>& lines() const { return m_lines; }
    // After the form closed: the authority sent a new notice, for the notice board.
    bool avisoNovo() const { return m_avisoNovo; }

    // Refused while a run is in progress.
    void reject() override;

private:
    void updateEnabled();
    void chooseSource();
    void chooseDestination();
    void send();

    Session& m_session;
    Interaction& m_ui;
    std::unique_ptr<BarraProgresso> m_formUi;
    std::vector<LinhaRemessa> m_lines;
    bool m_running = false;
    bool m_avisoNovo = false;

    QRadioButton* rbBanco;
    QRadioButton* rbArqOrigem;
    QLineEdit* feOrigem;
    QToolButton* sbOrigem;
    QRadioButton* rbEnvioInternet;
    QRadioButton* rbEnvioArq;
    QLineEdit* deDestino;
    QToolButton* sbDestino;
    QTableWidget* dbgdDeclNOVO;
    QPushButton* bbEnviarNOVO;
    QPushButton* bbCancelar;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
};

}  // namespace vardo
