#include "WidgetInteraction.h"

#include <QApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

namespace vardo {

namespace {
QString Title() {
    return QStringLiteral("XALMA - VARDO");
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
    QMessageBox::information(m_parent, Title(), text);
}
void WidgetInteraction::warn(const QString& text) {
    QMessageBox::warning(m_parent, Title(), text);
}
void WidgetInteraction::error(const QString& text) {
    QMessageBox::critical(m_parent, Title(), text);
}

bool WidgetInteraction::confirm(const QString& text, Buttons buttons) {
    const auto choices = buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                   : QMessageBox::Ok | QMessageBox::Cancel;
    const auto answer = QMessageBox::question(m_parent, Title(), text, choices);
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
