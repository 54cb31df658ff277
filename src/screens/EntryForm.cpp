/*
 * Builds an editing form for the current row of a Dataset from an EntryFrameDef. Each column
 * becomes a Binding with one editor: an option of a choice, a check box, a combo of codes or a
 * line edit, laid out in group boxes and columns. Typed text stays in its line edit, marked dirty,
 * until hand passes it to the dataset; check boxes, combos and options write at once. Dataset
 * signals and the write paths redraw through followRow with m_refreshing set, and every write goes
 * through attempt, which reports a refusal and focuses the rejected column.
 */
#include "EntryForm.h"

#include "DatasetModel.h"
#include "FilterDelegate.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "db/Dataset.h"
#include "rules/FormatFloat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

namespace vardo {

namespace {
// Both names must be non-null; two fields without a group are matched by the caller's pointer
// comparison instead.
bool SameName(const char* a, const char* b) {
    return a && b && qstrcmp(a, b) == 0;
}

// A box that takes no typing looks it: painted like the window around it,
// as a disabled choice is, so nobody types into a closed work's data.
void SetReadOnly(QLineEdit* edit, bool readOnly) {
    // Uses the parent's palette, so the edit needs a parent. Turning read-only off puts the
    // parent's Base colour back.
    edit->setReadOnly(readOnly);
    QPalette p = edit->palette();
    const QPalette& around = edit->parentWidget()->palette();
    p.setColor(QPalette::Base, around.color(readOnly ? QPalette::Window : QPalette::Base));
    edit->setPalette(p);
}
}  // namespace

EntryForm::EntryForm(const EntryFrameDef& def, Dataset& ds, Interaction& ui, const ListCache& lists,
                     const BookkeepingKey& key, QWidget* parent)
    : QWidget(parent), m_def(def), m_ds(ds), m_ui(ui), m_key(key) {
    setObjectName(QLatin1String(def.name));
    auto* layout = new QVBoxLayout(this);
    // Groups stand one below the other in columns; a field may begin a new
    // column at the right. Fields without a group stand in the column itself.
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns, 1);
    auto newColumn = [&] {
        auto* column = new QVBoxLayout;
        columns->addLayout(column, 1);
        return column;
    };
    QVBoxLayout* column = newColumn();
    QFormLayout* form = nullptr;
    QWidget* groupBox = nullptr;
    const char* group = nullptr;
    m_bindings.reserve(def.columns.size());
    for (const EntryColumn& c : def.columns) {
        // A column break happens only after something was placed, so startsColumn on the first
        // field is ignored.
        if (c.startsColumn && form) {
            column->addStretch(1);
            column = newColumn();
            form = nullptr;
        }
        // Pointer equality covers two fields without a group, and SameName covers the same caption
        // stored at different addresses. Any other change of group opens a new form.
        if (!form || (c.group != group && !SameName(c.group, group))) {
            group = c.group;
            if (group) {
                auto* box = new QGroupBox(QString::fromUtf8(group), this);
                form = new QFormLayout(box);
                column->addWidget(box);
                groupBox = box;
            } else {
                form = new QFormLayout;
                column->addLayout(form);
                groupBox = nullptr;
            }
        }
        const int at = int(m_bindings.size());
        Binding b;
        b.field = &c;
        b.form = form;
        b.group = groupBox;
        // Options that follow one another in a group are one choice.
        if (c.editor == EditorKind::Option) {
            // An option joins the previous binding's button group only when that binding is an
            // option in the same form. A check box or a new group in between starts a new choice.
            const Binding* previous = at > 0 ? &m_bindings.back() : nullptr;
            b.options = previous && previous->options && previous->form == form
                            ? previous->options
                            : new QButtonGroup(this);
        }
        QWidget* w = makeEditor(b, at, lists);
        w->setObjectName(c.objectName ? QLatin1String(c.objectName) : QLatin1String(c.field));
        if (b.box || b.option)
            form->addRow(w);  // a box carries its own caption
        else
            form->addRow(QString::fromUtf8(c.caption), w);
        // A hidden field keeps its binding, so its value is still loaded and handed over.
        // refreshEnabled skips it, so it stays disabled.
        if (c.hidden) {
            form->setRowVisible(w, false);
            w->setEnabled(false);
        }
        m_bindings.push_back(std::move(b));
        // Labels named after a field follow its row, and a field with an empty name gets none.
        // Labels with no field go below all the columns.
        for (const FrameLabel& l : def.labels)
            if (SameName(l.after, c.field) && *c.field) {
                auto* label = new QLabel(this);
                label->setObjectName(QLatin1String(l.name));
                form->addRow(label);
                m_labels.emplace_back(&l, label);
            }
    }
    column->addStretch(1);
    for (const FrameLabel& l : def.labels) {
        if (l.after) continue;
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(l.name));
        layout->addWidget(label);
        m_labels.emplace_back(&l, label);
    }
    for (const char* line : def.warning)
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    // Read-only and computed edits have NoFocus, so focus enters the form at its first editor that
    // takes input.
    for (const Binding& b : m_bindings)
        if (widget(b)->focusPolicy() != Qt::NoFocus) {
            setFocusProxy(widget(b));
            break;
        }
    // While editing, a reset or state change does not redraw, so the keystroke that starts editing
    // keeps its text. After a post or cancel, the form is redrawn.
    for (auto signal : {&Dataset::reset, &Dataset::stateChanged})
        connect(&ds, signal, this, [this] {
            if (!m_ds.isEditing()) refresh();
        });
    // A rule that computes one field from another shows its result at once.
    connect(&ds, &Dataset::rowChanged, this, [this](int row) {
        // followRow, not refresh: boxes still being typed keep their text while the others take
        // the values the rules recomputed.
        if (row == m_ds.current() && m_ds.isEditing() && !m_refreshing) followRow();
    });
    refresh();
}

QWidget* EntryForm::makeEditor(Binding& b, int at, const ListCache& lists) {
    const EntryColumn& c = *b.field;
    // A field with an empty name has no dataset column, so it gets no length limit.
    const EditorTraits t = TraitsOf(c, *c.field ? m_ds.maxLength(QLatin1String(c.field)) : 0);
    // The editor is chosen in this order: an option in a choice, a flag, a list chosen from, and
    // otherwise a line edit.
    if (b.options) {
        b.option = new QRadioButton(QString::fromUtf8(c.caption), this);
        b.options->addButton(b.option);
        connect(b.option, &QRadioButton::toggled, this, [this, at](bool on) {
            if (on && !m_refreshing) choose(at);
        });
        return b.option;
    }
    if (t.flag) {
        b.box = new QCheckBox(QString::fromUtf8(c.caption), this);
        connect(b.box, &QCheckBox::toggled, this, [this, at](bool on) {
            if (m_refreshing) return;
            const Binding& bound = m_bindings[size_t(at)];
            // A refused write redraws the row, so the box shows the stored value again instead of
            // the click.
            if (!attempt([&] {
                    startTyping();
                    if (m_ds.current() >= 0)
                        m_ds.setText(QLatin1String(bound.field->field),
                                     on ? QStringLiteral("V") : QStringLiteral("F"));
                }))
                refresh();
            refreshEnabled();
            emit changed();
        });
        return b.box;
    }
    if (t.list && !t.listTyped) {
        // Chosen, not typed: the list's texts, standing for its codes.
        QStringList texts;
        // b.codes and the texts run in parallel, so the combo index picks the code that is
        // written.
        if (c.choices)
            c.choices(m_ds.db(), m_key, &b.codes, &texts);
        else
            EntryPickList(lists, QLatin1String(c.list), m_key.tipoEsc, &b.codes, &texts);
        b.combo = new QComboBox(this);
        b.combo->addItems(texts);
        // A code no longer offered still shows where it is stored.
        if (c.notOffered)
            if (auto* items = qobject_cast<QStandardItemModel*>(b.combo->model()))
                if (const int i = int(b.codes.indexOf(QLatin1String(c.notOffered))); i >= 0)
                    items->item(i)->setEnabled(false);
        // activated comes only from the user; index -1 is skipped.
        connect(b.combo, &QComboBox::activated, this, [this, at](int index) {
            if (m_refreshing || index < 0) return;
            Binding& bound = m_bindings[size_t(at)];
            const QString code = bound.codes.value(index);
            if (!attempt([&] {
                    startTyping();
                    if (m_ds.current() < 0) return;
                    m_ds.setText(QLatin1String(bound.field->field), code);
                    // applyEdits first hands over any other typed boxes, and the row is posted
                    // only when all of them were taken.
                    if (bound.field->postsAtOnce && applyEdits()) m_ds.post();
                }))
                refresh();
            refreshEnabled();
            emit changed();
        });
        return b.combo;
    }
    b.edit = new QLineEdit(this);
    if (c.readOnly || c.compute) {
        // Shown, never typed: the keyboard passes it by.
        SetReadOnly(b.edit, true);
        b.edit->setFocusPolicy(Qt::NoFocus);
    } else {
        FilterEdit(b.edit, t);
        // The first keystroke puts the row into edit, or appends one, while the text itself waits
        // for editingFinished.
        connect(b.edit, &QLineEdit::textEdited, this, [this, at] {
            m_bindings[size_t(at)].dirty = true;
            attempt([&] { startTyping(); });
        });
        connect(b.edit, &QLineEdit::editingFinished, this, [this, at] {
            if (!m_refreshing) hand(m_bindings[size_t(at)]);
        });
    }
    if (c.editor == EditorKind::Money) b.edit->setAlignment(Qt::AlignRight);
    return b.edit;
}

// Matches case-insensitively; returns nullptr when no binding has that field.
QWidget* EntryForm::editor(const QString& field) const {
    for (const Binding& b : m_bindings)
        if (field.compare(QLatin1String(b.field->field), Qt::CaseInsensitive) == 0)
            return widget(b);
    return nullptr;
}

QWidget* EntryForm::widget(const Binding& b) {
    if (b.edit) return b.edit;
    if (b.combo) return b.combo;
    if (b.option) return b.option;
    return b.box;
}

// Fields that take input (or show at all) only with some values of the row
// follow it.
void EntryForm::refreshEnabled() {
    for (const Binding& b : m_bindings) {
        if (b.field->hidden) continue;
        const bool row = m_ds.current() >= 0;
        const bool takes = !b.field->enabled || (row && b.field->enabled(m_ds));
        QWidget* w = widget(b);
        // A line edit stays enabled so its text can still be selected, and show's SetReadOnly
        // blocks typing. Other editors also need an editable form and a row.
        if (b.edit)
            w->setEnabled(takes);
        else
            w->setEnabled(takes && m_editable && row);
        if (b.field->visible) b.form->setRowVisible(w, row && b.field->visible(m_ds));
    }
    // A group whose every field is hidden goes with them.
    std::vector<std::pair<QWidget*, bool>> groups;
    for (const Binding& b : m_bindings) {
        if (!b.group) continue;
        // A field counts as shown when it is not hidden and, if it has a visible rule, that rule
        // holds for a current row. A group box shows while any of its fields is shown.
        const bool shown = !b.field->hidden &&
                           (!b.field->visible || (m_ds.current() >= 0 && b.field->visible(m_ds)));
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == b.group; });
        if (it == groups.end())
            groups.emplace_back(b.group, shown);
        else
            it->second = it->second || shown;
    }
    for (const auto& [box, shown] : groups) box->setVisible(shown);
}

// The rejection is rethrown after its column is noted, so TellRefusal still reports it; focus
// moves only when the operation was not done.
bool EntryForm::attempt(const std::function<void()>& op) {
    int column = -1;
    const bool done = TellRefusal(
        m_ui,
        [&] {
            try {
                op();
            } catch (const ColumnRejection& r) {
                column = r.column();
                throw;
            }
        },
        m_ds.db().params().databaseName);
    if (!done && column >= 0) focusColumn(column);
    return done;
}

void EntryForm::focusColumn(int column) {
    // The rejection's column indexes the dataset's table columns and is mapped back to an editor
    // by name. A hidden or disabled editor leaves the focus where it was.
    const QString field = QLatin1String(m_ds.table().columns[size_t(column)].name);
    QWidget* w = editor(field);
    if (w && w->isVisibleTo(this) && w->isEnabled()) w->setFocus();
}

// Typing into the form changes its row, or starts it where the frame may add one.
void EntryForm::startTyping() {
    // With no row and a frame that cannot insert, nothing changes, and callers skip their write
    // through their own current() check.
    if (m_ds.current() < 0 && m_def.canInsert) m_ds.append();
    if (m_ds.current() >= 0) m_ds.edit();
}

bool EntryForm::hand(Binding& b) {
    // Nothing to hand over counts as success, so applyEdits can run over every binding.
    if (!b.edit || !b.dirty || m_ds.current() < 0 || !m_ds.isEditing()) return true;
    if (!attempt([&] { m_ds.setText(QLatin1String(b.field->field), b.edit->text()); })) {
        // On refusal, dirty stays set, so the typed text is kept for correction.
        b.edit->setFocus();
        return false;
    }
    b.dirty = false;
    // The value as the field shows it ("1000" typed shows "1.000,00").
    m_refreshing = true;
    show(b);
    m_refreshing = false;
    // A field that posts at once first hands over the other boxes; the post's own outcome is the
    // result.
    if (b.field->postsAtOnce && applyEdits()) return attempt([&] { m_ds.post(); });
    return true;
}

// An option was ticked: its field holds "V", the others of its choice "F"
// (set first, so the rules never see two options at once).
void EntryForm::choose(int at) {
    const Binding& chosen = m_bindings[size_t(at)];
    const bool done = attempt([&] {
        startTyping();
        if (m_ds.current() < 0) return;
        for (const Binding& o : m_bindings)
            if (o.options == chosen.options && &o != &chosen && *o.field->field)
                m_ds.setText(QLatin1String(o.field->field), QStringLiteral("F"));
        // The field-less option stands for none, so it writes nothing; clearing the others is
        // enough.
        if (*chosen.field->field)
            m_ds.setText(QLatin1String(chosen.field->field), QStringLiteral("V"));
    });
    if (!done) refresh();
    // followRow keeps other typed boxes and shows the fields the rules derived from the choice.
    followRow();
    emit changed();
}

void EntryForm::show(Binding& b) {
    const int row = m_ds.current();
    const QString field = QLatin1String(b.field->field);
    const int column = *b.field->field ? m_ds.column(field) : -1;
    auto ticked = [&](const Binding& of) {
        return row >= 0 && *of.field->field &&
               m_ds.valueAt(row, m_ds.column(QLatin1String(of.field->field)))
                       .toString()
                       .trimmed() == QLatin1String("V");
    };
    if (b.option) {
        // The option without a field stands for none of the others.
        bool on = ticked(b);
        if (!*b.field->field) {
            on = row >= 0;
            for (const Binding& o : m_bindings)
                if (o.options == b.options && ticked(o)) on = false;
        }
        // An exclusive group ignores unchecking its checked button, so exclusivity is lifted while
        // the state is set. This lets the whole choice show unchecked when there is no row.
        b.options->setExclusive(false);
        b.option->setChecked(on);
        b.options->setExclusive(true);
        return;
    }
    if (b.combo) {
        const QString code = row >= 0 ? m_ds.valueAt(row, column).toString().trimmed() : QString();
        // A stored code missing from the list gives index -1, which leaves the combo empty.
        b.combo->setCurrentIndex(int(b.codes.indexOf(code)));
        return;
    }
    if (b.box) {
        b.box->setChecked(ticked(b));
        return;
    }
    if (b.field->compute) {
        const QString format = TraitsOf(*b.field, 0).computeFormat;
        const QVariant v = row >= 0 ? EntryValue(*b.field, m_ds, row) : QVariant();
        // A null value or an empty format shows plain text; otherwise FormatFloat applies the
        // computed format.
        b.edit->setText(v.isNull() || format.isEmpty() ? v.toString()
                                                       : FormatFloat(format, v.toDouble()));
        return;
    }
    // A saved row's fixed value shows as it is displayed, and stays.
    const bool fixed = b.field->fixedOnceSaved && m_ds.state() != Dataset::State::Insert;
    if (b.field->fixedOnceSaved) {
        // A fixed value shows its display text, which the input filter could reject or cut. So the
        // validator is removed and the length goes back to QLineEdit's default, and ClickFocus
        // keeps Tab from stopping here.
        if (fixed) {
            b.edit->setValidator(nullptr);
            b.edit->setMaxLength(32767);
        } else {
            FilterEdit(b.edit, TraitsOf(*b.field, m_ds.maxLength(field)));
        }
        b.edit->setFocusPolicy(fixed ? Qt::ClickFocus : Qt::StrongFocus);
    }
    const bool shownOnly = b.field->readOnly;
    // Shown-only fields were made read-only in makeEditor and are left as they are.
    if (!shownOnly)
        SetReadOnly(b.edit, fixed || !m_editable || EntryColumnReadOnly(*b.field, m_key.tipoEsc));
    QString text;
    // Fixed and shown-only fields take the display text; the others take the text used for
    // editing.
    if (row >= 0) text = fixed || shownOnly ? m_ds.text(field) : m_ds.editTextAt(row, column);
    b.edit->setText(text);
    b.dirty = false;
}

void EntryForm::refresh() {
    // What was typed and not handed over goes: the row is shown as it is.
    for (Binding& b : m_bindings) b.dirty = false;
    followRow();
}

void EntryForm::followRow() {
    // m_refreshing makes the signals fired by setChecked and the rowChanged handler ignore this
    // redraw.
    m_refreshing = true;
    for (Binding& b : m_bindings)
        if (!b.dirty) show(b);
    for (auto& [def, label] : m_labels)
        label->setText(def->text ? def->text(m_ds.db(), m_key, m_ds) : QString());
    refreshEnabled();
    m_refreshing = false;
}

bool EntryForm::applyEdits() {
    // Stops at the first refusal, so later boxes stay dirty.
    for (Binding& b : m_bindings)
        if (!hand(b)) return false;
    return true;
}

bool EntryForm::hasPendingEdit() const {
    if (m_ds.isEditing()) return true;
    for (const Binding& b : m_bindings)
        if (b.dirty) return true;
    return false;
}

bool EntryForm::commitPending() {
    // Declining the question throws away the row's changes and still lets the caller go on.
    // Without askToPost, edits are posted without asking.
    if (m_def.askToPost && m_editable && hasPendingEdit() &&
        !m_ui.confirm(QString::fromUtf8(m_def.askToPost))) {
        m_ds.cancel();
        refresh();
        return true;
    }
    // false keeps the caller where it is: a box or the post was refused, and that was already
    // reported.
    if (!applyEdits()) return false;
    if (!m_ds.isEditing()) return true;
    if (!attempt([&] { m_ds.post(); })) return false;
    refresh();
    return true;
}

void EntryForm::setEditable(bool editable) {
    m_editable = editable;
    refresh();
}

}  // namespace vardo
