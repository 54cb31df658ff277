#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vardo {

class Session;

// "VARDO - Criar Cópia de Segurança": the destination folder (preset to
// Copias/) and "&Exportar", which writes the backup file there. The form
// closes once the backup is written and stays open after a failure.
class TfmCriaCopia : public QDialog {
    Q_OBJECT
public:
    explicit TfmCriaCopia(Session& session, QWidget* parent = nullptr);
    // The backup file written, once accepted.
    const QString& written() const { return m_written; }

private:
    void updateButtons();
    void chooseFolder();
    void exportar();

    Session& m_session;
    QLineEdit* deDestino;
    QPushButton* bbExportar;
    QPushButton* bbCancelar;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    QString m_written;
};

// "VARDO - Restauração de cópia de segurança": the backup file to restore and
// "&Importar", which replaces the whole database by the backup's rows once
// the user confirms. The form closes after a restore.
class TfmRestCopia : public QDialog {
    Q_OBJECT
public:
    explicit TfmRestCopia(Session& session, QWidget* parent = nullptr);
    // The database was replaced (and the start-up ran again): the window
    // shows the new data.
    bool replaced() const { return m_replaced; }

private:
    void updateButtons();
    void chooseFile();
    void importar();

    Session& m_session;
    QLineEdit* feOrigem;
    QPushButton* bbImportar;
    QPushButton* BitBtn1;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    bool m_replaced = false;
};

}  // namespace vardo
