#pragma once

#include "declaration/ExcluiDeclaracao.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTableWidget;

namespace vardo {

class Session;

// "VARDO - Exclusão de Declarações": the declarations of every declarant
// old enough to go, and the open ones. Several may be chosen; "&Apagar"
// deletes the chosen ones after the warning and lists what is left.
class TfmExcDcl : public QDialog {
    Q_OBJECT
public:
    explicit TfmExcDcl(Session& session, QWidget* parent = nullptr);

    // Reads the list again; a failure is told to the user.
    void reload();

private:
    void updateButtons();
    void apagar();

    Session& m_session;
    std::vector<DeclaracaoAntiga> m_lista;
    QTableWidget* dbgDeclaracoes;
    QPushButton* bbApagar;
    QPushButton* bbFechar;
};

}  // namespace vardo
