#pragma once

#include "model/Declaration.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFormLayout;
class QHBoxLayout;
class QTabWidget;

namespace vardo {

class Database;
class Interaction;

// The "Resumo da Declaração" page: the tax calculation of the open
// bookkeeping and the general summary of its declaration, as core reads them.
class PaginaResumo : public QWidget {
    Q_OBJECT
public:
    PaginaResumo(Database& db, Interaction& ui, QWidget* parent = nullptr);

    // The bookkeeping shown (none: empty lines). An editable declaration gets
    // its totals brought up to date when the user switches tabs.
    void setBookkeeping(const std::optional<BookkeepingKey>& key, bool editable);
    // Back to the first tab without recalculating.
    void showFirstTab();
    // Reads both tabs again.
    void refresh();
    // Where the window puts the page's command buttons.
    QHBoxLayout* buttons() const { return m_buttons; }

signals:
    void backRequested();

private:
    Database& m_db;
    Interaction& m_ui;
    std::optional<BookkeepingKey> m_key;
    bool m_editable = false;
    QTabWidget* pcResumo = nullptr;
    QWidget* m_calculation = nullptr;
    QWidget* m_general = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

}  // namespace vardo
