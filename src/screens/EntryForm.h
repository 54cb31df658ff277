#pragma once

#include "PaginaMensal.h"
#include "entry/EntryFrame.h"

#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vardo {

class Dataset;
class Interaction;
class ListCache;

// The one form every single-record frame is built from: the definition's
// fields, in their groups, bound to the current row of a dataset. Typing
// puts the row in edit (or starts it, where the frame may add its row); a
// value goes through the field's entry rule when the edit is left, and
// everything typed goes when the form is committed. The form checks nothing:
// the dataset's rules do.
class EntryForm : public QWidget, public PendingEdit {
    Q_OBJECT
public:
    EntryForm(const EntryFrameDef& def, Dataset& ds, Interaction& ui, const ListCache& lists,
              const BookkeepingKey& key, QWidget* parent = nullptr);

    const EntryFrameDef& definition() const { return m_def; }
    Dataset& dataset() { return m_ds; }

    // The edit (pick list, check box) of a field; nullptr for a field it lacks.
    QWidget* editor(const QString& field) const;

    // Shows the current row again (after a post, a cancel, another row).
    void refresh();
    // Hands the dataset every value typed and not yet handed (the entry
    // rules run); false, with the user told why and the keyboard back in the
    // field, when one was refused.
    bool applyEdits();
    // applyEdits, then posts the row; false when refused. A frame that asks
    // before posting asks first, and No puts the stored values back.
    bool commitPending() override;
    // Whether something was typed that the row has not stored yet.
    bool hasPendingEdit() const;
    // Runs an operation on the row, telling a refusal; a refusal naming a
    // column puts the keyboard in its field. False when refused.
    bool attempt(const std::function<void()>& op);

    void setEditable(bool editable);

signals:
    // A box was ticked or a choice made: the row changed at once.
    void changed();

private:
    struct Binding {
        const EntryColumn* field = nullptr;
        QFormLayout* form = nullptr;  // the layout holding its row
        QWidget* group = nullptr;     // its group's box, if it has one
        QLineEdit* edit = nullptr;
        QComboBox* combo = nullptr;
        QCheckBox* box = nullptr;
        QRadioButton* option = nullptr;
        QButtonGroup* options = nullptr;  // the option's group
        QStringList codes = {};
        bool dirty = false;
    };
    static QWidget* widget(const Binding& b);
    QWidget* makeEditor(Binding& b, int at, const ListCache& lists);
    void refreshEnabled();
    void startTyping();
    bool hand(Binding& b);
    void choose(int at);
    // Shows the current row's value of a field.
    void show(Binding& b);
    // Shows the row again after a rule changed it, keeping what is being typed.
    void followRow();
    void focusColumn(int column);

    const EntryFrameDef& m_def;
    Dataset& m_ds;
    Interaction& m_ui;
    BookkeepingKey m_key;
    std::vector<Binding> m_bindings;
    std::vector<std::pair<const FrameLabel*, QLabel*>> m_labels;
    bool m_refreshing = false;
    bool m_editable = true;
};

}  // namespace vardo
