#include "EntryForm.h"

#include "DatasetModel.h"
#include "FilterDelegate.h"

#include "db/Dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vardo {

EntryForm::EntryForm(const EntryFrameDef& def, Dataset& ds, Interaction& ui, const ListCache& lists,
                     const BookkeepingKey& key, QWidget* parent)
    : QWidget(parent), m_def(def), m_ds(ds), m_ui(ui), m_key(key) {
    setObjectName(QLatin1String(def.name));
    auto* layout = new QVBoxLayout(this);
    // Fields without a group stand in the form itself; each group has its box.
    QFormLayout* form = nullptr;
    const char* group = nullptr;
    m_bindings.reserve(def.columns.size());
    for (const EntryColumn& c : def.columns) {
        if (!form || (c.group != group && (!c.group || !group || qstrcmp(c.group, group) != 0))) {
            group = c.group;
            if (group) {
                auto* box = new QGroupBox(QString::fromUtf8(group), this);
                form = new QFormLayout(box);
                layout->addWidget(box);
            } else {
                form = new QFormLayout;
                layout->addLayout(form);
            }
        }
        const int at = int(m_bindings.size());
        Binding b;
        b.field = &c;
        const EditorTraits t = TraitsOf(c, ds.maxLength(QLatin1String(c.field)));
        QWidget* w = nullptr;
        if (t.flag) {
            b.box = new QCheckBox(QString::fromUtf8(c.caption), this);
            connect(b.box, &QCheckBox::toggled, this, [this, at](bool on) {
                if (m_refreshing) return;
                const Binding& bound = m_bindings[size_t(at)];
                attempt([&] {
                    startTyping();
                    if (m_ds.current() >= 0)
                        m_ds.setText(QLatin1String(bound.field->field),
                                     on ? QStringLiteral("V") : QStringLiteral("F"));
                });
                refreshEnabled();
                emit changed();
            });
            w = b.box;
        } else if (t.list && !t.listTyped) {
            // Chosen, not typed: the list's texts, standing for its codes.
            QStringList texts;
            EntryPickList(lists, QLatin1String(c.list), key.tipoEsc, &b.codes, &texts);
            b.combo = new QComboBox(this);
            b.combo->addItems(texts);
            connect(b.combo, &QComboBox::activated, this, [this, at](int index) {
                if (m_refreshing || index < 0) return;
                Binding& bound = m_bindings[size_t(at)];
                const QString code = bound.codes.value(index);
                attempt([&] {
                    startTyping();
                    if (m_ds.current() >= 0) m_ds.setText(QLatin1String(bound.field->field), code);
                });
                refreshEnabled();
                emit changed();
            });
            w = b.combo;
        } else {
            b.edit = new QLineEdit(this);
            FilterEdit(b.edit, t);
            connect(b.edit, &QLineEdit::textEdited, this, [this, at] {
                m_bindings[size_t(at)].dirty = true;
                attempt([&] { startTyping(); });
            });
            connect(b.edit, &QLineEdit::editingFinished, this, [this, at] {
                if (!m_refreshing) hand(m_bindings[size_t(at)]);
            });
            w = b.edit;
        }
        w->setObjectName(c.objectName ? QLatin1String(c.objectName) : QLatin1String(c.field));
        if (b.box)
            form->addRow(w);  // a box carries its own caption
        else
            form->addRow(QString::fromUtf8(c.caption), w);
        if (c.hidden) {
            form->setRowVisible(w, false);
            w->setEnabled(false);
        }
        m_bindings.push_back(std::move(b));
    }
    for (const FrameLabel& l : def.labels) {
        auto* label = new QLabel(this);
        label->setObjectName(QLatin1String(l.name));
        layout->addWidget(label);
        m_labels.emplace_back(&l, label);
    }
    for (const char* line : def.warning)
        layout->addWidget(new QLabel(QString::fromUtf8(line), this));
    layout->addStretch(1);
    if (!m_bindings.empty()) setFocusProxy(widget(m_bindings.front()));
    for (auto signal : {&Dataset::reset, &Dataset::stateChanged})
        connect(&ds, signal, this, [this] {
            if (!m_ds.isEditing()) refresh();
        });
    refresh();
}

QWidget* EntryForm::editor(const QString& field) const {
    for (const Binding& b : m_bindings)
        if (field.compare(QLatin1String(b.field->field), Qt::CaseInsensitive) == 0)
            return widget(b);
    return nullptr;
}

QWidget* EntryForm::widget(const Binding& b) {
    if (b.edit) return b.edit;
    if (b.combo) return b.combo;
    return b.box;
}

// Fields that take input only with some values of the row follow it.
void EntryForm::refreshEnabled() {
    for (const Binding& b : m_bindings) {
        if (b.field->hidden) continue;
        const bool takes = !b.field->enabled || (m_ds.current() >= 0 && b.field->enabled(m_ds));
        QWidget* w = widget(b);
        if (b.edit)
            w->setEnabled(takes);
        else
            w->setEnabled(takes && m_editable);
    }
}

bool EntryForm::attempt(const std::function<void()>& op) {
    return TellRefusal(m_ui, op, m_ds.db().params().databaseName);
}

// Typing into the form changes its row, or starts it where the frame may add one.
void EntryForm::startTyping() {
    if (m_ds.current() < 0 && m_def.canInsert) m_ds.append();
    if (m_ds.current() >= 0) m_ds.edit();
}

bool EntryForm::hand(Binding& b) {
    if (!b.edit || !b.dirty || m_ds.current() < 0 || !m_ds.isEditing()) return true;
    if (!attempt([&] { m_ds.setText(QLatin1String(b.field->field), b.edit->text()); })) {
        b.edit->setFocus();
        return false;
    }
    b.dirty = false;
    return true;
}

void EntryForm::refresh() {
    m_refreshing = true;
    const int row = m_ds.current();
    for (Binding& b : m_bindings) {
        const QString field = QLatin1String(b.field->field);
        const int column = m_ds.column(field);
        if (b.combo) {
            const QString code =
                row >= 0 ? m_ds.valueAt(row, column).toString().trimmed() : QString();
            b.combo->setCurrentIndex(int(b.codes.indexOf(code)));
            continue;
        }
        if (b.box) {
            b.box->setChecked(row >= 0 &&
                              m_ds.valueAt(row, column).toString().trimmed() == QLatin1String("V"));
            continue;
        }
        // A saved row's fixed value shows as it is displayed, and stays.
        const bool fixed = b.field->fixedOnceSaved && m_ds.state() != Dataset::State::Insert;
        if (b.field->fixedOnceSaved) {
            if (fixed) {
                b.edit->setValidator(nullptr);
                b.edit->setMaxLength(32767);
            } else {
                FilterEdit(b.edit, TraitsOf(*b.field, m_ds.maxLength(field)));
            }
            b.edit->setFocusPolicy(fixed ? Qt::ClickFocus : Qt::StrongFocus);
        }
        b.edit->setReadOnly(fixed || !m_editable || EntryColumnReadOnly(*b.field, m_key.tipoEsc));
        QString text;
        if (row >= 0) text = fixed ? m_ds.text(field) : m_ds.editTextAt(row, column);
        b.edit->setText(text);
        b.dirty = false;
    }
    for (auto& [def, label] : m_labels)
        label->setText(def->text ? def->text(m_ds.db(), m_key, m_ds) : QString());
    refreshEnabled();
    m_refreshing = false;
}

bool EntryForm::applyEdits() {
    for (Binding& b : m_bindings)
        if (!hand(b)) return false;
    return true;
}

bool EntryForm::commitPending() {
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
