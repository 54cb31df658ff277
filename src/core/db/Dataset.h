#pragma once

#include "Database.h"
#include "Rejection.h"
#include "TableDef.h"

#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>
#include <utility>
#include <vector>

namespace vardo {

class Dataset;

// The rules of one table, as events of its dataset. A check refuses by
// throwing Rejection (Rejeitar); the row then keeps the user's values and
// stays in edit or insert.
class DatasetRules {
public:
    virtual ~DatasetRules() = default;
    virtual void beforeOpen(Dataset&) {}
    virtual void onNewRecord(Dataset&) {}
    virtual void beforeEdit(Dataset&) {}
    virtual void beforePost(Dataset&) {}
    virtual void afterPost(Dataset&) {}
    virtual void beforeDelete(Dataset&) {}
    virtual void afterDelete(Dataset&) {}
    // The table's own message for a write the engine refused (a duplicate
    // key), or empty to let the engine's error through.
    virtual QString onPostError(Dataset&, const DbError&) { return {}; }
};

// How a field turns typed text into its value and its value into text.
struct FieldHandler {
    std::function<QVariant(const QString&)> setText = {};  // may throw Rejection
    std::function<QString(const QVariant&, bool editing)> getText = {};
    bool clearOnRejection = false;  // a refused entry also empties the field
};

// A value refused by CheckColumnValue, with the column it was meant for, so a
// caller that knows where the value came from (a file line) can say so.
class ColumnRejection : public Rejection {
public:
    ColumnRejection(const QString& message, int column) : Rejection(message), m_column(column) {}
    int column() const { return m_column; }

private:
    int m_column;
};

// The characters a text bound for a column may not hold, whoever typed or
// read it: control characters (tabs and line breaks only where `multiLine`),
// and characters the Windows code page lacks ("Ł", an emoji), which no file
// for the authority can carry: stored, they would stop every backup and
// package. The refusal names the field by `caption` and the character; empty
// when the text is fine.
QString CharacterRefusal(const QString& caption, const QString& text, bool multiLine = false);

// The check every text bound for a column passes, whoever typed or set it:
// no longer than the column and free of the characters CharacterRefusal
// refuses (tabs and line breaks only in a column of several lines). Refuses
// (ColumnRejection) naming the field by its caption. Blanks beyond the
// column's end are dropped, as the server does with a char column; the text
// to store is returned. Dataset::post runs it on every text the row changes,
// after the rules, which may still reformat what was typed (a CNPJ/CPF typed
// with its punctuation keeps only its digits).
QString CheckColumnText(const TableDef& table, int column, const QString& text);

// The largest amount a numeric column holds: beyond it a double no longer
// keeps the cents, and no figure of a declaration comes near it.
inline constexpr double kMaiorValor = 1e15;

// The check every value bound for a column passes, whoever typed, read or
// received it: a text as CheckColumnText; a whole number within its column's
// type (smallint, integer); an amount a finite number below kMaiorValor in
// either sign; a date a valid date. Refuses (ColumnRejection) with "Valor
// inválido no campo ..." naming the field; returns the value to store, of the
// column's type. Null passes: whether a field may be empty is the rules' call.
QVariant CheckColumnValue(const TableDef& table, int column, const QVariant& value);

// Whether CheckColumnValue takes the value as it is, already of the column's
// type (a text, a whole number, an amount, a date and time), answered without
// building anything: a reader of many rows asks this of every value and hands
// CheckColumnValue only the few it does not answer yes, for the value to
// store instead (a text with blanks past the column's end, a number given as
// text) or the refusal. `multiLine` is MultiLineColumn of the column, asked
// once by the caller.
bool FitsColumn(const ColumnDef& column, bool multiLine, const QVariant& value);

// A live dataset over one table, filtered by key: the rows are read once,
// edited one at a time in a buffer, and written back by primary key.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(Database& db, const QString& table, QObject* parent = nullptr);
    ~Dataset() override;

    // The connection is not part of the rows: a rule reading through it
    // leaves them as they are.
    Database& db() const { return m_db; }
    const TableDef& table() const { return *m_table; }
    void setRules(DatasetRules* rules) { m_rules = rules; }
    // Only rows whose columns equal these values; new rows take them too.
    void setFilter(std::vector<std::pair<QString, QVariant>> filter);
    // Extra SQL condition on top of the key filter (integer literals only).
    void setCondition(const QString& sql) { m_condition = sql; }
    void setOrder(const QStringList& columns) { m_order = columns; }
    void setFieldHandler(const QString& column, FieldHandler handler);

    void open();  // throws DbError
    void close();
    void refresh();
    // Lets go of the rows read and posted so far, staying open with no
    // current row: a caller that only appends (a file of many rows) keeps
    // its memory flat. Only while no row is being edited.
    void forgetRows();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    int rowCount() const { return int(m_rows.size()); }
    int current() const { return m_current; }
    // Moving to another row posts the pending one first, as a grid does.
    void setCurrent(int row);
    // Moves to the first row whose column holds the value; false when none does.
    bool locate(const QString& column, const QVariant& value);

    int columnCount() const { return int(m_table->columns.size()); }
    int column(const QString& name) const;  // -1 when unknown
    // What a person calls the column (ColumnCaption) and how many characters
    // a text column holds (MaxLength; 0 for other columns).
    QString caption(const QString& column) const;
    int maxLength(const QString& column) const;
    QVariant value(const QString& column) const;
    QVariant valueAt(int row, int column) const;
    QVariant oldValue(const QString& column) const;  // as the row was before this edit
    // Sets a field, entering edit first when the row is browsed.
    void setValue(const QString& column, const QVariant& value);
    void setText(const QString& column, const QString& text);
    // Holds the current row's text in a column against the column now, not
    // only at the post: a rule that reads the text next needs it to fit
    // (an over-long number is told as such, not as "not authorised").
    // Refuses with ColumnRejection.
    void checkText(const QString& column);
    QString text(const QString& column) const;
    QString textAt(int row, int column) const;
    // The text an editor of the field starts from: the value as it is typed,
    // not as it is displayed (digits of a CNPJ, the code of a pick list).
    QString editTextAt(int row, int column) const;

    void append();
    void edit();
    void post();
    void cancel();
    void remove();

signals:
    void reset();
    void rowChanged(int row);
    // A row is about to be added or taken away (a view makes room first),
    // and then was.
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void stateChanged();

private:
    int requireColumn(const QString& name) const;
    QVariant coerce(int column, const QVariant& value) const;
    QString defaultText(int column, const QVariant& value) const;
    void setState(State s);
    void checkValues();
    void writeRow();

    Database& m_db;
    const TableDef* m_table;
    DatasetRules* m_rules = nullptr;
    std::vector<std::pair<QString, QVariant>> m_filter;
    QString m_condition;
    QStringList m_order;
    std::vector<FieldHandler> m_handlers;
    std::vector<QVector<QVariant>> m_rows;
    QVector<QVariant> m_original;
    int m_current = -1;
    State m_state = State::Inactive;
    bool m_workTable = false;  // a temporary table of the connection, made on opening
};

}  // namespace vardo
