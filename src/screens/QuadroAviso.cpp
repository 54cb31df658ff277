/*
 * Shows the authority's notice, read through the program home, as read-only text with a single
 * "Voltar" button that closes the dialog.
 */
#include "QuadroAviso.h"

#include "ProgramHome.h"
#include "io/TextoRtf.h"
#include "transmit/DialogoRecepcao.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vardo {

TfmQuadroAviso::TfmQuadroAviso(const ProgramHome& home, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfmQuadroAviso"));
    setWindowTitle(QStringLiteral("VARDO - Quadro de Avisos"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("reAviso"));
    // The notice comes as plain or rich text; either way it is shown as text,
    // never run as markup.
    const QString notice = TextoAviso(home);
    // EhRtf picks the conversion: rich text goes through TextoDeRtf, and anything else is shown
    // unchanged.
    text->setPlainText(EhRtf(notice) ? TextoDeRtf(notice) : notice);
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("&Voltar"), this);
    back->setObjectName(QStringLiteral("bbVoltar"));
    // Voltar is the default button, so Enter closes the board; accept and Escape only close it,
    // and nothing is read back from it.
    back->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 380);
}

}  // namespace vardo
