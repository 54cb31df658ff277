#include "PaginaMensal.h"

#include "model/Bookkeeping.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vardo {

PaginaMensal::PaginaMensal(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsMensal"));
    setWindowTitle(QStringLiteral("Declaração Mensal"));
    auto* layout = new QVBoxLayout(this);
    laCabecalho = new QLabel(this);
    laCabecalho->setObjectName(QStringLiteral("laCabecalho"));
    layout->addWidget(laCabecalho);
    laObra = new QLabel(this);
    laObra->setObjectName(QStringLiteral("laObra"));
    layout->addWidget(laObra);
    pcMensal = new QTabWidget(this);
    pcMensal->setObjectName(QStringLiteral("pcMensal"));
    layout->addWidget(pcMensal, 1);
    m_buttons = new QHBoxLayout;
    layout->addLayout(m_buttons);
}

void PaginaMensal::open(const EntryHeading& heading, const std::vector<int>& screenCodes) {
    release();
    laCabecalho->setText(heading.declarant);
    laObra->setText(heading.work);
    for (int code : screenCodes) {
        const TRegPasta* p = Pasta(code);
        QWidget* frame = m_factory ? m_factory(code) : nullptr;
        if (!frame) {
            frame = new QWidget;
            frame->setObjectName(QLatin1String(p->frame));
            frame->setEnabled(false);
        }
        frame->setProperty("screenCode", code);
        pcMensal->addTab(frame, QString::fromUtf8(p->caption));
    }
    // The page gives the keyboard to the grid of the tab in front.
    if (pcMensal->count() > 0) setFocusProxy(pcMensal->currentWidget());
}

void PaginaMensal::release() {
    setFocusProxy(nullptr);
    while (pcMensal->count() > 0) {
        QWidget* w = pcMensal->widget(0);
        pcMensal->removeTab(0);
        delete w;
    }
}

}  // namespace vardo
