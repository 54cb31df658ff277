#include "ListDelegate.h"

#include "FilterDelegate.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

namespace vardo {

namespace {

// A pick list chosen from the keyboard as a person expects: what is typed is
// a code ("88") or the beginning of a text ("nota fiscal f"), gathered while
// the keys come quickly, rather than the combo's habit of cycling through the
// entries that share a first letter.
class PickListCombo : public QComboBox {
public:
    PickListCombo(QStringList codes, QWidget* parent)
        : QComboBox(parent), m_codes(std::move(codes)) {}

    // The entry for a typed text: a code equal to it, else a code or a text
    // beginning with it (letter case and accents aside); -1 when none.
    int find(const QString& typed) const {
        const QString t = Folded(typed);
        if (t.isEmpty()) return -1;
        for (int i = 0; i < m_codes.size() && i < count(); ++i)
            if (Folded(m_codes[i]) == t) return i;
        for (int i = 0; i < m_codes.size() && i < count(); ++i)
            if (Folded(m_codes[i]).startsWith(t)) return i;
        for (int i = 0; i < count(); ++i)
            if (Folded(itemText(i)).startsWith(t)) return i;
        return -1;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (isEditable() || !printable) {
            QComboBox::keyPressEvent(event);
            return;
        }
        if (!m_typing.isValid() || m_typing.elapsed() > QApplication::keyboardInputInterval())
            m_typed.clear();
        m_typing.start();
        int i = find(m_typed + text);
        if (i >= 0) {
            m_typed += text;
        } else {
            // A new beginning: the key alone.
            m_typed = text;
            i = find(m_typed);
        }
        if (i >= 0) setCurrentIndex(i);
        event->accept();
    }

private:
    static QString Folded(const QString& s) {
        QString d = s.trimmed().toCaseFolded().normalized(QString::NormalizationForm_D);
        d.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        return d;
    }

    QStringList m_codes;
    QString m_typed;
    QElapsedTimer m_typing;
};

}  // namespace

QWidget* ListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex&) const {
    auto* combo = new PickListCombo(m_codes, parent);
    combo->addItems(m_texts);
    combo->setEditable(m_editable);
    if (m_editable && !m_filter.pattern().isEmpty()) FilterEdit(combo->lineEdit(), m_filter);
    return combo;
}

void ListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const QString shown = index.data(Qt::EditRole).toString();
    // The editor may start from the code (the value as typed) or from its text.
    int i = int(m_codes.indexOf(shown));
    if (i < 0) i = int(m_texts.indexOf(shown));
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (m_editable)
        combo->setEditText(shown);
}

void ListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    const int i = int(m_texts.indexOf(combo->currentText()));
    model->setData(index, i >= 0 ? m_codes[i] : combo->currentText());
}

}  // namespace vardo
