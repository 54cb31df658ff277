#pragma once

#include "io/ExportaDocumentos.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace vardo {

class Session;

// "VARDO - Exportação de Dados": the documents of services provided and taken
// of the declarants chosen in the grid and a range of competences, written
// into a folder as the document import reads them. Allowed in both modes.
// The form closes once the files are written and stays open after a failure.
class TfmExpDados : public QDialog {
    Q_OBJECT
public:
    explicit TfmExpDados(Session& session, QWidget* parent = nullptr);

    // What the controls ask for now.
    PedidoExportacao pedido() const;
    // The files of the last export, once accepted.
    const std::vector<ArquivoExportado>& written() const { return m_written; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateButtons();
    void chooseFolder();
    void exportar();

    Session& m_session;
    QTableWidget* dbgdContrib;
    QComboBox* cbCompIni;
    QComboBox* cbCompFim;
    QCheckBox* cbDocEmitidos;
    QCheckBox* cbDocTomados;
    QRadioButton* rbTab;
    QRadioButton* rbMenor;
    QLineEdit* deDestino;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    QPushButton* bbExportar;
    QPushButton* bbCancelar;
    std::vector<ArquivoExportado> m_written;
};

}  // namespace vardo
