/*
 * A dialog that lists old declarations, as LoadPurgeList returns them, and deletes the ones
 * chosen. reload fills the read-only table from the database and keeps m_lista in the same order
 * as the table's rows, so a row number picks its declaration. A selection enables "Apagar", and
 * apagar passes the chosen declarations to PurgeOldDeclarations. It reloads after a deletion or a
 * database error. Database errors are shown to the user.
 */
#include "ExcDcl.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace vardo {

TfmExcDcl::TfmExcDcl(Session& session, QWidget* parent) : QDialog(parent), m_session(session) {
    setObjectName(QStringLiteral("fmExcDcl"));
    setWindowTitle(QStringLiteral("VARDO - Exclusão de Declarações"));
    auto* layout = new QVBoxLayout(this);
    // Four columns, one per cell that reload builds for each declaration; cells cannot be edited
    // and several rows may be selected at once.
    dbgDeclaracoes = new QTableWidget(0, 4, this);
    dbgDeclaracoes->setObjectName(QStringLiteral("dbgDeclaracoes"));
    dbgDeclaracoes->setHorizontalHeaderLabels(
        {QStringLiteral("Razão Social / Nome"), QStringLiteral("Tipo"),
         QStringLiteral("Competência"), QStringLiteral("Seq.")});
    dbgDeclaracoes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDeclaracoes->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDeclaracoes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgDeclaracoes->verticalHeader()->hide();
    dbgDeclaracoes->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(dbgDeclaracoes);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbApagar = new QPushButton(QStringLiteral("&Apagar"), this);
    bbApagar->setObjectName(QStringLiteral("bbApagar"));
    bbFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    bbFechar->setObjectName(QStringLiteral("bbFechar"));
    buttons->addWidget(bbApagar);
    buttons->addWidget(bbFechar);
    layout->addLayout(buttons);
    resize(640, 420);

    // This is connected before reload runs, so the clearSelection there and the final
    // updateButtons set the button's initial state.
    connect(dbgDeclaracoes->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfmExcDcl::updateButtons);
    connect(bbApagar, &QPushButton::clicked, this, &TfmExcDcl::apagar);
    connect(bbFechar, &QPushButton::clicked, this, &QDialog::accept);
    reload();
}

void TfmExcDcl::reload() {
    dbgDeclaracoes->clearSelection();
    dbgDeclaracoes->setRowCount(0);
    // The list is cleared first, so a failed load leaves an empty table rather than the previous
    // rows.
    m_lista.clear();
    try {
        m_lista = LoadPurgeList(m_session.db());
    } catch (const DbError& e) {
        m_session.ui().error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    // Row r of the table shows m_lista[r]; apagar depends on this order.
    dbgDeclaracoes->setRowCount(int(m_lista.size()));
    for (int r = 0; r < int(m_lista.size()); ++r) {
        const DeclaracaoAntiga& d = m_lista[size_t(r)];
        const QStringList cells{d.nome, d.tipoText(), d.periodoText(), QString::number(d.seq)};
        for (int c = 0; c < int(cells.size()); ++c)
            dbgDeclaracoes->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    updateButtons();
}

void TfmExcDcl::updateButtons() {
    bbApagar->setEnabled(dbgDeclaracoes->selectionModel()->hasSelection());
}

void TfmExcDcl::apagar() {
    // A set keeps each selected row once, in ascending order.
    std::set<int> rows;
    for (const QModelIndex& i : dbgDeclaracoes->selectionModel()->selectedRows())
        rows.insert(i.row());
    std::vector<DeclaracaoAntiga> escolhidas;
    for (int r : rows) escolhidas.push_back(m_lista[size_t(r)]);
    if (escolhidas.empty()) return;
    try {
        // Any result other than Excluida returns without reloading, leaving the table as it was.
        if (PurgeOldDeclarations(m_session.db(), m_session.ui(), escolhidas) != Exclusao::Excluida)
            return;
    } catch (const DbError& e) {
        // Rolled back whole: every declaration is still there.
        m_session.ui().error(DatabaseErrorText(e, m_session.db().params().databaseName));
    }
    // Reached after a deletion or a database error, so the table shows what the database now
    // holds.
    reload();
}

}  // namespace vardo
