/*
 * Shows a declaration's summary on two tabs of label forms, calculation and general, refilled from
 * LoadSummary and LoadGeneralSummary by refresh. setBookkeeping only stores the key and whether
 * the declaration may be recalculated; nothing is read until refresh runs or the user switches
 * tabs. A tab switch recalculates through CalculaDeclaracao when editable and then refreshes.
 * showFirstTab blocks the tab widget's signals, so bringing the first tab to the front from code
 * does neither.
 */
#include "PaginaResumo.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "calc/CalculaDeclaracao.h"
#include "db/Database.h"
#include "declaration/Summary.h"
#include "rules/FormatFloat.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vardo {

namespace {
// Headings in bold, figures right-aligned in labels named after their field.
void ShowLines(QWidget* tab, const std::vector<SummaryLine>& lines) {
    auto* form = static_cast<QFormLayout*>(tab->layout());
    while (form->rowCount() > 0) form->removeRow(0);
    for (const SummaryLine& l : lines) {
        if (l.heading) {
            form->addRow(new QLabel(QStringLiteral("<b>%1</b>").arg(l.caption), tab));
            continue;
        }
        auto* label = new QLabel(FormatFloat(l.pattern, l.value), tab);
        // Lines without a field get a label with no object name.
        if (!l.field.isEmpty()) label->setObjectName(QStringLiteral("lbl_") + l.field);
        label->setAlignment(Qt::AlignRight);
        form->addRow(l.caption, label);
    }
}
}  // namespace

PaginaResumo::PaginaResumo(Database& db, Interaction& ui, QWidget* parent)
    : QWidget(parent), m_db(db), m_ui(ui) {
    setObjectName(QStringLiteral("tsResumo"));
    setWindowTitle(QStringLiteral("Resumo da Declaração"));
    auto* layout = new QVBoxLayout(this);
    pcResumo = new QTabWidget(this);
    pcResumo->setObjectName(QStringLiteral("pcResumo"));
    m_calculation = new QWidget(this);
    m_calculation->setObjectName(QStringLiteral("tsCalculo"));
    new QFormLayout(m_calculation);
    pcResumo->addTab(m_calculation, QStringLiteral("Cálculo do Imposto"));
    m_general = new QWidget(this);
    m_general->setObjectName(QStringLiteral("tsResumoGeral"));
    new QFormLayout(m_general);
    pcResumo->addTab(m_general, QStringLiteral("Resumo Geral"));
    connect(pcResumo, &QTabWidget::currentChanged, this, [this] {
        // With no bookkeeping set, a tab switch neither calculates nor refreshes.
        if (!m_key) return;
        // Switching tabs brings the declaration's totals up to date.
        if (m_editable) {
            try {
                // A failed calculation is told to the user, and refresh still shows the totals as
                // they are stored.
                CalculaDeclaracao(m_db, m_ui, m_key->declaration());
            } catch (const DbError& e) {
                m_ui.error(DatabaseErrorText(e, m_db.params().databaseName));
            }
        }
        refresh();
    });
    layout->addWidget(pcResumo, 1);

    m_buttons = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("&Voltar"), this);
    back->setObjectName(QStringLiteral("bbVoltarResumo"));
    connect(back, &QPushButton::clicked, this, &PaginaResumo::backRequested);
    m_buttons->addStretch();
    m_buttons->addWidget(back);
    layout->addLayout(m_buttons);
}

void PaginaResumo::setBookkeeping(const std::optional<BookkeepingKey>& key, bool editable) {
    m_key = key;
    m_editable = editable;
}

void PaginaResumo::showFirstTab() {
    const QSignalBlocker quiet(pcResumo);
    pcResumo->setCurrentIndex(0);
}

void PaginaResumo::refresh() {
    // With no key, both tabs are emptied.
    ShowLines(m_calculation, m_key ? LoadSummary(m_db, *m_key) : std::vector<SummaryLine>{});
    ShowLines(m_general,
              m_key ? LoadGeneralSummary(m_db, m_key->declaration()) : std::vector<SummaryLine>{});
}

}  // namespace vardo
