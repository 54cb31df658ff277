#include "QuadroAviso.h"

#include "ProgramHome.h"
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
    // The notice is the authority's text, shown as it came: never as markup.
    text->setPlainText(TextoAviso(home));
    layout->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("&Voltar"), this);
    back->setObjectName(QStringLiteral("bbVoltar"));
    back->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    resize(560, 380);
}

}  // namespace vardo
