#pragma once

#include "PaginaMensal.h"
#include "entry/EntryFrame.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QTabBar;
class QTableView;

namespace vardo {

class Dataset;
class DatasetModel;
class DatasetRules;
class Interaction;
class ListCache;
class Session;

// The one grid every entry frame and register grid is built from: the
// definition's columns with their editors, widths and read-only rules over a
// dataset, a totals line, the definition's labels, the warning, and the buttons "Incluir" and
// "Excluir" (Insert adds a row too). A new row starts in its first editable
// cell; a new row left untouched goes without a word; a refused row keeps
// what was typed and the cursor goes back to it. The grid checks nothing: the
// dataset's rules do.
class EntryGrid : public QWidget {
    Q_OBJECT
public:
    // The key's type chooses the read-only columns and pick lists that depend
    // on the bookkeeping type (0 for register grids); its declarant, the kinds
    // of document offered.
    EntryGrid(const EntryFrameDef& def, Dataset& ds, Interaction& ui, const ListCache& lists,
              const BookkeepingKey& key, QWidget* parent = nullptr);
    ~EntryGrid() override;

    const EntryFrameDef& definition() const { return m_def; }
    QTableView* view() const { return m_view; }
    DatasetModel* model() const { return m_model; }
    Dataset& dataset() { return m_ds; }

    // Whether rows may be typed, added and deleted.
    void setEditable(bool editable);
    bool editable() const { return m_editable; }

    // "Incluir": a new row, the cursor in its first editable cell. False when
    // the row being left was refused or no row may be added.
    bool incluir();
    // Posts what is being typed: the open cell, then its row (a new row
    // nobody typed into goes quietly). False, with the user told why and the
    // cursor back on the row, when it was refused. Every way out of the grid
    // passes here.
    bool commitPending();
    // "Excluir": asks, then deletes the current row.
    bool excluir();

    // Where the taker or provider of a document is chosen from: given the
    // kind (0 takers and public bodies, 1 providers), the registration number
    // (0: none) and CNPJ/CPF chosen, or nothing when cancelled. Without it the
    // grid offers no selection.
    using Chooser = std::function<std::optional<std::pair<int, QString>>(int kind)>;
    void setChooser(Chooser chooser);
    // "Selecionar": fills the current row's taker or provider (a new row
    // when there is none) with the chosen one, through the dataset's rules.
    bool selecionar();
    void refreshTotals();

    // A grid whose columns stand on pages (EntryFrameDef::pages): the
    // caption of each page, from 1, an empty one hiding the page. The page
    // chosen stays while it is shown, else the first one shown is chosen;
    // with none shown the grid hides.
    void setPages(const QStringList& captions);
    // The page whose columns show; 0 when none.
    int page() const { return m_page; }
    QTabBar* pageBar() const { return m_pageBar; }

private:
    // Shows the columns of the page (and those of every page).
    void showPage(int page);

    const EntryFrameDef& m_def;
    Dataset& m_ds;
    Interaction& m_ui;
    bool m_editable = true;
    QTableView* m_view = nullptr;
    DatasetModel* m_model = nullptr;
    QPushButton* m_incluir = nullptr;
    QPushButton* m_excluir = nullptr;
    QPushButton* m_selecionar = nullptr;
    Chooser m_chooser;
    const EntryColumn* m_pickerColumn = nullptr;
    std::vector<std::pair<int, QLabel*>> m_totals;  // column, label of its sum
    QTabBar* m_pageBar = nullptr;
    int m_page = 0;
    bool m_settingPages = false;
    std::vector<std::pair<const FrameLabel*, QLabel*>> m_labels;
};

}  // namespace vardo
