#include "FrameWidget.h"

#include "EntryForm.h"
#include "ErrorText.h"
#include "FormDialog.h"
#include "QuadroAviso.h"
#include "SelTomPrest.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "entry/RulesRegistry.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QModelIndex>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace vardo {

namespace {
const EntryFrameDef& FrameOfTab(int tabCode) {
    const EntryFrameDef* def = EntryFrameByCode(tabCode);
    if (!def) throw std::invalid_argument("entry tab without a frame definition");
    return *def;
}
}  // namespace

EntryFrame::EntryFrame(Session& session, Interaction& ui, int tabCode, const BookkeepingKey& key,
                       QWidget* parent)
    : EntryFrame(session, ui, FrameOfTab(tabCode), key, parent) {}

EntryFrame::EntryFrame(Session& session, Interaction& ui, const EntryFrameDef& def,
                       const BookkeepingKey& key, QWidget* parent)
    : QWidget(parent), m_def(def), m_key(key), m_session(session), m_ui(ui) {
    setObjectName(QLatin1String(def.name));
    m_ds = std::make_unique<Dataset>(session.db(), QLatin1String(def.table));
    m_rules = AttachFrameRules(def, *m_ds, ui, key);
    m_ds->open();
    build(session, ui);
}

void EntryFrame::build(Session& session, Interaction& ui) {
    // The list starts on the bookkeeping that is open.
    if (m_def.selectsBookkeeping) m_ds->locate(QStringLiteral("escNumSubDecl"), m_key.subDecl);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto sectionOf : m_def.sections) {
        const EntryFrameDef* section = sectionOf();
        if (!section) throw std::invalid_argument("frame section without its definition");
        if (section->shownFor && !section->shownFor(m_key)) continue;
        auto* frame = new EntryFrame(session, ui, *section, m_key, this);
        // A form among the sections shows whole; the grids share what is left.
        if (frame->m_scroll) {
            QWidget* form = frame->m_scroll->takeWidget();
            delete frame->layout()->replaceWidget(frame->m_scroll, form);
            delete frame->m_scroll;
            frame->m_scroll = nullptr;
        }
        layout->addWidget(frame, section->kind == FrameKind::Form ? 0 : 1);
        m_sections.push_back(frame);
    }
    // What one section stores may change what another shows (the documents
    // of the competence chosen): each reads its rows again once the change
    // is committed, unless a person is typing in it.
    if (!m_sections.empty())
        connect(&session.db().changes(), &DataChanges::committed, this, &EntryFrame::followSections,
                Qt::QueuedConnection);
    if (m_def.kind == FrameKind::Form) {
        m_form = new EntryForm(m_def, *m_ds, ui, session.lists(), m_key, this);
        // A long form scrolls rather than push the window off the screen.
        auto* scroll = m_scroll = new QScrollArea(this);
        scroll->setWidget(m_form);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        layout->addWidget(scroll, 1);
        setFocusProxy(m_form);
    } else {
        m_grid = new EntryGrid(m_def, *m_ds, ui, session.lists(), m_key, this);
        Database& db = session.db();
        m_grid->setChooser([&db, insc = m_key.inscMun, this](int kind) {
            return SelectTakerProvider(db, insc, kind, this);
        });
        layout->addWidget(m_grid, 1);
        setFocusProxy(m_grid);
    }
    if (m_def.detail) {
        const EntryFrameDef* below = m_def.detail();
        if (!below) throw std::invalid_argument("master/detail frame without its detail frame");
        // The detail's rows are those of the master's current row, read again
        // whenever the cursor moves to another master row.
        auto ds = std::make_unique<Dataset>(session.db(), QLatin1String(below->table));
        auto rules = AttachFrameRules(*below, *ds, ui, m_key);
        FilterDetailDataset(*ds, *below, m_def, *m_ds, m_key);
        ds->open();
        m_detail =
            new EntryFrame(session, ui, *below, m_key, std::move(ds), std::move(rules), this);
        // The rows below take the room a master's short list leaves; under
        // a form they take what they need.
        layout->addWidget(m_detail, m_grid ? 2 : 0);
        if (!m_grid) m_detail->setMaximumHeight(fontMetrics().height() * 10);
        m_masterRow = m_ds->current();
        m_masterKey = masterKey();
        followPages();
        if (below->shownWith) {
            const auto follow = [this, below] {
                m_detail->setVisible(below->shownWith(*m_ds, *m_detail->m_ds));
            };
            follow();
            for (auto signal : {&Dataset::reset, &Dataset::stateChanged})
                connect(m_ds.get(), signal, this, follow);
            connect(m_detail->m_ds.get(), &Dataset::reset, this, follow);
            if (m_form) connect(m_form, &EntryForm::changed, this, follow);
        }
        // The row the cursor is on is the master's current row.
        if (m_grid)
            connect(m_grid->view()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                    [this](const QModelIndex& now) {
                        if (now.isValid() && now.row() != m_ds->current() &&
                            !TellRefusal(
                                m_ui, [&] { m_ds->setCurrent(now.row()); },
                                m_session.db().params().databaseName))
                            return;
                        followMaster();
                    });
        connect(m_ds.get(), &Dataset::reset, this, &EntryFrame::followMaster);
        // A choice on the detail that changes what the other tabs show.
        if (m_def.selectsBookkeeping && m_detail->m_form)
            connect(m_detail->m_form, &EntryForm::changed, this, [this] {
                if (m_ds->current() >= 0)
                    emit bookkeepingSelected(m_ds->value(QStringLiteral("escNumSubDecl")).toInt());
            });
    }
    // A double click on a row runs the action the definition gives it.
    if (m_grid)
        for (int i = 0; i < int(m_def.actions.size()); ++i)
            if (m_def.actions[size_t(i)].onRowActivated)
                connect(m_grid->view(), &QAbstractItemView::doubleClicked, this,
                        [this, i] { runAction(i); });
    if (!m_def.actions.empty()) {
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        for (int i = 0; i < int(m_def.actions.size()); ++i) {
            const FrameAction& a = m_def.actions[size_t(i)];
            if (!*a.caption) continue;
            auto* b = new QPushButton(QString::fromUtf8(a.caption), this);
            b->setObjectName(QLatin1String(a.objectName));
            b->setProperty("action", i);
            connect(b, &QPushButton::clicked, this, [this, i] { runAction(i); });
            buttons->addWidget(b);
            m_actions.push_back(b);
        }
        layout->addLayout(buttons);
    }
    // Without its rules a frame could store rows nothing checked: it only shows.
    setEditable(m_rules != nullptr);
}

void EntryFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_entered || !m_def.enter) return;
    m_entered = true;
    // Once the frame is on screen: entering may ask a server and tell things.
    QTimer::singleShot(0, this, &EntryFrame::enter);
}

void EntryFrame::enter() {
    int action = -1;
    const bool done = TellRefusal(
        m_ui,
        [&] {
            action = m_def.enter(FrameContext{m_session, m_ui, m_key, m_editable, *m_ds, {}});
            m_ds->refresh();
            if (m_detail) m_detail->m_ds->refresh();
            for (EntryFrame* s : m_sections) s->m_ds->refresh();
        },
        m_session.db().params().databaseName);
    if (done && action >= 0) runAction(action);
}

void EntryFrame::refreshActions() {
    for (QPushButton* b : m_actions) {
        const FrameAction& a = m_def.actions[size_t(b->property("action").toInt())];
        b->setEnabled(m_editable && !m_running && (!a.applies || a.applies(m_key)));
    }
}

void EntryFrame::runAction(int index) {
    // A request lets the window repaint while it waits: a second click must
    // not start another.
    if (m_running || !m_editable || index < 0 || index >= int(m_def.actions.size())) return;
    if (m_def.actions[size_t(index)].applies && !m_def.actions[size_t(index)].applies(m_key))
        return;
    if (m_form && !m_form->applyEdits()) return;
    // What was typed below belongs to the row the action may take away; what
    // the sections hold is what the action works with.
    if (m_detail && !m_detail->commitRow(false)) return;
    for (EntryFrame* s : m_sections)
        if (!s->commitRow(false)) return;
    const FrameAction& action = m_def.actions[size_t(index)];
    m_running = true;
    refreshActions();
    FrameOutcome outcome;
    auto run = [&] {
        if (action.dialog.form) {
            FormDialog dialog(m_session, m_ui, action.dialog, m_def, *m_ds, m_key, m_editable,
                              this);
            dialog.exec();
            // Whatever the dialog stored shows here and below.
            outcome.stored = true;
            return;
        }
        const auto chooseFile = [this]() -> std::optional<QString> {
            const QString file = QFileDialog::getOpenFileName(this);
            if (file.isEmpty()) return std::nullopt;
            return file;
        };
        const auto chooseFolder = [this]() -> std::optional<QString> {
            const QString folder = QFileDialog::getExistingDirectory(this);
            if (folder.isEmpty()) return std::nullopt;
            return folder;
        };
        outcome = action.run(FrameContext{m_session, m_ui, m_key, m_editable, *m_ds, selectedRows(),
                                          chooseFile, chooseFolder});
    };
    const bool done = m_form ? m_form->attempt(run)
                             : TellRefusal(m_ui, run, m_session.db().params().databaseName);
    m_running = false;
    refreshActions();
    if (outcome.notice) {
        TfmQuadroAviso board(m_session.home(), this);
        board.exec();
    }
    if (done && outcome.closed) {
        emit closeRequested();
        return;
    }
    if (done && outcome.stored) {
        TellRefusal(
            m_ui, [&] { m_ds->refresh(); }, m_session.db().params().databaseName);
        // The rows below may have changed with the master's.
        if (m_detail)
            TellRefusal(
                m_ui, [&] { m_detail->m_ds->refresh(); }, m_session.db().params().databaseName);
        followSections();
    }
}

std::vector<int> EntryFrame::selectedRows() const {
    std::vector<int> rows;
    if (m_grid)
        for (const QModelIndex& i : m_grid->view()->selectionModel()->selectedRows())
            rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && m_ds->current() >= 0) rows.push_back(m_ds->current());
    return rows;
}

void EntryFrame::followSections() {
    for (EntryFrame* s : m_sections)
        if (!s->m_ds->isEditing() && !(s->m_form && s->m_form->hasPendingEdit()))
            TellRefusal(
                m_ui, [&] { s->m_ds->refresh(); }, m_session.db().params().databaseName);
    if (!m_ds->isEditing())
        TellRefusal(
            m_ui, [&] { m_ds->refresh(); }, m_session.db().params().databaseName);
}

EntryFrame::EntryFrame(Session& session, Interaction& ui, const EntryFrameDef& def,
                       const BookkeepingKey& key, std::unique_ptr<Dataset> ds,
                       std::unique_ptr<DatasetRules> rules, QWidget* parent)
    : QWidget(parent),
      m_def(def),
      m_key(key),
      m_ds(std::move(ds)),
      m_rules(std::move(rules)),
      m_session(session),
      m_ui(ui) {
    setObjectName(QLatin1String(def.name));
    build(session, ui);
}

QVariantList EntryFrame::masterKey() const {
    QVariantList key;
    for (const FrameLink& link : m_def.links)
        key << (m_ds->current() >= 0 ? m_ds->value(QLatin1String(link.master)) : QVariant());
    return key;
}

void EntryFrame::followMaster() {
    if (!m_detail) return;
    const QVariantList key = masterKey();
    if (key == m_masterKey) {
        m_masterRow = m_ds->current();
        followPages();
        return;
    }
    // What was typed below belongs to the row being left: refused, the
    // cursor goes back to that row.
    if (!m_detail->commitRow(false)) {
        if (m_grid && m_masterRow >= 0 && m_masterRow < m_ds->rowCount())
            m_grid->view()->selectRow(m_masterRow);
        return;
    }
    m_masterRow = m_ds->current();
    m_masterKey = key;
    FilterDetailDataset(*m_detail->m_ds, m_detail->m_def, m_def, *m_ds, m_key);
    m_detail->m_ds->open();
    followPages();
    followMasterEditable();
    if (m_def.selectsBookkeeping && m_ds->current() >= 0)
        emit bookkeepingSelected(m_ds->value(QStringLiteral("escNumSubDecl")).toInt());
}

void EntryFrame::followPages() {
    if (!m_detail || !m_detail->m_grid || m_detail->m_def.pages <= 0 ||
        !m_detail->m_def.pageCaption)
        return;
    QStringList captions;
    for (int page = 1; page <= m_detail->m_def.pages; ++page)
        captions << m_detail->m_def.pageCaption(*m_ds, page);
    m_detail->m_grid->setPages(captions);
}

void EntryFrame::setEditable(bool editable) {
    m_wantsEdits = editable;
    m_editable = editable && m_rules != nullptr;
    if (m_grid) m_grid->setEditable(m_editable);
    if (m_form) m_form->setEditable(m_editable);
    refreshActions();
    followMasterEditable();
    for (EntryFrame* s : m_sections) s->setEditable(editable);
}

void EntryFrame::followMasterEditable() {
    if (!m_detail) return;
    // The rows below have rules of their own: the declaration's state
    // decides, then the master's row. Unread, it only shows.
    bool below = m_wantsEdits;
    if (below && m_def.detailEditable &&
        !TellRefusal(
            m_ui, [&] { below = m_def.detailEditable(*m_ds); },
            m_session.db().params().databaseName))
        below = false;
    m_detail->setEditable(below);
}

bool EntryFrame::commitPending() {
    return commitRow(true);
}

bool EntryFrame::commitRow(bool leaving) {
    for (EntryFrame* s : m_sections)
        if (!s->commitRow(leaving)) return false;
    if (m_detail && !m_detail->commitRow(leaving)) return false;
    if (m_form && !m_form->applyEdits()) return false;
    if (leaving && m_def.leaving && m_editable && m_ds->current() >= 0) {
        auto check = [&] { m_def.leaving(*m_ds); };
        const bool passed = m_form ? m_form->attempt(check)
                                   : TellRefusal(m_ui, check, m_session.db().params().databaseName);
        if (!passed) return false;
    }
    if (m_form) return m_form->commitPending();
    return m_grid->commitPending();
}

EntryFrame::~EntryFrame() {
    // The frames (and an editor still open in one) go before the dataset.
    delete m_detail;
    delete m_grid;
    delete m_form;
}

}  // namespace vardo
