#include "Progresso.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>

namespace vardo {

namespace {
void LetTheWindowPaint() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
}  // namespace

BarraProgresso::BarraProgresso(Interaction& inner, QProgressBar* bar, QLabel* label)
    : ProgressoRepassado(inner), m_bar(bar), m_label(label) {}

void BarraProgresso::progress(const QString& label, int value, int max) {
    if (m_bar) {
        m_bar->setMaximum(std::max(max, 1));
        m_bar->setValue(max > 0 ? value : 0);
    }
    if (m_label) m_label->setText(label);
    LetTheWindowPaint();
}

DialogoProgresso::DialogoProgresso(Interaction& inner, QWidget* parent, const QString& title)
    : ProgressoRepassado(inner), m_parent(parent), m_title(title) {}

DialogoProgresso::~DialogoProgresso() {
    delete m_dialog;
}

void DialogoProgresso::progress(const QString& label, int value, int max) {
    if (label.isEmpty() && max == 0) {
        if (m_dialog) m_dialog->hide();
        LetTheWindowPaint();
        return;
    }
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
