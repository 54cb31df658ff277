#pragma once

#include "PaginaMensal.h"
#include "entry/EntryFrame.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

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
    // applyEdits, then posts the row; false when refused.
    bool commitPending() override;

    void setEditable(bool editable);

signals:
    // A box was ticked or a choice made: the row changed at once.
    void changed();

private:
    struct Binding {
        const EntryColumn* field = nullptr;
        QLineEdit* edit = nullptr;
        QComboBox* combo = nullptr;
        QCheckBox* box = nullptr;
        QStringList codes = {};
        bool dirty = false;
    };
    static QWidget* widget(const Binding& b);
    void refreshEnabled();
    bool attempt(const std::function<void()>& op);
    void startTyping();
    bool hand(Binding& b);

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
