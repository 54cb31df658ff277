#include "TextTable.h"

#include "CodePage.h"
#include "Dataset.h"
#include "ErrorText.h"
#include "Schema.h"
#include "SqliteStatement.h"
#include "TableDef.h"
#include "TextTableFailure.h"
#include "TextTableNotation.h"
#include "TextTableSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace vardo {

using namespace texttable;

namespace {

// A file of the folder by name, without regard to case: archives made on
// Windows do not keep the case of the names.
QString FindFile(const QString& folder, const QString& name) {
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact)) return exact;
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(e);
    return exact;
}

// Reads the data file record by record. A text field may hold line breaks,
// so a record may take several lines of the file; `line()` is the first.
class RecordReader {
public:
    RecordReader(const QString& path, const Schema& schema) : m_file(path), m_schema(schema) {}
    bool open() { return m_file.open(QIODevice::ReadOnly); }
    const QFile& file() const { return m_file; }
    qint64 line() const { return m_firstLine; }

    enum class Next { Record, End, Error };
    // Fills `values` with the record's typed values; on Error `error` says why.
    Next next(QVariantList& values, QString& error) {
        QString text;
        if (!readLine(text)) {
            if (!m_readError) return Next::End;
            error = m_readErrorText;
            return Next::Error;
        }
        m_firstLine = m_lineNo;
        values.clear();
        const auto& fields = m_schema.fields;
        qsizetype pos = 0;
        int index = 0;
        const QChar q = m_schema.delimiter;
        const QChar sep = m_schema.separator;
        while (true) {
            QString owned;  // a quoted field's text
            QStringView raw;
            bool quoted = false;
            if (pos < text.size() && text[pos] == q) {
                quoted = true;
                ++pos;
                const qsizetype close = text.indexOf(q, pos);
                if (close >= 0 && (close + 1 >= text.size() || text[close + 1] != q)) {
                    // The usual text: all of it on this line, no quote inside.
                    owned = text.mid(pos, close - pos);
                    pos = close + 1;
                } else if (!readQuoted(text, pos, owned, error)) {
                    return Next::Error;
                }
                raw = owned;
                if (pos < text.size() && text[pos] != sep) {
                    error = QStringLiteral(
                                "caractere inesperado depois do texto entre aspas no "
                                "campo %1")
                                .arg(index + 1);
                    return Next::Error;
                }
            } else {
                qsizetype end = text.indexOf(sep, pos);
                if (end < 0) end = text.size();
                raw = QStringView(text).mid(pos, end - pos);
                if (raw.contains(q)) {
                    error = QStringLiteral("aspas no meio do campo %1").arg(index + 1);
                    return Next::Error;
                }
                pos = end;
            }
            if (index >= int(fields.size())) {
                error = QStringLiteral("a linha tem mais campos que os %1 da tabela")
                            .arg(fields.size());
                return Next::Error;
            }
            const Field& f = fields[size_t(index)];
            // Text from a DOS code page may hold characters the Windows one
            // lacks; stored, they would block every backup and package.
            if (f.type == FieldType::Char && m_schema.charset != &CodePage::windows1252()) {
                const QString bad = CodePage::windows1252().missing(raw);
                if (!bad.isEmpty()) {
                    error = QStringLiteral(
                                "o campo %1 (%2) tem o caractere \"%3\", que não pode "
                                "ser enviado à Prefeitura")
                                .arg(index + 1)
                                .arg(f.name, bad);
                    return Next::Error;
                }
            }
            const auto value = ParseValue(raw, quoted ? &owned : nullptr, quoted, f);
            if (!value) {
                error = QStringLiteral("o campo %1 (%2) deveria ser %3 e é \"%4\"")
                            .arg(index + 1)
                            .arg(f.name, TypeWord(f.type), raw);
                return Next::Error;
            }
            values.append(std::move(*value));
            ++index;
            if (pos >= text.size()) break;
            ++pos;  // the separator
        }
        if (index != int(fields.size())) {
            error = QStringLiteral("a linha tem %1 campos e a tabela, %2")
                        .arg(index)
                        .arg(fields.size());
            return Next::Error;
        }
        return Next::Record;
    }

private:
    // A quoted text that holds doubled quotes or goes on in the next lines of
    // the file; `pos` is past its opening quote and ends past its closing one.
    bool readQuoted(QString& text, qsizetype& pos, QString& out, QString& error) {
        const QChar q = m_schema.delimiter;
        while (true) {
            const qsizetype close = text.indexOf(q, pos);
            if (close < 0) {
                out += QStringView(text).mid(pos);
                out += m_lastBreak;
                if (m_lastBreak.isEmpty() || !readLine(text)) {
                    error = m_readError ? m_readErrorText
                                        : QStringLiteral("texto sem as aspas de fechamento");
                    return false;
                }
                pos = 0;
                continue;
            }
            out += QStringView(text).mid(pos, close - pos);
            if (close + 1 < text.size() && text[close + 1] == q) {
                out += q;
                pos = close + 2;
                continue;
            }
            pos = close + 1;
            return true;
        }
    }

    // The next line of the file without its line break; the break is kept
    // aside for a text that goes on in the next line.
    bool readLine(QString& out) {
        if (m_file.atEnd()) return false;
        QByteArray bytes = m_file.readLine();
        if (bytes.isEmpty() && m_file.error() != QFileDevice::NoError) {
            m_readError = true;
            m_readErrorText = FileErrorText(m_file.fileName(), m_file);
            return false;
        }
        ++m_lineNo;
        m_lastBreak.clear();
        if (bytes.endsWith('\n')) {
            bytes.chop(1);
            m_lastBreak = QStringLiteral("\n");
            if (bytes.endsWith('\r')) {
                bytes.chop(1);
                m_lastBreak = QStringLiteral("\r\n");
            }
        }
        out = m_schema.charset->decode(bytes);
        return true;
    }

    QFile m_file;
    const Schema& m_schema;
    qint64 m_lineNo = 0;
    qint64 m_firstLine = 0;
    QString m_lastBreak;
    bool m_readError = false;
    QString m_readErrorText;
};

// A value of the file converted, in place, for the column it goes into;
// false, and the value as it was, when it does not fit.
bool ForColumn(QVariant& v, const ColumnDef* c) {
    if (!c || v.isNull()) return true;
    const int type = v.metaType().id();
    bool ok = true;
    switch (c->type) {
        case ColType::Integer:
        case ColType::SmallInt: {
            if (type == QMetaType::LongLong) return true;
            if (type == QMetaType::Double) {
                const double d = v.toDouble();
                if (d != std::floor(d)) return false;
                v = qlonglong(d);
                return true;
            }
            qlonglong n = v.toLongLong(&ok);
            if (!ok) n = v.toString().trimmed().toLongLong(&ok);
            if (!ok) return false;
            v = n;
            return true;
        }
        case ColType::Numeric: {
            if (type == QMetaType::Double) return true;
            const double d =
                type == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
            if (!ok) return false;
            v = d;
            return true;
        }
        case ColType::Char:
        case ColType::VarChar:
            if (type == QMetaType::QString) return true;
            if (type == QMetaType::Double)
                v = DoubleText(v.toDouble());
            else if (type == QMetaType::QDateTime || IsDateAndTime(v))
                v = *ValueText(v, {QString(), FieldType::Timestamp, 0, 0});
            else
                v = v.toString();
            return true;
        case ColType::Timestamp: {
            if (IsDateAndTime(v)) return true;
            const auto dt = ToDateAndTime(v);
            if (!dt) return false;
            v = QVariant::fromValue(*dt);
            return true;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Storing the rows of an import.

// A row the table refused, with the line of the file it came from.
struct RowRefused {
    qint64 line;
    DbError error;
};

// Takes the rows of an import in file order and stores them, perhaps some
// at a time; throws RowRefused for the first row the table refuses and
// DbError for anything else.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual void add(const QVariantList& row, qint64 line) = 0;
    virtual void finish() = 0;
};

// Through Qt SQL, on any engine: a statement per row costs a round trip (and
// Qt's own work per statement), so full chunks of rows go in one multi-row
// insert, prepared once, and the rest in one more at the end. A chunk the
// database refuses is stored again row by row, which finds the line to blame;
// on PostgreSQL that needs a savepoint before each chunk, as a failed
// statement spoils the rest of the transaction. A chunk may also fail where
// its rows one by one go through: an update of the same key twice in one
// statement, which PostgreSQL refuses.
class ChunkedWriter : public RowWriter {
public:
    ChunkedWriter(Database& db, const QString& head, int columns, const QString& tail)
        : m_db(db),
          m_head(head),
          m_columns(columns),
          m_tail(tail),
          m_chunkRows(std::clamp(kMaxParameters / std::max(columns, 1), 1, kMaxChunkRows)) {
        m_single = m_db.prepare(sql(1));
        m_pending.reserve(qsizetype(m_chunkRows) * columns);
        m_lines.reserve(size_t(m_chunkRows));
    }

    void add(const QVariantList& row, qint64 line) override {
        m_pending.append(row);
        m_lines.push_back(line);
        if (int(m_lines.size()) == m_chunkRows) {
            if (!m_chunk) m_chunk = m_db.prepare(sql(m_chunkRows));
            store(*m_chunk);
        }
    }

    void finish() override {
        if (m_lines.empty()) return;
        if (m_lines.size() == 1) {
            storeRowByRow();
            return;
        }
        QSqlQuery rest = m_db.prepare(sql(int(m_lines.size())));
        store(rest);
    }

private:
    // SQLite takes at most 32,766 parameters in a statement, PostgreSQL 65,535.
    static constexpr int kMaxParameters = 32000;
    static constexpr int kMaxChunkRows = 250;

    QString sql(int rows) const {
        QString marks = QStringLiteral("(?");
        for (int c = 1; c < m_columns; ++c) marks += QStringLiteral(", ?");
        marks += QLatin1Char(')');
        QString out = m_head;
        out.reserve(m_head.size() + rows * (marks.size() + 2) + m_tail.size());
        for (int r = 0; r < rows; ++r) {
            if (r) out += QStringLiteral(", ");
            out += marks;
        }
        return out + m_tail;
    }

    void store(QSqlQuery& statement) {
        const bool postgres = m_db.engine() == Engine::PostgreSQL;
        if (postgres) m_db.savepoint(kChunkSavepoint);
        bool stored = true;
        try {
            Database::run(statement, m_pending);
        } catch (const DbError&) {
            stored = false;
        }
        if (stored) {
            if (postgres) m_db.releaseSavepoint(kChunkSavepoint);
        } else {
            // SQLite has already undone the failed statement alone.
            if (postgres) m_db.rollbackToSavepoint(kChunkSavepoint);
            storeRowByRow();
            if (postgres) m_db.releaseSavepoint(kChunkSavepoint);
        }
        m_pending.clear();
        m_lines.clear();
    }

    void storeRowByRow() {
        QVariantList row;
        for (size_t r = 0; r < m_lines.size(); ++r) {
            row = m_pending.mid(qsizetype(r) * m_columns, m_columns);
            try {
                Database::run(m_single, row);
            } catch (const DbError& e) {
                throw RowRefused{m_lines[r], e};
            }
        }
        m_pending.clear();
        m_lines.clear();
    }

    static inline const QString kChunkSavepoint = QStringLiteral("text_table_chunk");

    Database& m_db;
    const QString m_head;  // "insert into T (columns) values "
    const int m_columns;
    const QString m_tail;  // the conflict clause, or nothing
    const int m_chunkRows;
    QSqlQuery m_single;
    std::optional<QSqlQuery> m_chunk;
    QVariantList m_pending;  // the values of the rows not yet stored, row after row
    std::vector<qint64> m_lines;
};

// On SQLite, straight through the library (SqliteStatement).
class SqliteWriter : public RowWriter {
public:
    // Nothing when the connection is no SQLite one.
    static std::unique_ptr<SqliteWriter> open(Database& db, const QString& sql) {
        std::unique_ptr<SqliteStatement> statement = SqliteStatement::open(db, sql);
        if (!statement) return nullptr;
        return std::unique_ptr<SqliteWriter>(new SqliteWriter(std::move(statement)));
    }

    void add(const QVariantList& row, qint64 line) override {
        try {
            m_statement->run(row);
        } catch (const DbError& e) {
            throw RowRefused{line, e};
        }
    }

    void finish() override { m_statement->reset(); }

private:
    explicit SqliteWriter(std::unique_ptr<SqliteStatement> s) : m_statement(std::move(s)) {}
    std::unique_ptr<SqliteStatement> m_statement;
};

}  // namespace

QVariant TextRecord::value(const QString& column) const {
    for (qsizetype i = 0; i < m_columns.size() && i < m_values.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0) return m_values[i];
    return {};
}

bool IsBufferedTextTable(const QString& localTable) {
    static const char* const kBuffered[] = {
        "ServPrest", "ServTom", "MovCtaServ", "IdProf",    "CtaServ", "CadTomPrest", "EquipDia",
        "CCivObra",  "Escrit",  "CompImp",    "DclMensal", "GuiaPag", "Recibo"};
    for (const char* t : kBuffered)
        if (localTable.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString TextTableSourceName(const QString& localTable) {
    QString name = localTable;
    const qsizetype at = name.indexOf(QLatin1String("_dupla"), 0, Qt::CaseInsensitive);
    if (at >= 0) name.remove(at, 6);
    return name;
}

TextTableResult ImportTextTable(Database& db, const QString& textFilePath,
                                const QString& localTable, bool buffered,
                                const TextRecordFilter& filter, ImportMode mode) {
    const QString source = TextTableSourceName(localTable);
    const QString folder = QFileInfo(textFilePath).absolutePath();
    const QString txtPath = FindFile(folder, source + QStringLiteral(".txt"));
    const QString schPath = FindFile(folder, source + QStringLiteral(".sch"));
    const QString txtName = QFileInfo(txtPath).fileName();

    QString why;
    const auto schema = ReadSchema(schPath, source, &why);
    if (!schema) return Failure(QStringLiteral("Tabela %1: %2").arg(localTable, why));

    // Columns by name: every column of the file must have its place in the table.
    const TableDef* def = FindTable(localTable);
    if (!def) def = FindTable(source);
    QStringList columns;
    std::vector<const ColumnDef*> columnDefs;
    std::vector<bool> multiLines;
    try {
        if (!db.tableExists(localTable))
            return Failure(
                QStringLiteral("A tabela %1 não existe no banco de dados.").arg(localTable));
        const QStringList existing = ExistingColumns(db, localTable);
        for (const Field& f : schema->fields) {
            if (!existing.contains(f.name.toLower()))
                return Failure(QStringLiteral("Tabela %1: a coluna %2 do arquivo %3 não existe na "
                                              "tabela.")
                                   .arg(localTable, f.name, txtName));
            if (columns.contains(f.name, Qt::CaseInsensitive))
                return Failure(QStringLiteral("Tabela %1: a coluna %2 aparece duas vezes no "
                                              "arquivo %3.")
                                   .arg(localTable, f.name, QFileInfo(schPath).fileName()));
            columns << f.name;
            columnDefs.push_back(def ? FindColumn(*def, f.name) : nullptr);
            multiLines.push_back(MultiLineColumn(f.name));
        }
    } catch (const DbError& e) {
        return Failure(QStringLiteral("Tabela %1: %2")
                           .arg(localTable, DatabaseErrorText(e, DatabaseFile(db))));
    }

    const QString head = QStringLiteral("insert into %1 (%2) values ")
                             .arg(localTable, columns.join(QStringLiteral(", ")));
    QString tail;
    if (mode == ImportMode::AppendOrUpdate && def && !def->primaryKey.empty()) {
        QStringList key;
        for (const char* k : def->primaryKey) {
            if (!columns.contains(QLatin1String(k), Qt::CaseInsensitive))
                return Failure(QStringLiteral("Tabela %1: o arquivo %2 não tem a coluna %3 da "
                                              "chave.")
                                   .arg(localTable, txtName, QLatin1String(k)));
            key << QString::fromLatin1(k);
        }
        QStringList sets;
        for (const QString& c : columns)
            if (!key.contains(c, Qt::CaseInsensitive))
                sets << QStringLiteral("%1 = excluded.%1").arg(c);
        tail = QStringLiteral(" on conflict (%1) do ").arg(key.join(QStringLiteral(", ")));
        tail += sets.isEmpty() ? QStringLiteral("nothing")
                               : QStringLiteral("update set ") + sets.join(QStringLiteral(", "));
    }

    auto lineFailure = [&](qint64 line, const QString& text) {
        return Failure(QStringLiteral("Tabela %1, linha %2 do arquivo %3: %4.")
                           .arg(localTable)
                           .arg(line)
                           .arg(txtName, text));
    };

    // One pass over the file, every row to the writer; `dateTimes` hands the
    // timestamps over as QDateTime, which Qt SQL and the record filter take.
    auto pass = [&](RowWriter* writer, bool dateTimes, TextTableResult& result) -> bool {
        RecordReader reader(txtPath, *schema);
        if (!reader.open()) {
            result = Failure(QStringLiteral("Tabela %1: não foi possível ler o arquivo %2: %3.")
                                 .arg(localTable, txtName, FileErrorText(txtPath, reader.file())));
            return false;
        }
        QVariantList values;
        QString error;
        while (true) {
            const auto next = reader.next(values, error);
            if (next == RecordReader::Next::End) break;
            if (next == RecordReader::Next::Error) {
                result = lineFailure(reader.line(), error);
                return false;
            }
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (!ForColumn(values[i], columnDefs[size_t(i)])) {
                    result = lineFailure(reader.line(),
                                         QStringLiteral("o valor \"%1\" não cabe na coluna %2")
                                             .arg(IsDateAndTime(values[i])
                                                      ? IsoText(*static_cast<const DateAndTime*>(
                                                            values[i].constData()))
                                                      : values[i].toString(),
                                                  columns[i]));
                    return false;
                }
                // What the program refuses from a person it refuses from a
                // file: a text past its column's length or with control
                // characters, a number past its type's range. Timestamps
                // were read as valid dates and times already.
                const ColumnDef* c = columnDefs[size_t(i)];
                if (c && c->type != ColType::Timestamp &&
                    !FitsColumn(*c, multiLines[size_t(i)], values[i])) {
                    try {
                        values[i] = CheckColumnValue(*def, int(c - def->columns.data()), values[i]);
                    } catch (const ColumnRejection& refused) {
                        QString why = refused.message();
                        if (why.endsWith(QLatin1Char('.'))) why.chop(1);
                        if (!why.isEmpty()) why[0] = why[0].toLower();
                        result = lineFailure(reader.line(), why);
                        return false;
                    }
                }
            }
            if (dateTimes) WithDateTimes(values);
            if (filter && !filter(TextRecord(columns, values))) continue;
            writer->add(values, reader.line());
            ++result.rows;
        }
        writer->finish();
        return true;
    };

    TextTableResult result;
    // The buffered path of the old engine applied its rows at the end; the one
    // transaction below does the same for every table, so the flag needs no
    // reading of its own.
    (void)buffered;
    // Inside a transaction of the caller's, a failed import undoes only
    // itself, and the caller's work (on PostgreSQL, its whole transaction)
    // goes on.
    const bool nested = db.inTransaction();
    const QString savepoint = QStringLiteral("text_table_import");
    auto undo = [&] {
        if (!nested) return;
        db.rollbackToSavepoint(savepoint);
        try {
            db.releaseSavepoint(savepoint);
        } catch (const DbError&) {
        }
    };
    try {
        Transaction tx(db);
        if (nested) db.savepoint(savepoint);
        if (mode == ImportMode::Copy) db.exec(QStringLiteral("delete from %1").arg(localTable));
        bool passed = false;
        {
            std::unique_ptr<RowWriter> writer;
            if (db.engine() == Engine::SQLite) {
                QStringList marks;
                for (qsizetype i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
                writer = SqliteWriter::open(
                    db, head + u'(' + marks.join(QStringLiteral(", ")) + u')' + tail);
            }
            const bool direct = writer != nullptr;
            if (!writer)
                writer = std::make_unique<ChunkedWriter>(db, head, int(columns.size()), tail);
            passed = pass(writer.get(), !direct || filter, result);
        }
        if (!passed) {
            undo();
            return result;
        }
        if (nested) db.releaseSavepoint(savepoint);
        tx.commit();
    } catch (const RowRefused& refused) {
        undo();
        const DbError& e = refused.error;
        return lineFailure(refused.line, e.isDuplicateKey()
                                             ? QStringLiteral("a chave já existe na tabela")
                                             : DatabaseErrorText(e, DatabaseFile(db)));
    } catch (const DbError& e) {
        undo();
        return Failure(QStringLiteral("Tabela %1: %2")
                           .arg(localTable, DatabaseErrorText(e, DatabaseFile(db))));
    }
    return result;
}

TextTableResult ReadTextTable(const QString& textFilePath, const QString& table,
                              const std::function<bool(const TextRecord&)>& each) {
    const QString folder = QFileInfo(textFilePath).absolutePath();
    const QString txtPath = FindFile(folder, table + QStringLiteral(".txt"));
    const QString schPath = FindFile(folder, table + QStringLiteral(".sch"));
    const QString txtName = QFileInfo(txtPath).fileName();
    QString why;
    const auto schema = ReadSchema(schPath, table, &why);
    if (!schema) return Failure(QStringLiteral("Tabela %1: %2").arg(table, why));
    QStringList columns;
    for (const Field& f : schema->fields) columns << f.name;
    RecordReader reader(txtPath, *schema);
    if (!reader.open())
        return Failure(QStringLiteral("Tabela %1: não foi possível ler o arquivo %2: %3.")
                           .arg(table, txtName, FileErrorText(txtPath, reader.file())));
    TextTableResult result;
    QVariantList values;
    QString error;
    while (true) {
        const auto next = reader.next(values, error);
        if (next == RecordReader::Next::End) break;
        if (next == RecordReader::Next::Error)
            return Failure(QStringLiteral("Tabela %1, linha %2 do arquivo %3: %4.")
                               .arg(table)
                               .arg(reader.line())
                               .arg(txtName, error));
        ++result.rows;
        WithDateTimes(values);
        if (!each(TextRecord(columns, values))) break;
    }
    return result;
}

}  // namespace vardo
