#include "EntryGrid.h"

#include "EntryTableView.h"

#include "DatasetModel.h"
#include "FilterDelegate.h"
#include "GroupedHeader.h"
#include "Interaction.h"
#include "ListDelegate.h"
#include "Session.h"
#include "db/Dataset.h"
#include "entry/RulesRegistry.h"
#include "rules/DocumentosFiscais.h"
#include "rules/FormatFloat.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace vardo {

namespace {
const QString kTotalFormat = QStringLiteral("###,###,###,###,##0.00");

QString TotalName(const EntryColumn& c, int column) {
    return QStringLiteral("lbTotal_") +
           (*c.field ? QLatin1String(c.field) : QStringLiteral("col%1").arg(column));
}
// A total is named by its column; where two totals share a caption ("Valor"
// of the tax and "Valor" of the retained tax), by the column's group.
QString TotalCaption(const EntryFrameDef& def, const std::vector<std::pair<int, double>>& totals,
                     int column) {
    const EntryColumn& c = def.columns[size_t(column)];
    for (const auto& [other, sum] : totals)
        if (other != column && qstrcmp(def.columns[size_t(other)].caption, c.caption) == 0 &&
            c.group)
            return QString::fromUtf8(c.group);
    return QString::fromUtf8(c.caption);
}

}  // namespace

EntryGrid::EntryGrid(const EntryFrameDef& def, Dataset& ds, Interaction& ui, const ListCache& lists,
                     const BookkeepingKey& key, QWidget* parent)
    : QWidget(parent), m_def(def), m_ds(ds), m_ui(ui) {
    const int tipoEsc = key.tipoEsc;
    const QString name = QLatin1String(def.name);
    const bool registerGrid = name.startsWith(QLatin1String("dbg"));
    setObjectName(registerGrid ? QStringLiteral("fr") + name.mid(3)
                               : name + QStringLiteral("Grid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    std::vector<DatasetModel::Column> columns;
    // The codes and texts of each column's list, for the cells and the editors.
    std::vector<std::pair<QStringList, QStringList>> choices(def.columns.size());
    for (const EntryColumn& c : def.columns) {
        DatasetModel::Column col{QLatin1String(c.field), QString::fromUtf8(c.caption),
                                 EntryColumnReadOnly(c, tipoEsc)};
        if (c.lockedIn) col.lockedIn = [&ds, &c, key](int row) { return c.lockedIn(ds, row, key); };
        // Only the open declaration's own row takes changes.
        if (def.ownRowOnly)
            col.lockedIn = [&ds, &c, key](int row) {
                return OwnRow(ds, key) != row || (c.lockedIn && c.lockedIn(ds, row, key));
            };
        auto& [codes, texts] = choices[columns.size()];
        const EditorTraits t = TraitsOf(c, 0);
        col.flag = t.flag;
        if (t.list) EntryPickList(lists, QLatin1String(c.list), tipoEsc, &codes, &texts);
        if (t.list && !t.listTyped) {
            col.codes = codes;
            col.texts = texts;
        }
        if (c.compute) {
            col.compute = [this, &c](int row) { return EntryValue(c, m_ds, row); };
            col.computeFormat = t.computeFormat;
        }
        columns.push_back(std::move(col));
    }
    m_model = new DatasetModel(ds, std::move(columns), ui, this);
    m_view = new EntryTableView(this);
    m_view->setObjectName(registerGrid ? name : QStringLiteral("dbgDados"));
    setFocusProxy(m_view);
    QStringList groups;
    for (const EntryColumn& c : def.columns)
        groups << (c.group ? QString::fromUtf8(c.group) : QString());
    auto* header = new GroupedHeader(groups, m_view);
    m_view->setHorizontalHeader(header);
    m_view->setModel(m_model);
    // Rows chosen together for an action (compensations deleted at once).
    if (def.multiSelect) {
        m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    header->setStretchLastSection(true);
    if (def.pages > 0) {
        // Changing page stores the row being typed first; refused, the
        // page stays.
        m_pageBar = new QTabBar(this);
        m_pageBar->setObjectName(QStringLiteral("tbPaginas"));
        m_pageBar->setExpanding(false);
        layout->addWidget(m_pageBar);
        connect(m_pageBar, &QTabBar::currentChanged, this, [this](int index) {
            if (m_settingPages || index < 0) return;
            if (!commitPending()) {
                m_settingPages = true;
                for (int i = 0; i < m_pageBar->count(); ++i)
                    if (m_pageBar->tabData(i).toInt() == m_page) m_pageBar->setCurrentIndex(i);
                m_settingPages = false;
                return;
            }
            showPage(m_pageBar->tabData(index).toInt());
        });
    }
    layout->addWidget(m_view, 1);

    // Editors: what each column lets the keyboard type, and its pick list.
    const QFontMetrics fm(m_view->font());
    std::vector<std::pair<int, int>> minimumWidths;  // column, width
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const EntryColumn& c = def.columns[i];
        const int column = int(i);
        const EditorTraits t = TraitsOf(c, *c.field ? ds.maxLength(QLatin1String(c.field)) : 0);
        QAbstractItemDelegate* delegate = nullptr;
        if (t.list) {
            auto& [codes, texts] = choices[i];
            if (c.authorisedKinds) EspeciesAutorizadas(ds.db(), key.inscMun, &codes, &texts);
            auto* list = new ListDelegate(codes, texts, t.listTyped, this);
            if (t.listTyped) list->setCharFilter(QRegularExpression(t.allowed));
            delegate = list;
        } else {
            delegate = new FilterDelegate(QRegularExpression(t.allowed), t.maxLength, this);
        }
        m_view->setItemDelegateForColumn(column, delegate);
        if (c.width > 0)
            m_view->setColumnWidth(column,
                                   std::max(fm.horizontalAdvance(QLatin1Char('0')) * c.width + 12,
                                            m_view->horizontalHeader()->sectionSizeHint(column)));
        // A pick list's cell is as wide as its drop-down with the longest
        // choice, so no choice shows cut, in the cell or while chosen.
        if (t.list) {
            QComboBox probe;
            probe.setFont(m_view->font());
            probe.addItems(choices[i].second);
            minimumWidths.emplace_back(column, probe.sizeHint().width());
        }
    }
    auto widenPickLists = [this, minimumWidths] {
        for (const auto& [column, width] : minimumWidths)
            if (m_view->columnWidth(column) < width) m_view->setColumnWidth(column, width);
    };
    widenPickLists();
    // A group's caption shows whole over its columns: the last one widens.
    for (int column = 0; column < int(def.columns.size()); ++column) {
        const auto [first, last] = header->groupSpan(column);
        if (first != column || header->groupOf(column).isEmpty()) continue;
        int width = 0;
        for (int i = first; i <= last; ++i) width += m_view->columnWidth(i);
        const int needed = fm.horizontalAdvance(header->groupOf(column)) + 16;
        if (width < needed)
            m_view->setColumnWidth(last, m_view->columnWidth(last) + needed - width);
    }
    // Register grids grow with what they hold; every caption shows whole.
    if (registerGrid) {
        m_view->resizeColumnsToContents();
        widenPickLists();
        connect(m_model, &QAbstractItemModel::modelReset, m_view, [this, widenPickLists] {
            m_view->resizeColumnsToContents();
            widenPickLists();
        });
    }

    // The totals line.
    std::vector<std::pair<int, double>> totals = EntryTotals(def, ds);
    if (!totals.empty()) {
        auto* line = new QHBoxLayout;
        auto* total = new QLabel(QStringLiteral("Total"), this);
        total->setObjectName(QStringLiteral("laTotal"));
        line->addWidget(total);
        for (const auto& [column, sum] : totals) {
            const EntryColumn& c = def.columns[size_t(column)];
            line->addSpacing(12);
            line->addWidget(new QLabel(TotalCaption(def, totals, column) + QLatin1Char(':'), this));
            auto* value = new QLabel(this);
            value->setObjectName(TotalName(c, column));
            line->addWidget(value);
            m_totals.emplace_back(column, value);
        }
        line->addStretch();
        layout->addLayout(line);
        for (auto signal : {&Dataset::rowChanged, &Dataset::rowInserted, &Dataset::rowRemoved})
            connect(&ds, signal, this, &EntryGrid::refreshTotals);
        connect(&ds, &Dataset::reset, this, &EntryGrid::refreshTotals);
    }

    // Texts beside the rows (a row count, the UFM of the month), read again
    // with the rows.
    for (const FrameLabel& l : def.labels) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(l.name));
        layout->addWidget(label);
        m_labels.emplace_back(&l, label);
    }
    if (!m_labels.empty()) {
        const auto refresh = [this, &ds, key] {
            for (auto& [l, label] : m_labels)
                if (l->text) label->setText(l->text(ds.db(), key, ds));
        };
        for (auto signal : {&Dataset::rowChanged, &Dataset::rowInserted, &Dataset::rowRemoved})
            connect(&ds, signal, this, refresh);
        connect(&ds, &Dataset::reset, this, refresh);
        refresh();
    }

    // The warning's parts read as one sentence, wrapped to the frame's width
    // rather than widening the window.
    if (!def.warning.empty()) {
        QStringList parts;
        for (const char* part : def.warning) parts << QString::fromUtf8(part);
        auto* label = new QLabel(parts.join(QLatin1Char(' ')), this);
        label->setObjectName(QStringLiteral("laAviso"));
        label->setStyleSheet(QStringLiteral("color: red;"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }

    auto* buttons = new QHBoxLayout;
    m_incluir = new QPushButton(QStringLiteral("&Incluir"), this);
    m_incluir->setObjectName(QStringLiteral("bbIncluir"));
    m_excluir = new QPushButton(QStringLiteral("&Excluir"), this);
    m_excluir->setObjectName(QStringLiteral("bbExcluir"));
    m_selecionar = new QPushButton(QStringLiteral("&Selecionar..."), this);
    m_selecionar->setObjectName(QStringLiteral("bbSelTomPrest"));
    for (const EntryColumn& c : def.columns)
        if (c.picker >= 0 && !m_pickerColumn) m_pickerColumn = &c;
    if (m_pickerColumn)
        m_selecionar->setToolTip(m_pickerColumn->picker == 0
                                     ? QStringLiteral("Escolhe o tomador no cadastro (F4)")
                                     : QStringLiteral("Escolhe o prestador no cadastro (F4)"));
    m_selecionar->setVisible(false);  // until a chooser is given
    for (QPushButton* b : {m_incluir, m_excluir, m_selecionar}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // Rows another screen adds are deleted there too.
    m_incluir->setVisible(def.canInsert);
    m_excluir->setVisible(def.canInsert);
    connect(m_incluir, &QPushButton::clicked, this, &EntryGrid::incluir);
    connect(m_excluir, &QPushButton::clicked, this, &EntryGrid::excluir);
    connect(m_selecionar, &QPushButton::clicked, this, &EntryGrid::selecionar);
    // The keys belong to the grid that has the keyboard: a window holds a
    // grid per tab, and a key claimed by several would do nothing at all.
    auto* choose = new QShortcut(QKeySequence(Qt::Key_F4), m_view, nullptr, nullptr,
                                 Qt::WidgetWithChildrenShortcut);
    connect(choose, &QShortcut::activated, this, &EntryGrid::selecionar);
    // Insert adds a row, as in any grid of the program.
    static_cast<EntryTableView*>(m_view)->onInsert = [this] { incluir(); };

    // A refused row keeps the cursor: the grid goes back to it once the
    // view has finished moving away.
    connect(
        m_model, &DatasetModel::postRefused, this,
        [this](int row) {
            if (row < 0 || row >= m_ds.rowCount() || m_ds.current() != row || !m_ds.isEditing())
                return;
            m_model->moveOnto(m_view, row, std::max(0, m_view->currentIndex().column()));
        },
        Qt::QueuedConnection);
    refreshTotals();
    if (m_pageBar) setPages({});
}

EntryGrid::~EntryGrid() {
    // Whatever a closing window still had typed was posted on the way out;
    // an editor torn down with the grid must not write into a half-destroyed
    // grid (its focus leaving would commit into it).
    disconnect(&m_ds, nullptr, this, nullptr);
    m_view->setModel(nullptr);
}

void EntryGrid::setEditable(bool editable) {
    m_editable = editable;
    m_model->setReadOnly(!editable);
    m_incluir->setEnabled(editable && m_def.canInsert);
    m_excluir->setEnabled(editable && m_def.canInsert);
    m_selecionar->setEnabled(editable);
}

void EntryGrid::setChooser(Chooser chooser) {
    m_chooser = std::move(chooser);
    m_selecionar->setVisible(m_chooser && m_pickerColumn);
}

bool EntryGrid::selecionar() {
    if (!m_editable || !m_chooser || !m_pickerColumn) return false;
    if (m_ds.current() < 0 && !incluir()) return false;
    const int row = m_ds.current();
    const auto chosen = m_chooser(m_pickerColumn->picker);
    if (!chosen) return false;
    const bool ok = m_model->attempt([&] {
        m_ds.setCurrent(row);
        m_ds.edit();
        if (m_pickerColumn->pickerCnpj)
            m_ds.setText(QLatin1String(m_pickerColumn->pickerCnpj), chosen->second);
        m_ds.setText(QLatin1String(m_pickerColumn->field),
                     chosen->first
                         ? QStringLiteral("%1").arg(chosen->first, 8, 10, QLatin1Char('0'))
                         : QString());
    });
    m_model->markTyped();
    m_view->setFocus();
    return ok;
}

bool EntryGrid::commitPending() {
    // The cell being typed into first, then its row: dropped when untouched,
    // else posted.
    if (!static_cast<EntryTableView*>(m_view)->commitEditor()) return false;
    return m_model->submit();
}

bool EntryGrid::incluir() {
    if (!m_editable || !m_def.canInsert) return false;
    if (!commitPending()) return false;
    if (!m_model->attempt([&] { m_ds.append(); })) return false;
    m_model->moveOnto(m_view, m_ds.current(), m_model->firstEditableColumn());
    m_view->setFocus();
    return true;
}

bool EntryGrid::excluir() {
    if (!m_editable || m_ds.rowCount() == 0) return false;
    // What was being typed into the cell is not silently lost: a new row
    // that was never stored simply goes, anything else is asked about below.
    static_cast<EntryTableView*>(m_view)->commitEditor();
    if (m_view->currentIndex().isValid()) {
        const int row = m_view->currentIndex().row();
        if (!m_model->attempt([&] { m_ds.setCurrent(row); })) return false;
    }
    if (!m_ui.confirm(QString::fromUtf8(kConfirmaExclusao))) return false;
    return m_model->attempt([&] { m_ds.remove(); });
}

void EntryGrid::setPages(const QStringList& captions) {
    if (!m_pageBar) return;
    m_settingPages = true;
    while (m_pageBar->count() > 0) m_pageBar->removeTab(0);
    int chosen = -1;
    for (int page = 1; page <= int(captions.size()); ++page) {
        if (captions[page - 1].isEmpty()) continue;
        const int index = m_pageBar->addTab(captions[page - 1]);
        m_pageBar->setTabData(index, page);
        if (page == m_page) chosen = index;
    }
    if (chosen < 0 && m_pageBar->count() > 0) chosen = 0;
    if (chosen >= 0) m_pageBar->setCurrentIndex(chosen);
    m_settingPages = false;
    const bool any = m_pageBar->count() > 0;
    m_pageBar->setVisible(any);
    m_view->setVisible(any);
    showPage(any ? m_pageBar->tabData(chosen).toInt() : 0);
}

void EntryGrid::showPage(int page) {
    m_page = page;
    for (size_t c = 0; c < m_def.columns.size(); ++c)
        if (m_def.columns[c].page > 0)
            m_view->setColumnHidden(int(c), m_def.columns[c].page != page);
}

void EntryGrid::refreshTotals() {
    if (m_totals.empty()) return;
    const auto totals = EntryTotals(m_def, m_ds);
    for (size_t i = 0; i < totals.size() && i < m_totals.size(); ++i)
        m_totals[i].second->setText(FormatFloat(kTotalFormat, totals[i].second));
}

}  // namespace vardo
