#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vardo {

class BarraProgresso;
class Session;

// "Importar declarações enviadas": a declaration package chosen beside its
// receipt package, and "&Importar", which loads both
// (ImportaDeclaracaoEnviada). The form closes once an import ran, whatever
// its end; a file refused by its name or a question answered No keeps it open.
class TfmImportaDeclEnv : public QDialog {
    Q_OBJECT
public:
    explicit TfmImportaDeclEnv(Session& session, QWidget* parent = nullptr);
    ~TfmImportaDeclEnv() override;

    // Runs once the questions are answered, before anything is written.
    void setAntesDeGravar(std::function<void()> f) { m_antesDeGravar = std::move(f); }

private:
    void importar();

    Session& m_session;
    std::unique_ptr<BarraProgresso> m_formUi;
    std::function<void()> m_antesDeGravar;

    QLineEdit* edArquivo;
    QPushButton* bbImportar;
    QPushButton* bbCancelar;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
};

}  // namespace vardo
