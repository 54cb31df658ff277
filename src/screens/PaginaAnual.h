#pragma once

#include "PaginaMensal.h"
#include "declaration/DeclaracaoAnual.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace vardo {

class EntryForm;
class EntryGrid;
class Interaction;
class Session;

// The "Declaração Fiscal Anual" page: the header with the declarant, the
// exercise and the base year, and the pages of the declaration's data, each
// drawn from its frame definitions over the declaration the core opened.
// Only an open declaration takes input; a closed or sent one shows.
class PaginaAnual : public QWidget, public PendingEdit {
    Q_OBJECT
public:
    PaginaAnual(Session& session, Interaction& ui, QWidget* parent = nullptr);
    ~PaginaAnual() override;

    // Opens the declaration (taking the register's snapshot while it is
    // open) and shows it; false, told, when it cannot be read.
    bool abre(const DeclaracaoAnualKey& key);
    bool aberta() const;
    // The declaration shown; none while none is open.
    std::optional<DeclaracaoAnualKey> chave() const;
    // Posts what is being typed in the declaration and its months; false
    // when a value was refused and the page stays.
    bool commitPending() override;
    // Leaving the page: posts, then lets the declaration go. False when a
    // value was refused.
    bool leave();
    // "&Fechar": posts, then closes the declaration for good after the
    // question; true when it was closed.
    bool fechar();
    // Where the window puts its command buttons (back to the list).
    QHBoxLayout* buttons() const { return m_buttons; }

signals:
    // The declaration was closed: the window goes back to the list.
    void closed();

private:
    void clear();
    void build();
    void refreshState();
    void followInactive();
    EntryForm* form(const char* name, QWidget* parent);
    EntryGrid* grid(const char* name, QWidget* parent);

    Session& m_session;
    Interaction& m_ui;
    DeclaracaoAnual m_anual;
    QLabel* laCabecalho = nullptr;
    QWidget* m_header = nullptr;  // the exercise and the base year
    QTabWidget* pcAnual = nullptr;
    QPushButton* bbFechar = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QWidget* m_content = nullptr;  // everything drawn over the open declaration
    std::vector<EntryForm*> m_forms;
    std::vector<EntryGrid*> m_grids;
    EntryGrid* m_receitas = nullptr;
    int m_lastTab = 0;
    bool m_switching = false;
};

}  // namespace vardo
