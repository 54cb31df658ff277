/*
 * Validates values against the column definitions of a table and keeps an in-memory copy of that
 * table's rows, which a caller browses, edits and writes back. The free functions check text for
 * refused control or layout characters, characters the Windows code page lacks, and length, and
 * check numbers and dates against their column's range; failures throw ColumnRejection carrying a
 * message. Dataset loads the filtered rows in open(), coerces each value to its column's type, and
 * moves between the Browse, Edit and Insert states: setValue enters Edit, post() writes an insert
 * or an update of the changed columns inside a Transaction, and cancel() restores the row. When a
 * rules object is set, it is called at fixed points around open, new record, edit, post and
 * delete, and signals tell views about resets, insertions, removals and changes.
 */
#include "Dataset.h"
#include "WorkTables.h"

#include "CodePage.h"
#include "Rejection.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <cmath>
#include <stdexcept>

namespace vardo {

namespace {
// Linear search of the table's key columns by exact, case-sensitive name.
bool IsKey(const TableDef& t, const char* column) {
    for (const char* k : t.primaryKey)
        if (qstrcmp(k, column) == 0) return true;
    return false;
}

bool IsText(const ColumnDef& c) {
    return c.type == ColType::Char || c.type == ColType::VarChar;
}

// Where a text of the given number of characters ends, counted from the start.
qsizetype EndOfCharacters(const QString& text, qsizetype characters) {
    // Only units that are not low surrogates are counted, so a pair is one character, and the
    // trailing loop keeps a pair whole. For "a😀b" (units a, high, low, b) with 2 characters, the
    // first loop stops at 2 and the second moves to 3, so left(3) is "a😀"; asking for more
    // characters than the text has returns its size.
    qsizetype i = 0;
    for (qsizetype n = 0; i < text.size() && n < characters; ++i)
        if (!text[i].isLowSurrogate()) ++n;
    while (i < text.size() && text[i].isLowSurrogate()) ++i;
    return i;
}

// What keeps a text out of a column, found in one pass over it.
enum class TextFault { None, Layout, Control, CodePage };

// The first fault of the text (its place in `at`), and how many characters it
// has as the engines count them (a pair of surrogates is one).
TextFault FindTextFault(QStringView text, bool multiLine, qsizetype* at, qsizetype* characters) {
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    qsizetype lowSurrogates = 0;
    qsizetype missing = -1;  // a control character is told first, wherever it is
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        // Printable ASCII, nearly every character of a table, in one comparison.
        if (char16_t(c - 0x20) < 0x5F) continue;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            // Tab, line feed and carriage return pass only in a multi-line column; every other C0
            // or C1 control is refused in any column.
            const bool layout = c == u'\t' || c == u'\n' || c == u'\r';
            if (!layout || !multiLine) {
                *at = i;
                return layout ? TextFault::Layout : TextFault::Control;
            }
        } else if (QChar::isLowSurrogate(c)) {
            // Each low surrogate closes a pair, so subtracting their count from the size gives the
            // character count.
            ++lowSurrogates;
        }
        // Below 0x100 only the C1 controls, refused above, are not Windows
        // characters: the page is asked about the rest alone.
        if (c > 0xFF && missing < 0 && !CodePage::windows1252().missing(text.mid(i, 1)).isEmpty())
            missing = i;
    }
    // Reached only when no control character returned early; otherwise the caller's count is left
    // as it was.
    if (characters) *characters = size - lowSurrogates;
    // A code-page fault is reported only after the whole scan found no control character, so a
    // later control character takes precedence.
    if (missing < 0) return TextFault::None;
    *at = missing;
    return TextFault::CodePage;
}

QString TextFaultMessage(const QString& caption, QStringView text, TextFault fault, qsizetype at) {
    switch (fault) {
        case TextFault::None:
            break;
        case TextFault::Layout:
            return QStringLiteral("O campo %1 não aceita tabulação nem quebra de linha.")
                .arg(caption);
        case TextFault::Control:
            return QStringLiteral("O campo %1 contém um caractere de controle não permitido.")
                .arg(caption);
        case TextFault::CodePage: {
            // When the refused unit opens a surrogate pair, both units are quoted so the message
            // shows the whole character rather than half of one.
            const bool pair =
                text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
            return QStringLiteral(
                       "O campo %1 não aceita o caractere \"%2\", que não pode ser enviado à "
                       "Prefeitura.")
                .arg(caption, text.mid(at, pair ? 2 : 1).toString());
        }
    }
    return {};
}

// The range a whole-number column's type holds.
double IntegerLimit(ColType type) {
    // SmallInt holds 16 bits; every other whole-number type is treated as 32-bit.
    return type == ColType::SmallInt ? 32767.0 : 2147483647.0;
}

bool WholeFits(ColType type, double d) {
    const double limit = IntegerLimit(type);
    // The lower bound is the two's-complement minimum (-32768 for SmallInt), and the trunc
    // comparison refuses fractions: 3.0 fits, 2.5 and NaN do not.
    return std::isfinite(d) && d == std::trunc(d) && d <= limit && d >= -limit - 1;
}

bool AmountFits(double d) {
    // The magnitude must stay strictly below kMaiorValor, and infinities and NaN are refused.
    return std::isfinite(d) && std::fabs(d) < kMaiorValor;
}

}  // namespace

// Checks characters only, not length; an empty result means the text is accepted.
QString CharacterRefusal(const QString& caption, const QString& text, bool multiLine) {
    qsizetype at = 0;
    const TextFault fault = FindTextFault(text, multiLine, &at, nullptr);
    return TextFaultMessage(caption, text, fault, at);
}

// Returns the text to store, possibly shortened, or throws ColumnRejection; a non-text column gets
// its text back unchanged.
QString CheckColumnText(const TableDef& table, int column, const QString& text) {
    const ColumnDef& c = table.columns[size_t(column)];
    if (!IsText(c)) return text;
    qsizetype at = 0, characters = 0;
    const TextFault fault =
        FindTextFault(text, MultiLineColumn(QLatin1String(c.name)), &at, &characters);
    // A size of zero or less means the column has no length limit.
    if (fault == TextFault::None && (c.size <= 0 || characters <= c.size)) return text;
    const QString caption = ColumnCaption(QLatin1String(c.name));
    // A character fault is reported before any length problem.
    if (fault != TextFault::None)
        throw ColumnRejection(TextFaultMessage(caption, text, fault, at), column);
    // Blanks past the end are dropped rather than refused, as the server does.
    const qsizetype end = EndOfCharacters(text, c.size);
    bool blanksOnly = true;
    for (qsizetype i = end; i < text.size() && blanksOnly; ++i)
        blanksOnly = text[i] == QLatin1Char(' ');
    if (blanksOnly) return text.left(end);
    throw ColumnRejection(
        c.size == 1
            ? QStringLiteral("O campo %1 aceita no máximo 1 caractere.").arg(caption)
            : QStringLiteral("O campo %1 aceita no máximo %2 caracteres.").arg(caption).arg(c.size),
        column);
}

// A non-throwing test that needs the value's exact meta type: a numeric string never fits a number
// column, unlike in CheckColumnValue, which converts.
bool FitsColumn(const ColumnDef& column, bool multiLine, const QVariant& value) {
    const int type = value.metaType().id();
    // A null of a type holds that type's empty value, which fits as well.
    if (type == QMetaType::UnknownType) return true;
    switch (column.type) {
        case ColType::Char:
        case ColType::VarChar: {
            if (type != QMetaType::QString) return false;
            const QString& text = *static_cast<const QString*>(value.constData());
            qsizetype at = 0, characters = 0;
            return FindTextFault(text, multiLine, &at, &characters) == TextFault::None &&
                   (column.size <= 0 || characters <= column.size);
        }
        case ColType::SmallInt:
        case ColType::Integer: {
            // Int and LongLong are compared with the range; a Double fits only when it is whole
            // and in range, and any other type does not fit.
            const auto limit = qlonglong(IntegerLimit(column.type));
            qlonglong n = 0;
            if (type == QMetaType::LongLong)
                n = *static_cast<const qlonglong*>(value.constData());
            else if (type == QMetaType::Int)
                n = *static_cast<const int*>(value.constData());
            else
                return type == QMetaType::Double &&
                       WholeFits(column.type, *static_cast<const double*>(value.constData()));
            return n <= limit && n >= -limit - 1;
        }
        case ColType::Numeric:
            return type == QMetaType::Double &&
                   AmountFits(*static_cast<const double*>(value.constData()));
        case ColType::Timestamp:
            return type == QMetaType::QDateTime &&
                   static_cast<const QDateTime*>(value.constData())->isValid();
    }
    // Reached only for a column type outside the cases above.
    return false;
}

// Converts the value to its column's type and throws ColumnRejection when the result cannot be
// stored; a null or invalid value becomes a plain null.
QVariant CheckColumnValue(const TableDef& table, int column, const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    const ColumnDef& c = table.columns[size_t(column)];
    // Builds the exception without throwing it, so each failing case throws it itself.
    const auto invalid = [&] {
        return ColumnRejection(
            QStringLiteral("Valor inválido no campo %1.").arg(ColumnCaption(QLatin1String(c.name))),
            column);
    };
    bool ok = false;
    switch (c.type) {
        case ColType::Char:
        case ColType::VarChar:
            return CheckColumnText(table, column, value.toString());
        case ColType::SmallInt:
        case ColType::Integer: {
            // A fraction or a number past the type's range would be cut or
            // wrapped by the engine into another figure than the one given.
            const double d = value.toDouble(&ok);
            if (!ok || !WholeFits(c.type, d)) throw invalid();
            // After WholeFits the conversion is exact: "12" gives 12, while "1e10" or "2.5" were
            // refused above.
            return int(d);
        }
        case ColType::Numeric: {
            const double d = value.toDouble(&ok);
            if (!ok || !AmountFits(d)) throw invalid();
            return d;
        }
        case ColType::Timestamp: {
            QDateTime dt = value.toDateTime();
            // A value that reads only as a date is taken at midnight.
            if (!dt.isValid()) dt = QDateTime(value.toDate(), QTime(0, 0));
            if (!dt.isValid()) throw invalid();
            return dt;
        }
    }
    return value;
}

// Looks the name up among the fixed tables, then among the work tables, and throws
// invalid_argument when neither knows it; rows are ordered by the primary key unless something
// changes m_order.
Dataset::Dataset(Database& db, const QString& table, QObject* parent)
    : QObject(parent), m_db(db), m_table(FindTable(table)) {
    if (!m_table) {
        m_table = FindWorkTable(table);
        m_workTable = m_table != nullptr;
    }
    if (!m_table) throw std::invalid_argument("unknown table " + table.toStdString());
    // One handler slot per column, each empty until setFieldHandler fills it.
    m_handlers.resize(m_table->columns.size());
    for (const char* k : m_table->primaryKey) m_order << QLatin1String(k);
}

Dataset::~Dataset() = default;

// Equality pairs used by the next open() and by append(), which pre-fills these columns; the names
// go into the SQL text, and the values are bound.
void Dataset::setFilter(std::vector<std::pair<QString, QVariant>> filter) {
    m_filter = std::move(filter);
}

void Dataset::setFieldHandler(const QString& column, FieldHandler handler) {
    m_handlers[size_t(requireColumn(column))] = std::move(handler);
}

// Case-insensitive match against the column definitions; -1 when absent.
int Dataset::column(const QString& name) const {
    for (size_t i = 0; i < m_table->columns.size(); ++i)
        if (name.compare(QLatin1String(m_table->columns[i].name), Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QString Dataset::caption(const QString& column) const {
    return ColumnCaption(column);
}

int Dataset::maxLength(const QString& column) const {
    return MaxLength(*m_table, column);
}

// Like column(), but an unknown name throws invalid_argument naming the table.
int Dataset::requireColumn(const QString& name) const {
    const int c = column(name);
    if (c < 0)
        throw std::invalid_argument("no column " + name.toStdString() + " in " + m_table->name);
    return c;
}

// The order is: make the work table exist, let the rules adjust the query, select, coerce, then
// reset the state and signal the views.
void Dataset::open() {
    if (m_workTable) EnsureWorkTable(m_db, *m_table);
    if (m_rules) m_rules->beforeOpen(*this);
    QStringList cols, where;
    QVariantList binds;
    // Every column is selected in definition order, so a row's index i is column i of the table.
    for (const auto& c : m_table->columns) cols << QLatin1String(c.name);
    for (const auto& [col, val] : m_filter) {
        where << col + QStringLiteral(" = ?");
        binds << val;
    }
    // The free condition goes into the text inside parentheses, so an "or" within it cannot escape
    // the filter's "and".
    if (!m_condition.isEmpty()) where << QStringLiteral("(") + m_condition + QStringLiteral(")");
    QString sql = QStringLiteral("select %1 from %2")
                      .arg(cols.join(QStringLiteral(", ")), QLatin1String(m_table->name));
    if (!where.isEmpty()) sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    if (!m_order.isEmpty())
        sql += QStringLiteral(" order by ") + m_order.join(QStringLiteral(", "));

    // Rows are read into a local vector and swapped in only afterwards, so when exec throws the
    // previous rows and position stay.
    std::vector<QVector<QVariant>> rows;
    QSqlQuery q = m_db.exec(sql, binds);
    const int n = columnCount();
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = coerce(i, q.value(i));
        rows.push_back(std::move(row));
    }
    m_rows = std::move(rows);
    m_current = m_rows.empty() ? -1 : 0;
    // Any pending edit or insert is dropped without being written.
    m_original.clear();
    m_state = State::Browse;
    emit reset();
    emit stateChanged();
}

// The filter, condition and order are kept for the next open().
void Dataset::close() {
    m_rows.clear();
    m_current = -1;
    m_state = State::Inactive;
    emit reset();
    emit stateChanged();
}

// The position is restored by index, not by key; when fewer rows come back, the position that
// open() chose stays.
void Dataset::refresh() {
    const int keep = m_current;
    open();
    if (keep >= 0 && keep < rowCount()) m_current = keep;
}

// Frees the rows but, unlike close(), leaves the state as it was.
void Dataset::forgetRows() {
    if (isEditing()) throw std::logic_error("row being edited");
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_current = -1;
    emit reset();
}

// Signals only on a real change.
void Dataset::setState(State s) {
    if (m_state == s) return;
    m_state = s;
    emit stateChanged();
}

void Dataset::setCurrent(int row) {
    if (row == m_current) return;
    // An edit in progress is posted before moving; if the post throws, the current row does not
    // change.
    if (row < 0 || row >= rowCount()) throw std::out_of_range("row out of range");
    if (isEditing()) post();
    // A post of an inserted row never moves rows, so the index still holds.
    m_current = row;
}

// The value is coerced first, so "5" finds an integer 5; the first matching row becomes current,
// which posts any pending edit.
bool Dataset::locate(const QString& column, const QVariant& value) {
    const int c = requireColumn(column);
    const QVariant v = coerce(c, value);
    for (int r = 0; r < rowCount(); ++r)
        if (m_rows[size_t(r)][c] == v) {
            setCurrent(r);
            return true;
        }
    return false;
}

// Null when there is no current row; an unknown column throws.
QVariant Dataset::value(const QString& column) const {
    if (m_current < 0) return {};
    return m_rows[size_t(m_current)][requireColumn(column)];
}

// Out-of-range positions give null instead of throwing, for callers that ask row by row.
QVariant Dataset::valueAt(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return m_rows[size_t(row)][column];
}

// In Edit, the snapshot taken by edit(); in Insert, null; otherwise the current value.
QVariant Dataset::oldValue(const QString& column) const {
    if (m_state == State::Edit) return m_original[requireColumn(column)];
    if (m_state == State::Insert) return {};
    return value(column);
}

// A lenient conversion with no range check: an unreadable value converts as QVariant does (toInt
// of "abc" is 0).
QVariant Dataset::coerce(int column, const QVariant& value) const {
    if (value.isNull() || !value.isValid()) return {};
    switch (m_table->columns[size_t(column)].type) {
        case ColType::Integer:
        case ColType::SmallInt:
            return value.toInt();
        case ColType::Numeric:
            return value.toDouble();
        case ColType::Char:
        case ColType::VarChar:
            return value.toString();
        case ColType::Timestamp: {
            QDateTime dt = value.toDateTime();
            if (!dt.isValid()) dt = QDateTime(value.toDate(), QTime(0, 0));
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
    }
    return value;
}

void Dataset::setValue(const QString& column, const QVariant& value) {
    if (m_current < 0) throw std::logic_error("no current row");
    const int c = requireColumn(column);
    // From Browse the row first enters Edit, which runs beforeEdit and snapshots the original
    // values used by oldValue, writeRow and cancel.
    if (m_state == State::Browse) edit();
    m_rows[size_t(m_current)][c] = coerce(c, value);
    emit rowChanged(m_current);
}

void Dataset::setText(const QString& column, const QString& text) {
    const int c = requireColumn(column);
    const FieldHandler& h = m_handlers[size_t(c)];
    // The row is copied only when a handler exists, since only a handler can change other columns
    // while parsing.
    const QVector<QVariant> before =
        h.setText && m_current >= 0 ? m_rows[size_t(m_current)] : QVector<QVariant>();
    QVariant v;
    try {
        if (h.setText) {
            v = h.setText(text);
        } else {
            switch (m_table->columns[size_t(c)].type) {
                case ColType::Integer:
                case ColType::SmallInt:
                    v = InteiroSetText(text);
                    break;
                case ColType::Numeric:
                    v = SetTextGlobal(text);
                    break;
                case ColType::Timestamp:
                    v = DataSetText(text);
                    break;
                case ColType::Char:
                case ColType::VarChar:
                    // An empty text is stored as null.
                    v = text.isEmpty() ? QVariant() : QVariant(text);
                    break;
            }
        }
    } catch (const Rejection&) {
        // A refused entry keeps the value the field had (a mistyped date does
        // not wipe the date that was there), unless the field says otherwise.
        if (h.clearOnRejection) setValue(column, QVariant());
        throw;
    }
    // A figure its column cannot hold is refused as it is typed, before any
    // rule reasons with it (a tax computed on 10^18 has nothing to say about
    // the amount). Texts wait for the post: the rules may still reformat them.
    if (!v.isNull() && !IsText(m_table->columns[size_t(c)])) {
        try {
            v = CheckColumnValue(*m_table, c, v);
        } catch (const Rejection&) {
            // The field's handler may already have set the row (a tax that
            // follows the amount): the row goes back to what it was.
            if (!before.isEmpty()) {
                // Every column goes back to its value from before the handler ran, and the views
                // are told.
                m_rows[size_t(m_current)] = before;
                emit rowChanged(m_current);
            }
            if (h.clearOnRejection) setValue(column, QVariant());
            throw;
        }
    }
    setValue(column, v);
}

// Applies the character and length check now rather than at post(), storing the possibly shortened
// text.
void Dataset::checkText(const QString& column) {
    const int c = requireColumn(column);
    const QVariant v = value(column);
    if (!v.isNull()) setValue(column, CheckColumnText(*m_table, c, v.toString()));
}

// The form shown when a column has no getText handler; a timestamp shows only its date.
QString Dataset::defaultText(int column, const QVariant& value) const {
    if (value.isNull()) return {};
    switch (m_table->columns[size_t(column)].type) {
        case ColType::Integer:
        case ColType::SmallInt:
            return QString::number(value.toInt());
        case ColType::Numeric:
            return FormatFloat(QStringLiteral("#,0.00"), value.toDouble());
        case ColType::Timestamp:
            return FormatDate(value.toDate());
        case ColType::Char:
        case ColType::VarChar:
            return value.toString();
    }
    return value.toString();
}

QString Dataset::text(const QString& column) const {
    return textAt(m_current, requireColumn(column));
}

QString Dataset::textAt(int row, int column) const {
    const QVariant v = valueAt(row, column);
    const FieldHandler& h = m_handlers[size_t(column)];
    // The handler is told whether this is the current row while it is being edited.
    if (h.getText) return h.getText(v, row == m_current && isEditing());
    return defaultText(column, v);
}

// Always asks the handler for the editing form, whatever the row or state.
QString Dataset::editTextAt(int row, int column) const {
    const QVariant v = valueAt(row, column);
    const FieldHandler& h = m_handlers[size_t(column)];
    if (h.getText) return h.getText(v, true);
    return defaultText(column, v);
}

// The new row goes at the end, whatever the order, so the signals name the last position.
void Dataset::append() {
    if (!isOpen()) throw std::logic_error("dataset closed");
    if (isEditing()) post();
    QVector<QVariant> row(columnCount());
    // Filtered columns are pre-filled, so the new row stays within the filter once written.
    for (const auto& [col, val] : m_filter) {
        const int c = requireColumn(col);
        row[c] = coerce(c, val);
    }
    emit rowAboutToBeInserted(rowCount());
    m_rows.push_back(std::move(row));
    m_current = rowCount() - 1;
    m_original.clear();
    setState(State::Insert);
    emit rowInserted(m_current);
    try {
        if (m_rules) m_rules->onNewRecord(*this);
    } catch (...) {
        // A failing onNewRecord removes the row again through cancel() before the error goes on.
        cancel();
        throw;
    }
    emit rowChanged(m_current);
}

void Dataset::edit() {
    // Does nothing unless browsing a current row; if beforeEdit throws, no snapshot is taken and
    // the state stays Browse.
    if (m_state != State::Browse || m_current < 0) return;
    if (m_rules) m_rules->beforeEdit(*this);
    m_original = m_rows[size_t(m_current)];
    setState(State::Edit);
}

void Dataset::writeRow() {
    const QVector<QVariant>& row = m_rows[size_t(m_current)];
    const auto& cols = m_table->columns;
    QVariantList binds;
    // An insert binds every column, nulls included.
    if (m_state == State::Insert) {
        QStringList names, marks;
        for (size_t i = 0; i < cols.size(); ++i) {
            names << QLatin1String(cols[i].name);
            marks << QStringLiteral("?");
            binds << row[int(i)];
        }
        m_db.exec(QStringLiteral("insert into %1 (%2) values (%3)")
                      .arg(QLatin1String(m_table->name), names.join(QStringLiteral(", ")),
                           marks.join(QStringLiteral(", "))),
                  binds);
        return;
    }
    QStringList sets, where;
    for (size_t i = 0; i < cols.size(); ++i) {
        // An update sets only the columns that differ from the snapshot.
        if (row[int(i)] == m_original[int(i)]) continue;
        sets << QLatin1String(cols[i].name) + QStringLiteral(" = ?");
        binds << row[int(i)];
    }
    // Nothing changed: no statement is sent.
    if (sets.isEmpty()) return;
    for (size_t i = 0; i < cols.size(); ++i) {
        // The key comes from the snapshot, so an edit that changes a key column still finds the
        // stored row.
        if (!IsKey(*m_table, cols[i].name)) continue;
        where << QLatin1String(cols[i].name) + QStringLiteral(" = ?");
        binds << m_original[int(i)];
    }
    m_db.exec(QStringLiteral("update %1 set %2 where %3")
                  .arg(QLatin1String(m_table->name), sets.join(QStringLiteral(", ")),
                       where.join(QStringLiteral(" and "))),
              binds);
}

// After the rules, which may still trim or reformat what was typed (a
// CNPJ/CPF typed with its punctuation keeps only its digits), every value the
// row changes must fit its column.
void Dataset::checkValues() {
    // Unchanged values in Edit are skipped, so a stored value that no longer fits does not block
    // saving other columns.
    QVector<QVariant>& row = m_rows[size_t(m_current)];
    for (int i = 0; i < columnCount(); ++i) {
        QVariant& v = row[i];
        if (v.isNull()) continue;
        if (m_state == State::Edit && v == m_original[i]) continue;
        QVariant kept = CheckColumnValue(*m_table, i, v);
        // Reassigned only when the check changed the value, such as text cut at trailing blanks.
        if (kept != v) v = std::move(kept);
    }
}

void Dataset::post() {
    // Rules, checks, write and after-post rules share one Transaction; a throw from any of them
    // rolls it back, and the row stays in Edit or Insert as typed.
    if (!isEditing()) return;
    // One unit of work: whatever the checks change (reopening declarations)
    // is undone with the row when the engine refuses it.
    Transaction tx(m_db);
    if (m_rules) m_rules->beforePost(*this);
    checkValues();
    try {
        writeRow();
    } catch (const DbError& e) {
        // The rules may turn an engine error into a message for the user; with no message the
        // DbError goes on unchanged.
        const QString message = m_rules ? m_rules->onPostError(*this, e) : QString();
        if (!message.isEmpty()) throw Rejection(message);
        throw;
    }
    if (m_rules) m_rules->afterPost(*this);
    tx.commit();
    // Only after the commit does the row become browsed and the snapshot go.
    m_original.clear();
    setState(State::Browse);
    emit rowChanged(m_current);
}

// An inserted row is removed, and the position keeps its index or falls to the last row:
// cancelling an insert at index 2 of 3 rows leaves row 1 current.
void Dataset::cancel() {
    if (m_state == State::Insert) {
        const int row = m_current;
        emit rowAboutToBeRemoved(row);
        m_rows.erase(m_rows.begin() + row);
        m_current = m_rows.empty() ? -1 : std::min(row, rowCount() - 1);
        setState(State::Browse);
        emit rowRemoved(row);
        return;
    }
    // An edited row gets its snapshot back; in Browse nothing happens.
    if (m_state == State::Edit) {
        m_rows[size_t(m_current)] = m_original;
        m_original.clear();
        setState(State::Browse);
        emit rowChanged(m_current);
    }
}

void Dataset::remove() {
    // A row not yet written only needs removing from memory.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_current < 0) return;
    // Pending changes are dropped first, so the delete uses the stored key values.
    if (m_state == State::Edit) cancel();
    Transaction tx(m_db);
    if (m_rules) m_rules->beforeDelete(*this);
    QStringList where;
    QVariantList binds;
    for (const char* k : m_table->primaryKey) {
        where << QLatin1String(k) + QStringLiteral(" = ?");
        // Key values come from the current row, matched to the column definitions by name.
        binds << m_rows[size_t(m_current)][requireColumn(QLatin1String(k))];
    }
    m_db.exec(QStringLiteral("delete from %1 where %2")
                  .arg(QLatin1String(m_table->name), where.join(QStringLiteral(" and "))),
              binds);
    if (m_rules) m_rules->afterDelete(*this);
    tx.commit();
    // The row leaves memory only after the commit, so a failed delete leaves it listed.
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_rows.erase(m_rows.begin() + row);
    m_current = m_rows.empty() ? -1 : std::min(row, rowCount() - 1);
    emit rowRemoved(row);
}

}  // namespace vardo
