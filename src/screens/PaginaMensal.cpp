/*
 * Runs the monthly declaration page: two heading labels and one tab per entry screen, whose frame
 * comes from the factory or, when the factory gives none, from a disabled placeholder. Each frame
 * carries its screen code in the "screenCode" property, which rebuildAllBut and showOnly read back
 * to find the tab of a code. m_shownTab remembers the tab in front so that tabChanged can ask the
 * tab just left to store its typing through PendingEdit and pull the user back on a refusal.
 * m_quiet switches that check off while the code itself adds, removes or switches tabs.
 */
#include "PaginaMensal.h"

#include "model/Bookkeeping.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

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
    connect(pcMensal, &QTabWidget::currentChanged, this, &PaginaMensal::tabChanged);
    m_buttons = new QHBoxLayout;
    layout->addLayout(m_buttons);
}

void PaginaMensal::open(const EntryHeading& heading, const std::vector<int>& screenCodes) {
    release();
    laCabecalho->setText(heading.declarant);
    laObra->setText(heading.work);
    // Reset before the tabs are added, so the tabChanged fired by the first addTab finds no
    // earlier tab to commit and returns.
    m_shownTab = -1;
    for (int code : screenCodes) {
        const TRegPasta* p = Pasta(code);
        bool built = false;
        // built comes back true only when the factory returned a frame.
        QWidget* frame = makeFrame(code, &built);
        const int index = pcMensal->addTab(frame, QString::fromUtf8(p->caption));
        // A screen still to come is seen but cannot be chosen.
        if (!built) {
            pcMensal->setTabEnabled(index, false);
            pcMensal->setTabToolTip(
                index, QStringLiteral("Esta tela ainda não está disponível nesta versão."));
        }
    }
    // Read after the loop: the tab made current by the first addTab stays in front.
    m_shownTab = pcMensal->currentIndex();
    // The page gives the keyboard to the grid of the tab in front.
    if (pcMensal->count() > 0) setFocusProxy(pcMensal->currentWidget());
}

QWidget* PaginaMensal::makeFrame(int code, bool* built) {
    // With no factory set, every tab gets a placeholder.
    QWidget* frame = m_factory ? m_factory(code) : nullptr;
    *built = frame != nullptr;
    if (!*built) {
        frame = new QWidget;
        frame->setObjectName(QLatin1String(Pasta(code)->frame));
        frame->setEnabled(false);
    }
    // This property is the only link rebuildAllBut and showOnly have from a tab back to its screen
    // code.
    frame->setProperty("screenCode", code);
    return frame;
}

void PaginaMensal::rebuildAllBut(int keep, const EntryHeading& heading) {
    laCabecalho->setText(heading.declarant);
    laObra->setText(heading.work);
    // Frames going away are not left by the user: nothing is posted from them.
    m_quiet = true;
    for (int i = 0; i < pcMensal->count(); ++i) {
        QWidget* old = pcMensal->widget(i);
        const int code = old->property("screenCode").toInt();
        // The tab of keep keeps its frame and any typing in it; every other tab gets a fresh one.
        if (code == keep) continue;
        // Caption and visibility are read before removeTab, because the inserted tab starts with
        // default state.
        const QString caption = pcMensal->tabText(i);
        const bool visible = pcMensal->isTabVisible(i);
        bool built = false;
        QWidget* frame = makeFrame(code, &built);
        // Removing and inserting at the same index keeps the tab order; any change of current tab
        // this causes is ignored by tabChanged while m_quiet is set.
        pcMensal->removeTab(i);
        pcMensal->insertTab(i, frame, caption);
        pcMensal->setTabEnabled(i, built);
        pcMensal->setTabVisible(i, visible);
        // The old frame is deleted only once it is out of the tab widget.
        delete old;
    }
    m_quiet = false;
    // Read again because the removals and inserts may have moved the current index while the
    // signals were ignored.
    m_shownTab = pcMensal->currentIndex();
}

void PaginaMensal::showOnly(const std::vector<int>& screenCodes) {
    for (int i = 0; i < pcMensal->count(); ++i) {
        const int code = pcMensal->widget(i)->property("screenCode").toInt();
        // Tabs are hidden, not removed, so their frames and typing stay. Example: codes {3, 5}
        // over tabs of codes 1, 3, 5, 7 leave the middle two visible.
        pcMensal->setTabVisible(
            i, std::find(screenCodes.begin(), screenCodes.end(), code) != screenCodes.end());
    }
}

bool PaginaMensal::commitPending() {
    for (int i = 0; i < pcMensal->count(); ++i) {
        // Frames that are not PendingEdit have nothing to store and are skipped; tabs are asked in
        // order and the first refusal ends the loop, leaving later tabs unasked.
        auto* frame = dynamic_cast<PendingEdit*>(pcMensal->widget(i));
        if (!frame || frame->commitPending()) continue;
        if (pcMensal->currentIndex() != i) {
            // Switched quietly so tabChanged does not ask the tab in front, which has just
            // committed, to store again; m_shownTab is then set by hand.
            m_quiet = true;
            pcMensal->setCurrentIndex(i);
            m_quiet = false;
            m_shownTab = i;
        }
        pcMensal->widget(i)->setFocus();
        return false;
    }
    return true;
}

// Moving to another tab stores the row being typed in the tab left; a row
// refused keeps the user on its tab.
void PaginaMensal::tabChanged(int index) {
    if (m_quiet) return;
    const int left = m_shownTab;
    m_shownTab = index;
    // No check when no tab was shown before (-1), when the tab left no longer exists, or when the
    // same tab is reported again.
    if (left < 0 || left >= pcMensal->count() || left == index) return;
    auto* frame = dynamic_cast<PendingEdit*>(pcMensal->widget(left));
    if (!frame || frame->commitPending()) {
        // index is -1 once the last tab is gone; otherwise the keyboard proxy moves to the tab now
        // in front.
        if (index >= 0) setFocusProxy(pcMensal->widget(index));
        return;
    }
    // The switch back is quiet so it does not ask the tab the user tried to reach to commit.
    m_quiet = true;
    pcMensal->setCurrentIndex(left);
    m_quiet = false;
    m_shownTab = left;
    pcMensal->widget(left)->setFocus();
}

void PaginaMensal::release() {
    m_shownTab = -1;
    // Tabs going away are not left by the user: nothing is posted from them.
    m_quiet = true;
    // The focus proxy is dropped before the frames it points at are deleted.
    setFocusProxy(nullptr);
    // Tab 0 is taken each time because the indexes shift down after every removal.
    while (pcMensal->count() > 0) {
        QWidget* w = pcMensal->widget(0);
        pcMensal->removeTab(0);
        delete w;
    }
    m_quiet = false;
}

}  // namespace vardo
