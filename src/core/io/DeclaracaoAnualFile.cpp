/*
 * Fills an annual declaration from a key=value file. While FieldFile reads the file, Resolve maps
 * each key to a row id, a table and a column index, and it accepts only the columns that the
 * annual page's frames let a person type. The declaration is then opened through DeclaracaoAnual
 * inside a transaction. Its own row is edited and posted before the month rows, and each value
 * goes through the same sign check and text setter that typing uses. Every refusal is thrown again
 * as a Rejection that carries the file name and the line of the value, or the row's first line
 * when no value line is known.
 */
#include "io/DeclaracaoAnualFile.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "db/Schema.h"
#include "declaration/DeclaracaoAnual.h"
#include "entry/EntryFrame.h"
#include "entry/FramesAnual.h"
#include "io/FieldFile.h"
#include "rules/ListaDeErros.h"

#include <QRegularExpression>

namespace vardo {

namespace {

// The field of the page's forms (or of its months grid) over `table` where a
// person types `column`; nullptr when no frame lets it be typed.
const EntryColumn* CampoDigitavel(const char* table, const QString& column) {
    // Only frames that have rules count, and the first typeable match wins. A column that is
    // read-only or computed in one frame is still found in another frame that lets it be typed.
    for (const EntryFrameDef& def : AnnualFrames()) {
        if (qstricmp(def.table, table) != 0 || !def.rules) continue;
        for (const EntryColumn& c : def.columns)
            if (c.field && !c.readOnly && !c.compute &&
                column.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
                return &c;
    }
    return nullptr;
}

FieldFile::Target Resolve(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('.'));
    static const QRegularExpression mes(QStringLiteral("^[0-9]{1,2}$"));
    QString id;
    if (parts.size() == 2 && parts[0] == QLatin1String("DclAnual")) {
        id = parts[0];
    } else if (parts.size() == 3 && parts[0] == QLatin1String("InfEcoFin")) {
        // A month that is not one or two digits becomes 0 and is refused, so "InfEcoFin.abc.X" and
        // "InfEcoFin.13.X" both fail here.
        const int m = mes.match(parts[1]).hasMatch() ? parts[1].toInt() : 0;
        if (m < 1 || m > 12) Rejeitar(QStringLiteral("mês inválido (de 1 a 12): %1").arg(parts[1]));
        // The id is rebuilt from the month's number, so "InfEcoFin.03.COL" and "InfEcoFin.3.COL"
        // both give the id "InfEcoFin.3".
        id = parts[0] + QLatin1Char('.') + QString::number(m);
    }
    if (id.isEmpty() || !CampoDigitavel(parts[0].toLatin1().constData(), parts.last()))
        Rejeitar(QStringLiteral("campo desconhecido: %1").arg(key));
    const TableDef* table = FindTable(parts[0]);
    const ColumnDef* c = FindColumn(*table, parts.last());
    // The column is returned as its position in table->columns, taken from the pointer that
    // FindColumn gives.
    return {id, table, int(c - table->columns.data())};
}

}  // namespace

void AplicaArquivoDeclaracaoAnual(Database& db, Interaction& ui, const DeclaracaoAnualKey& key,
                                  const QString& path) {
    const FieldFile file = FieldFile::read(path, Resolve);
    auto atLine = [&](int line, const QString& why) {
        return Rejection(FileLineMessage(file.name(), line, why));
    };

    // The snapshot taken on opening goes, or stays out, with the file's values.
    Transaction tx(db);
    DeclaracaoAnual declaracao(db, ui);
    declaracao.abre(key);

    // The declaration's own row first: whether the company was inactive
    // decides whether its months take revenue, wherever the file says so.
    std::vector<const FieldFile::Row*> rows;
    for (const FieldFile::Row& row : file.rows())
        if (row.id == QLatin1String("DclAnual")) rows.push_back(&row);
    for (const FieldFile::Row& row : file.rows())
        if (row.id != QLatin1String("DclAnual")) rows.push_back(&row);

    for (const FieldFile::Row* row : rows) {
        const char* table = row->table->name;
        const bool mes = row->id != QLatin1String("DclAnual");
        Dataset& ds = mes ? declaracao.receitas() : declaracao.declaracao();
        try {
            if (mes) {
                // The id "InfEcoFin.3" gives month 3 from the text after its first dot. A month
                // the declaration lacks is refused at the row's first line.
                const int m = row->id.section(QLatin1Char('.'), 1).toInt();
                if (!ds.locate(QStringLiteral("iefMes"), m))
                    Rejeitar(QStringLiteral("a declaração não tem o mês %1").arg(m));
            } else {
                ds.setCurrent(0);
            }
            ds.edit();
        } catch (const Rejection& r) {
            throw atLine(row->firstLine, r.message());
        }
        for (const FieldFile::Field& f : row->fields) {
            const QString column = QLatin1String(row->table->columns[size_t(f.column)].name);
            const QString text = file.value(f);
            try {
                if (text.isEmpty()) Rejeitar(NaoInformado(ds.caption(column)));
                // CampoDigitavel cannot give nullptr here, because Resolve refused every key whose
                // column it did not find.
                CheckEntrySign(*CampoDigitavel(table, column), text);
                ds.setText(column, text);
            } catch (const Rejection& r) {
                throw atLine(f.line, r.message());
            }
        }
        try {
            ds.post();
        } catch (const ColumnRejection& r) {
            // When lineOf gives zero, the row's first line is named instead.
            const int line = FieldFile::lineOf(*row, r.column());
            throw atLine(line ? line : row->firstLine, r.message());
        } catch (const Rejection& r) {
            throw atLine(row->firstLine, r.message());
        }
    }
    // This is reached only when every row has posted; any throw above leaves before the commit.
    tx.commit();
}

}  // namespace vardo
