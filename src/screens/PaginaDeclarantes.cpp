/*
 * Builds the declarant list page: a searchable three-column list of the register's declarants,
 * with two command buttons that lead to the same choice as the list's own activation. The list's
 * chosen signal and both buttons all call choose, which emits chosen with the highlighted inscMun
 * or warns when no row is highlighted. The callback passed to FollowData rereads the declarants
 * through reload and keeps the highlighted one, so the list follows changes in the database
 * without the window asking.
 */
#include "PaginaDeclarantes.h"

#include "ErrorText.h"
#include "FollowsData.h"
#include "Interaction.h"
#include "Session.h"
#include "declaration/DeclarationList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vardo {

QString PaginaDeclarantes::noDeclarantText() {
    return QStringLiteral(
        "Não há declarantes cadastrados. Antes de iniciar o preenchimento de uma declaração, "
        "cadastre pelo menos um declarante.");
}

PaginaDeclarantes::PaginaDeclarantes(Session& session, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_session(session), m_ui(ui) {
    setObjectName(QStringLiteral("tsSelContri"));
    setWindowTitle(QStringLiteral("Relação de Declarantes"));
    auto* layout = new QVBoxLayout(this);
    m_list =
        new ListaPesquisavel({QStringLiteral("Inscrição Municipal"), QStringLiteral("CNPJ/CPF"),
                              QStringLiteral("Nome Empresarial / Nome")},
                             this);
    m_list->grid()->setObjectName(QStringLiteral("dbgContrib"));
    layout->addWidget(m_list);
    // The page gives the keyboard to the list when it is shown.
    setFocusProxy(m_list->grid());
    connect(m_list, &ListaPesquisavel::chosen, this, &PaginaDeclarantes::choose);
    // A highlight change that leaves no current row (an emptied list) emits nothing, so listeners
    // keep the last inscMun they were sent.
    connect(m_list, &ListaPesquisavel::currentChanged, this, [this] {
        if (const DeclarantRow* row = m_list->current()) emit currentChanged(row->inscMun);
    });

    m_buttons = new QHBoxLayout;
    auto* select = new QPushButton(QStringLiteral("&Selecionar"), this);
    select->setObjectName(QStringLiteral("bbSelecionar"));
    connect(select, &QPushButton::clicked, this, &PaginaDeclarantes::choose);
    m_buttons->addWidget(select);
    auto* open = new QPushButton(QStringLiteral("Abrir Declarante"), this);
    open->setObjectName(QStringLiteral("bbAbrirDeclarante"));
    connect(open, &QPushButton::clicked, this, &PaginaDeclarantes::choose);
    m_buttons->addWidget(open);
    auto* line = new QHBoxLayout;
    line->addLayout(m_buttons);
    line->addStretch();
    layout->addLayout(line);
    // Declarants come and go through the register, its imports and restores.
    FollowData(this, session.db(), [this] {
        const DeclarantRow* row = m_list->current();
        // 0 is passed when nothing is highlighted, so setRows is given no declarant to keep.
        reload(row ? row->inscMun : 0);
    });
}

void PaginaDeclarantes::reload(int keepInscMun) {
    try {
        // LoadDeclarants runs before setRows is called, so a failing read leaves the rows already
        // shown untouched.
        m_list->setRows(LoadDeclarants(m_session.db()), keepInscMun);
    } catch (const DbError& e) {
        m_ui.error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
}

void PaginaDeclarantes::choose() {
    const DeclarantRow* row = m_list->current();
    // An empty list or no highlighted row gives the warning instead of chosen, so listeners of
    // chosen never receive a missing declarant.
    if (!row) {
        m_ui.warn(noDeclarantText());
        return;
    }
    emit chosen(row->inscMun);
}

}  // namespace vardo
