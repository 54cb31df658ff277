/*
 * Builds the program's small auxiliary windows with Qt: a painted splash screen, a first-run help
 * dialog with a "show again" check box, a help-contents viewer, an expression calculator, a
 * calendar and an about box. A file-local helper reads a file or Qt resource as UTF-8 and yields
 * an empty string when it cannot be opened. The contents viewer and FirstRunHelpText both depend
 * on that empty result. The calculator evaluates only when Enter is pressed, through
 * AvaliaExpressao, and formats the result with FormatFloat. Every child widget is given its dialog
 * as parent, so Qt deletes it along with the dialog.
 */
#include "Tools.h"

#include "declaration/DeclarationList.h"
#include "rules/Expressao.h"
#include "rules/FormatFloat.h"

#include <QCalendarWidget>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cmath>

namespace vardo {

namespace {
// A path starting with ":/" reads a compiled-in Qt resource, and any other path reads from disk. A
// file that cannot be opened and a file that exists but is empty both give an empty QString, and
// callers cannot tell the two apart.
QString Resource(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}  // namespace

TfmSplash::TfmSplash() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen) {
    setObjectName(QStringLiteral("fmSplash"));
    setFixedSize(600, 335);
    // screen() can be null before the widget is shown, and then the splash stays where Qt puts it.
    // Otherwise its centre is moved onto the screen's centre: on a 1920x1080 screen at the origin
    // that is (959,539) minus (299,167), which places the top-left corner at (660,372).
    if (QScreen* s = screen()) move(s->geometry().center() - rect().center());
}

void TfmSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 70, 130));
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(28);
    f.setBold(true);
    p.setFont(f);
    // Cutting 60 pixels off the bottom raises the centre of the title's box by 30 pixels. With a
    // height of 335, the title is centred at 137.5 instead of 167.5.
    p.drawText(rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, QStringLiteral("VARDODec"));
    f.setPointSize(12);
    f.setBold(false);
    p.setFont(f);
    // Moving the top edge down by 80 pixels centres the subtitle at 207.5, which is 40 pixels
    // below the middle. This keeps it clear of the title above.
    p.drawText(rect().adjusted(0, 80, 0, 0), Qt::AlignCenter,
               QStringLiteral("Prefeitura de Quelmar - Declaração Mensal do VARDO"));
}

TfmAjuda::TfmAjuda(const QString& html, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmAjuda"));
    setWindowTitle(QStringLiteral("Ajuda"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("reAjuda"));
    text->setHtml(html);
    layout->addWidget(text);
    m_again = new QCheckBox(QStringLiteral("Exibir esta mensagem novamente"), this);
    m_again->setObjectName(QStringLiteral("cbExibir"));
    // Starts checked, so a user who never touches the box keeps seeing the dialog on later starts.
    m_again->setChecked(true);
    layout->addWidget(m_again);
    auto* enter = new QPushButton(QStringLiteral("Entrar"), this);
    enter->setObjectName(QStringLiteral("bbEntrar"));
    enter->setDefault(true);
    // Only this button accepts the dialog; closing the window or pressing Escape rejects it.
    // Either way, showAgain still reports the check box.
    connect(enter, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(enter, 0, Qt::AlignRight);
    resize(560, 420);
}

// Meant to be read after exec() returns. The check box still exists then, because the dialog owns
// it and the dialog has not been destroyed.
bool TfmAjuda::showAgain() const {
    return m_again->isChecked();
}

TfmConteudo::TfmConteudo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmConteudo"));
    setWindowTitle(QStringLiteral("VARDODec - Ajuda"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    // When the embedded resource cannot be read, the browser simply shows an empty page; no error
    // is raised.
    text->setHtml(Resource(QStringLiteral(":/help/VARDODec.html")));
    layout->addWidget(text);
    resize(640, 520);
}

TfmCalculadora::TfmCalculadora(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmCalculadora"));
    setWindowTitle(QStringLiteral("Calculadora"));
    auto* layout = new QVBoxLayout(this);
    m_expr = new QLineEdit(this);
    m_expr->setObjectName(QStringLiteral("edExpressao"));
    m_expr->setPlaceholderText(QStringLiteral("Ex.: 1.234,50 * 5 / 100"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("laResultado"));
    m_result->setAlignment(Qt::AlignRight);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_expr);
    layout->addWidget(m_result);
    // Evaluation runs on Enter only, not on each edit, so the result label can go stale while the
    // user is typing.
    connect(m_expr, &QLineEdit::returnPressed, this, &TfmCalculadora::evaluate);
    resize(300, 90);
}

void TfmCalculadora::evaluate() {
    // An empty optional means the text could not be evaluated. In that case only the error text
    // replaces the previous result.
    const auto value = AvaliaExpressao(m_expr->text());
    if (!value) {
        m_result->setText(QStringLiteral("Expressão inválida"));
        return;
    }
    // The pattern is chosen by whether value×100 is a whole number. For 12.5, 1250 is whole, so
    // two decimals are used. For 0.125, 12.5 is not whole, so the four-decimal pattern is used.
    const bool cents = std::round(*value * 100) == *value * 100;
    m_result->setText(
        FormatFloat(cents ? QStringLiteral("#,0.00") : QStringLiteral("#,0.0000"), *value));
}

TfmCalendario::TfmCalendario(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmCalendario"));
    setWindowTitle(QStringLiteral("Calendário"));
    auto* layout = new QVBoxLayout(this);
    auto* cal = new QCalendarWidget(this);
    // Brazilian Portuguese locale, so the month names, day names and first day of the week follow
    // that locale.
    cal->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    cal->setGridVisible(true);
    layout->addWidget(cal);
}

TfmSobre::TfmSobre(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmSobre"));
    setWindowTitle(QStringLiteral("Sobre o VARDODec"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("<b>VARDODec</b><br>Declaração Mensal do VARDO<br>Prefeitura de Quelmar"),
        this));
    // The version constant is read as Latin-1, so it must be a narrow character string.
    auto* version = new QLabel(QString::fromLatin1(kProgramVersion), this);
    version->setObjectName(QStringLiteral("laVersao"));
    layout->addWidget(version);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString FirstRunHelpText(const QString& programFolder) {
    // A readable, non-empty ajuda.html in the program folder wins. An empty or unreadable one
    // falls through to the embedded copy.
    const QString local = Resource(programFolder + QStringLiteral("/ajuda.html"));
    return local.isEmpty() ? Resource(QStringLiteral(":/help/ajuda.html")) : local;
}

}  // namespace vardo
