#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vardo {

class Interaction;
class Session;

// "Importar plano de contas", opened from the register of a bank: the chart
// of another declarant looked up by its registration number and copied into
// the open declarant's, or the accounts of a fixed-width file, each line
// naming its own declarant. The form stays open after a copy and closes after
// a file import.
class TfrmImportaPlanoContas : public QDialog {
    Q_OBJECT
public:
    // The declarant whose register is open: the target of a copy.
    TfrmImportaPlanoContas(Session& session, Interaction& ui, int inscMun, const QString& cnpjCpf,
                           const QString& nome, QWidget* parent = nullptr);

    // Asks where the error list is kept, starting at `inicio`; a file
    // dialog unless replaced (tests).
    std::function<std::optional<QString>(const QString& inicio)> escolhePasta;

protected:
    void done(int r) override;

private:
    void registrationTyped();
    void fileChosen();
    void chooseFile();
    void pesquisar();
    void incluir();
    void closeLookup();
    void hideProgress();

    Session& m_session;
    Interaction& m_ui;
    int m_inscMun;
    int m_origem = 0;  // the registration whose chart the lookup shows; 0: none
    QLineEdit* edtNumInscMun;
    QPushButton* btnPesquisar;
    QLineEdit* fnedPlanoContas;
    QTableWidget* grdCtaServT;
    QPushButton* btnIncluir;
    QPushButton* btnFechar;
    QProgressBar* m_barra;
    QLabel* lblProgresso;
    QLabel* lblProgressoConcluido;
    QLabel* lblTotReg;
    QLabel* lblNumReg;
};

}  // namespace vardo
