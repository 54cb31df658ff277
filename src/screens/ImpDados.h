#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vardo {

class Session;

// "VARDO - Importação de Dados": the files of services provided, services
// taken and account balances another system wrote, each behind its tick box,
// the field separator, and "&Importar", which loads every file ticked into
// the open declarations its lines name. The form closes after a run.
class TfmImpDados : public QDialog {
    Q_OBJECT
public:
    explicit TfmImpDados(Session& session, QWidget* parent = nullptr);

private:
    void updateButtons();
    void importar();

    Session& m_session;
    QCheckBox* cbEmitidos;
    QCheckBox* cbTomados;
    QCheckBox* cbPlanoContas;
    QLineEdit* fnedEmitidos;
    QLineEdit* fnedTomados;
    QLineEdit* fnedPlanoContas;
    QRadioButton* m_tab;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    QPushButton* bbImportar;
    QPushButton* bbCancelar;
};

}  // namespace vardo
