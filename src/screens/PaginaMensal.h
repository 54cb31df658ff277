#pragma once

#include "declaration/DeclarationList.h"

#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QTabWidget;

namespace vardo {

class Database;

// A tab's frame that may hold typing not stored yet.
class PendingEdit {
public:
    virtual ~PendingEdit() = default;
    // Stores what is being typed (or lets the user decide); false when it
    // was refused and the user must put it right first.
    virtual bool commitPending() = 0;
};

// The "Declaração Mensal" page: a heading with the declarant, competence and
// construction work, and one tab per entry screen of the open bookkeeping.
class PaginaMensal : public QWidget {
    Q_OBJECT
public:
    // Makes the frame of one entry tab (screen code); nullptr while that
    // frame is not built yet: the tab then shows empty and disabled.
    using FrameFactory = std::function<QWidget*(int screenCode)>;

    explicit PaginaMensal(QWidget* parent = nullptr);

    void setFrameFactory(FrameFactory factory) { m_factory = std::move(factory); }
    // Shows the heading and one tab per screen code, in order.
    void open(const EntryHeading& heading, const std::vector<int>& screenCodes);
    // Closes every tab and its frame.
    void release();
    // Builds every tab's frame again but the one of `keep` (another
    // construction work was chosen there), with the heading given.
    void rebuildAllBut(int keep, const EntryHeading& heading);
    // Shows the tabs of these screen codes and hides the others.
    void showOnly(const std::vector<int>& screenCodes);
    // Stores what every tab holds typed; on a refusal the tab comes to the
    // front with the row to put right, and false is returned.
    bool commitPending();
    QHBoxLayout* buttons() const { return m_buttons; }

private:
    void tabChanged(int index);
    QWidget* makeFrame(int code, bool* built);

    FrameFactory m_factory;
    int m_shownTab = -1;
    bool m_quiet = false;
    QLabel* laCabecalho = nullptr;
    QLabel* laObra = nullptr;
    QTabWidget* pcMensal = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

}  // namespace vardo
