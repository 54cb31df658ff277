#pragma once

#include "rules/ReciboRules.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vardo {

class Session;

// A file box with its "..." button: an open dialog, or with `salvar` a save
// dialog titled `titulo`, starting at the box's text.
QLineEdit* CaixaArquivo(QWidget* parent, const QString& objectName, const QString& titulo,
                        bool salvar, QWidget** linha);

// "VARDO - Exportação de Contribuintes": one declarant, searched by its
// registration, written with all its data into a declarant file; the
// questions after it may delete the data here.
class TfmDclExport : public QDialog {
    Q_OBJECT
public:
    explicit TfmDclExport(Session& session, QWidget* parent = nullptr);

private:
    void localizar();
    void updateButtons();
    void exportar();

    Session& m_session;
    std::optional<int> m_inscMun;
    QLineEdit* edtLocalizaInscricao;
    QTableWidget* dbgdContrib;
    QLineEdit* feExport;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    QPushButton* bbExportar;
};

// "VARDO - Importação de Contribuintes": loads a declarant file.
class TfmDclImport : public QDialog {
    Q_OBJECT
public:
    explicit TfmDclImport(Session& session, QWidget* parent = nullptr);

private:
    void importar();

    Session& m_session;
    QLineEdit* feDclImport;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    QPushButton* bbImportar;
};

// "VARDO - Exportação de Recibos de Entrega": the receipt of one sent
// monthly declaration written into a receipt file.
class TfmExpRecEnt : public QDialog {
    Q_OBJECT
public:
    explicit TfmExpRecEnt(Session& session, QWidget* parent = nullptr);

private:
    void localizar();
    void exportar();

    Session& m_session;
    std::vector<ChaveRecibo> m_recibos;  // the grid's rows
    QLineEdit* edtLocalizaInscricao;
    QTableWidget* dbgdContrib;
    QLineEdit* feDestino;
    QProgressBar* pbProgresso;
    QLabel* laMensagem;
    QPushButton* bbExportar;
};

// "VARDO - Importação do Recibo de Entrega": loads a receipt file and marks
// the declarations it names delivered.
class TfmImpRcbEnt : public QDialog {
    Q_OBJECT
public:
    explicit TfmImpRcbEnt(Session& session, QWidget* parent = nullptr);

private:
    void importar();

    Session& m_session;
    QLineEdit* edArqRec;
    QProgressBar* pbImpRec;
    QPushButton* bbImportar;
};

}  // namespace vardo
