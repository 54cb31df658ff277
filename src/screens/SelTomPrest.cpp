/*
 * A dialog that lists the takers or providers of one registration, chosen by kind, in a searchable
 * list. Pressing "Selecionar" or choosing a row in the list stores its registration number and
 * CNPJ/CPF and accepts. SelectTakerProvider runs the dialog modally and returns that pair, or
 * nothing when the dialog was cancelled.
 */
#include "SelTomPrest.h"

#include "ListaPesquisavel.h"
#include "db/Database.h"
#include "declaration/DeclarationList.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vardo {

TfmSelTomPrest::TfmSelTomPrest(Database& db, int inscMun, int kind, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fmSelTomPrest"));
    // The title and the rows loaded both depend on kind.
    setWindowTitle(TakerProviderCaption(kind));
    auto* layout = new QVBoxLayout(this);
    m_list = new ListaPesquisavel({QStringLiteral("Inscr. Municipal"), QStringLiteral("CNPJ/CPF"),
                                   QStringLiteral("Razão Social / Nome")},
                                  this);
    m_list->setRows(LoadTakersProviders(db, inscMun, kind), -1);
    layout->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* select = new QPushButton(QStringLiteral("&Selecionar"), this);
    select->setObjectName(QStringLiteral("bbSelecionar"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("bbCancelar"));
    buttons->addStretch();
    buttons->addWidget(select);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // With no current row, nothing is stored and the dialog stays open.
    auto choose = [this] {
        if (const DeclarantRow* row = m_list->current()) {
            m_selected = std::make_pair(row->inscMun, row->cnpjCpf);
            accept();
        }
    };
    connect(select, &QPushButton::clicked, this, choose);
    connect(m_list, &ListaPesquisavel::chosen, this, choose);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_list->box(0)->setFocus();
    resize(600, 400);
}

// accept() is called only after m_selected is set, so an accepted dialog always returns a value.
std::optional<std::pair<int, QString>> SelectTakerProvider(Database& db, int inscMun, int kind,
                                                           QWidget* parent) {
    TfmSelTomPrest dialog(db, inscMun, kind, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.selected();
}

}  // namespace vardo
