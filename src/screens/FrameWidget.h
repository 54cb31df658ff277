#pragma once

#include "EntryGrid.h"
#include "PaginaMensal.h"
#include "entry/EntryFrame.h"

#include <QVariantList>
#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;
class QScrollArea;

namespace vardo {

class Dataset;
class DatasetRules;
class EntryForm;
class Interaction;
class Session;

// A frame as the window shows it, of whatever kind its definition says: its
// dataset with the rules the definition names, drawn by an EntryGrid (a
// grid), an EntryForm (a form), or a grid over a second frame that follows
// its current row (master/detail). A frame without rules shows its rows
// read-only. Adding a screen is a definition and its rules: nothing here.
class EntryFrame : public QWidget, public PendingEdit {
    Q_OBJECT
public:
    // Throws DbError when the rows cannot be read; std::invalid_argument for
    // a tab that has no frame definition.
    EntryFrame(Session& session, Interaction& ui, int tabCode, const BookkeepingKey& key,
               QWidget* parent = nullptr);
    EntryFrame(Session& session, Interaction& ui, const EntryFrameDef& def,
               const BookkeepingKey& key, QWidget* parent = nullptr);
    ~EntryFrame() override;

    const EntryFrameDef& definition() const { return m_def; }
    // The grid of a grid or of a master/detail frame's master; nullptr for a form.
    EntryGrid* grid() const { return m_grid; }
    EntryForm* form() const { return m_form; }
    // The frame below a master/detail frame's grid; nullptr otherwise.
    EntryFrame* detail() const { return m_detail; }
    Dataset& dataset() { return *m_ds; }
    bool hasRules() const { return m_rules != nullptr; }
    // Whether rows may be typed, added and deleted (a declaration that may
    // no longer change, the back office: not).
    void setEditable(bool editable);
    // The detail first, then the frame's own row.
    bool commitPending() override;
    // Runs the definition's action of that index (its button's click):
    // what was typed is handed to the row first; stored rows are read again.
    void runAction(int index);

signals:
    // The master's current row, which the definition makes the bookkeeping
    // the other tabs show, is now this sub-declaration.
    void bookkeepingSelected(int subDecl);
    // An action took the last row away: the declaration view closes.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A detail frame over the dataset its master filtered.
    EntryFrame(Session& session, Interaction& ui, const EntryFrameDef& def,
               const BookkeepingKey& key, std::unique_ptr<Dataset> ds,
               std::unique_ptr<DatasetRules> rules, QWidget* parent);
    void build(Session& session, Interaction& ui);
    void followMaster();
    void followMasterEditable();
    // The detail's pages as the master's current row captions them.
    void followPages();
    // The values of the master's current row that the detail follows.
    QVariantList masterKey() const;
    // Posts what the frame (and its detail) holds; `leaving` also runs the
    // checks the tab needs before it is left.
    bool commitRow(bool leaving);
    void enter();
    void refreshActions();
    std::vector<int> selectedRows() const;
    // The sections, and the frame's own rows, read again where nobody types.
    void followSections();

    const EntryFrameDef& m_def;
    BookkeepingKey m_key;
    std::unique_ptr<Dataset> m_ds;
    std::unique_ptr<DatasetRules> m_rules;
    EntryGrid* m_grid = nullptr;
    EntryForm* m_form = nullptr;
    QScrollArea* m_scroll = nullptr;  // around a form shown alone
    EntryFrame* m_detail = nullptr;
    std::vector<EntryFrame*> m_sections;
    Session& m_session;
    Interaction& m_ui;
    bool m_editable = true;
    bool m_wantsEdits = true;  // what the page asked; m_editable also needs rules
    int m_masterRow = -1;
    QVariantList m_masterKey;  // the link values of the master row the detail shows
    std::vector<QPushButton*> m_actions;
    bool m_entered = false;
    bool m_running = false;
};

}  // namespace vardo
