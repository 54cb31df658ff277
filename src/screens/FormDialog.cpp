/*
 * Builds a dialog around an EntryForm over its own Dataset, on the table of the form definition
 * that the FrameDialog names. Rules are attached before the dataset opens. When the dialog asks
 * for the current row and the frame has one, the dataset is filtered to that row's detail and its
 * first row is made current; otherwise an editable dialog appends a new row. store() applies the
 * edits and posts through the form. reject() cancels an insert, or commits pending edits, before
 * closing.
 */
#include "FormDialog.h"

#include "EntryForm.h"
#include "ErrorText.h"
#include "Session.h"
#include "db/Dataset.h"
#include "entry/RulesRegistry.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace vardo {

FormDialog::FormDialog(Session& session, Interaction& ui, const FrameDialog& dialog,
                       const EntryFrameDef& frame, const Dataset& frameRows,
                       const BookkeepingKey& key, bool editable, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_editable(editable) {
    const EntryFrameDef* def = EntryFrameByName(QLatin1String(dialog.form));
    // A missing definition, or one that is not a form, throws before any widget is built.
    if (!def || def->kind != FrameKind::Form)
        throw std::invalid_argument("dialog without its form definition");
    setObjectName(QLatin1String(dialog.objectName));
    setWindowTitle(QString::fromUtf8(dialog.title));
    m_ds = std::make_unique<Dataset>(session.db(), QLatin1String(def->table));
    m_rules = AttachFrameRules(*def, *m_ds, ui, key);
    // currentRow counts only when frameRows has a current row, meaning current() is at least 0.
    const bool current = dialog.currentRow && frameRows.current() >= 0;
    if (current) FilterDetailDataset(*m_ds, *def, frame, frameRows, key);
    m_ds->open();
    if (current && m_ds->rowCount() > 0)
        m_ds->setCurrent(0);
    else if (editable)
        m_ds->append();

    auto* layout = new QVBoxLayout(this);
    m_form = new EntryForm(*def, *m_ds, ui, session.lists(), key, this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(m_form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);
    // Editing and the accept button both need `editable` and attached rules; with m_rules null the
    // dialog is read-only.
    m_form->setEditable(editable && m_rules != nullptr);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* accept = new QPushButton(QString::fromUtf8(dialog.accept), this);
    accept->setObjectName(QLatin1String(dialog.acceptName));
    accept->setEnabled(editable && m_rules != nullptr);
    accept->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancel->setObjectName(QStringLiteral("bbCancelar"));
    cancel->setAutoDefault(false);
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(accept, &QPushButton::clicked, this, &FormDialog::store);
    connect(cancel, &QPushButton::clicked, this, &FormDialog::reject);
    // The whole form at once where the screen has room: a scroll area alone
    // would ask for little and squeeze every box to nothing.
    const QSize whole = m_form->sizeHint() +
                        QSize(scroll->verticalScrollBar()->sizeHint().width(), 0) +
                        QSize(0, accept->sizeHint().height()) + QSize(24, 36);
    // Size is capped at nine tenths of the available screen. For example, a 1920x1080 area gives a
    // room of 1728x972, so a form asking 1200 pixels in height is cut to 972 and scrolls.
    const QSize room = screen() ? screen()->availableGeometry().size() * 9 / 10 : whole;
    resize(whole.boundedTo(room));
}

FormDialog::~FormDialog() {
    // The form (and an editor still open in it) goes before its dataset.
    delete m_form;
}

bool FormDialog::store() {
    if (!m_editable) return false;
    if (!m_form->applyEdits()) return false;
    // The post runs inside attempt(), so a refusal returns false and the dialog stays open.
    if (!m_form->attempt([&] { m_ds->post(); })) return false;
    accept();
    return true;
}

void FormDialog::reject() {
    // An unposted new row is cancelled. A stored row closes only once its pending edit has been
    // committed.
    if (m_editable && m_ds->state() == Dataset::State::Insert) {
        m_ds->cancel();
    } else if (m_editable && m_form->hasPendingEdit() && !m_form->commitPending()) {
        return;  // the changes were kept and refused: put them right first
    }
    QDialog::reject();
}

}  // namespace vardo
