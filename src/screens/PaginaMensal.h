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
    QHBoxLayout* buttons() const { return m_buttons; }

private:
    FrameFactory m_factory;
    QLabel* laCabecalho = nullptr;
    QLabel* laObra = nullptr;
    QTabWidget* pcMensal = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

}  // namespace vardo
