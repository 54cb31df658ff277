#include "WidgetInteraction.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

#include <algorithm>

namespace vardo {

namespace {
QString Title() {
    return QStringLiteral("XALMA - VARDO");
}

// A text the program broke into lines keeps those lines: the message box
// would otherwise wrap each of them again at its own narrow width.
int Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
         QMessageBox::StandardButtons buttons,
         QMessageBox::StandardButton byDefault = QMessageBox::NoButton) {
    QMessageBox box(icon, Title(), text, buttons, parent);
    if (byDefault != QMessageBox::NoButton) box.setDefaultButton(byDefault);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = qMax(widest, box.fontMetrics().horizontalAdvance(line));
    // The box grows no wider than its screen allows (less a margin of 480
    // pixels, at most 1000); a line wider than the room left beside the icon
    // is wrapped rather than cut.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = std::min((screen ? screen->availableGeometry().width() : 1280) - 480, 1000) -
                     box.iconPixmap().width() - 80;
    if (lines.size() > 1 && widest <= room)
        box.setStyleSheet(
            QStringLiteral("QLabel#qt_msgbox_label { min-width: %1px; }").arg(widest + 8));
    return box.exec();
}
}  // namespace

bool LoadQtTranslations() {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void WidgetInteraction::inform(const QString& text) {
    Show(m_parent, QMessageBox::Information, text, QMessageBox::Ok);
}
void WidgetInteraction::warn(const QString& text) {
    Show(m_parent, QMessageBox::Warning, text, QMessageBox::Ok);
}
void WidgetInteraction::error(const QString& text) {
    Show(m_parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

bool WidgetInteraction::confirm(const QString& text, Buttons buttons) {
    const auto choices = buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                      : QMessageBox::Yes | QMessageBox::No;
    // Enter on a warning must not take the answer that abandons the work.
    const bool warning = buttons == Buttons::YesNoWarning;
    const auto answer = Show(m_parent, warning ? QMessageBox::Warning : QMessageBox::Question, text,
                             choices, warning ? QMessageBox::No : QMessageBox::NoButton);
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

std::optional<QString> WidgetInteraction::askText(const QString& prompt, const QString& initial) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(m_parent, Title(), prompt, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

void WidgetInteraction::progress(const QString&, int, int) {
    QApplication::processEvents();
}

void WidgetInteraction::busy(bool on) {
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

}  // namespace vardo
