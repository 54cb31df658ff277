#pragma once

#include "transmit/AtualizaTabelas.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace vardo {

class BarraProgresso;
class Interaction;
class Session;

// "Atualização de Tabelas": where the authority's tables come from (its FTP
// server or a file) and the progress of the update. The run is the core's
// (AtualizaTabelas); a failure before loading keeps the form open.
class TfmAtuTabs : public QDialog {
    Q_OBJECT
public:
    TfmAtuTabs(Session& session, Interaction& ui, QWidget* parent = nullptr);
    ~TfmAtuTabs() override;

    // After the form closed: how the last run ended (Cancelada when none ran
    // to loading) and whether the notice changed.
    const ResultadoAtualizacao& resultado() const { return m_resultado; }

    // Refused while the update runs.
    void reject() override;

private:
    void updateEnabled();
    void chooseFile();
    void run();

    Session& m_session;
    std::unique_ptr<BarraProgresso> m_bar;
    ResultadoAtualizacao m_resultado;
    bool m_running = false;

    QRadioButton* rbInternet;
    QRadioButton* rbArquivo;
    QLineEdit* feOrigem;
    QToolButton* sbOrigem;
    QPushButton* bbSelecionar;
    QPushButton* bbCancelar;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
};

// "Tabela de Atualização Monetária": the SELIC table, read only.
class TfmTabAtuMon : public QDialog {
    Q_OBJECT
public:
    TfmTabAtuMon(Session& session, QWidget* parent = nullptr);
};

}  // namespace vardo
