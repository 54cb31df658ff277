#pragma once

#include "ListaPesquisavel.h"

#include <QWidget>

class QHBoxLayout;

namespace vardo {

class Session;
class Interaction;

// The "Relação de Declarantes" page: the register's declarants with a search
// box per column. Choosing one (double click, "Selecionar", "Abrir
// Declarante") leads to its declarations.
class PaginaDeclarantes : public QWidget {
    Q_OBJECT
public:
    PaginaDeclarantes(Session& session, Interaction& ui, QWidget* parent = nullptr);

    // Reads the declarants again, keeping this one highlighted when listed; a
    // failure is told to the user.
    void reload(int keepInscMun);
    int rowCount() const { return m_list->rowCount(); }
    // The highlighted declarant, or nothing.
    const DeclarantRow* current() const { return m_list->current(); }
    // The warning when no declarant is there to choose.
    static QString noDeclarantText();
    // Where the window puts the page's command buttons, after its own.
    QHBoxLayout* buttons() const { return m_buttons; }

signals:
    void chosen(int inscMun);          // this declarant's declarations are wanted
    void currentChanged(int inscMun);  // another declarant highlighted

private:
    void choose();

    Session& m_session;
    Interaction& m_ui;
    ListaPesquisavel* m_list = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

}  // namespace vardo
