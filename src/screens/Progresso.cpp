/*
 * Connects the progress reports of long operations to Qt widgets. GrupoProgresso builds a form's
 * bar and label, and BarraProgresso writes each report into them. DialogoProgresso instead shows a
 * modal progress dialog, created at the first report and hidden when the work sends its clear
 * signal. Both inherit from ProgressoRepassado, which passes messages and questions on to the
 * inner Interaction. After every report, both let pending paint events run, so the display moves
 * while the caller still blocks.
 */
#include "Progresso.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QVBoxLayout>

namespace vardo {

namespace {
// Runs pending events but leaves user input queued, so the window repaints during blocking work
// without clicks or keys reaching it midway.
void LetTheWindowPaint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
}  // namespace

QGroupBox* GrupoProgresso(QWidget* parent, QProgressBar** bar, QLabel** label) {
    auto* group = new QGroupBox(QStringLiteral(" Progresso "), parent);
    group->setObjectName(QStringLiteral("gbProgresso"));
    // Wide enough for a folder path and the name of the table in work.
    group->setMinimumWidth(460);
    // The bar is set to 0..100 at value 0 until the first report sets its own maximum.
    auto* layout = new QVBoxLayout(group);
    *bar = new QProgressBar(group);
    (*bar)->setObjectName(QStringLiteral("pbProgresso"));
    (*bar)->setRange(0, 100);
    (*bar)->setValue(0);
    *label = new QLabel(group);
    (*label)->setObjectName(QStringLiteral("laMensagem"));
    layout->addWidget(*bar);
    layout->addWidget(*label);
    return group;
}

BarraProgresso::BarraProgresso(Interaction& inner, QProgressBar* bar, QLabel* label)
    : ProgressoRepassado(inner), m_bar(bar), m_label(label) {}

void BarraProgresso::progress(const QString& label, int value, int max) {
    // QPointer turns null if the widget was destroyed, so a report arriving after the form's
    // widgets are gone changes nothing.
    if (m_bar) {
        // The range is kept non-empty: a report with max 0, such as progress("x", 5, 0), gives
        // range 0..1 at value 0 instead of a 0..0 range, which would show a busy indicator.
        m_bar->setMaximum(std::max(max, 1));
        m_bar->setValue(max > 0 ? value : 0);
    }
    if (m_label) m_label->setText(label);
    LetTheWindowPaint();
}

DialogoProgresso::DialogoProgresso(Interaction& inner, QWidget* parent, const QString& title)
    : ProgressoRepassado(inner), m_parent(parent), m_title(title) {}

// Deletes the dialog if one was ever created; deleting a null pointer does nothing.
DialogoProgresso::~DialogoProgresso() {
    delete m_dialog;
}

void DialogoProgresso::progress(const QString& label, int value, int max) {
    // An empty label with max 0 is the clear signal. The dialog is hidden, not deleted, so a later
    // report shows the same one again.
    if (label.isEmpty() && max == 0) {
        if (m_dialog) m_dialog->hide();
        LetTheWindowPaint();
        return;
    }
    // The dialog is created at the first real report. It has no cancel button and is application
    // modal. A minimum duration of 0 shows it at once. With auto close and auto reset off,
    // reaching the maximum neither hides nor resets it, so only the clear signal hides it.
    if (!m_dialog) {
        m_dialog = new QProgressDialog(m_parent);
        m_dialog->setObjectName(QStringLiteral("dlgProgresso"));
        m_dialog->setWindowTitle(m_title);
        m_dialog->setCancelButton(nullptr);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
    }
    m_dialog->setMaximum(std::max(max, 1));
    m_dialog->setValue(max > 0 ? value : 0);
    m_dialog->setLabelText(label);
    if (!m_dialog->isVisible()) m_dialog->show();
    LetTheWindowPaint();
}

}  // namespace vardo
