/*
 * Applies a file of typed field values to an existing estimate request inside one transaction.
 * FieldFile::read parses the file and calls Resolve on each key, which checks that the key names a
 * typeable column and turns it into a row id, a table and a column index. The main function opens
 * one dataset per table, with two over ValRegEst for table rows and footer rows. For each file row
 * it finds or appends the record, sets its fields as text and posts it so the attached rules run.
 * Each refusal is rethrown with the file name and the line it came from.
 */
#include "io/PedidoEstimativaFile.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "db/Schema.h"
#include "declaration/PedidoEstimativa.h"
#include "io/FieldFile.h"
#include "rules/InfRegEstRules.h"
#include "rules/ListaDeErros.h"
#include "rules/PedEstRules.h"
#include "rules/ValRegEstRules.h"

#include <QRegularExpression>

namespace vardo {

namespace {

// The columns a person types in each table of the request.
bool Digitavel(const QString& table, const QString& column) {
    static const QStringList pedEst = {QStringLiteral("pdeValRecEst")};
    static const QStringList infRegEst = {QStringLiteral("ireValor")};
    static const QStringList valRegEst = {QStringLiteral("vreDesc"), QStringLiteral("vreQuant"),
                                          QStringLiteral("vreValUnit"),
                                          QStringLiteral("vreValTot")};
    // Any table other than PedEst or InfRegEst uses the ValRegEst list; Resolve passes only its
    // three accepted table names here, and the column match ignores case.
    const QStringList& allowed = table == QLatin1String("PedEst")      ? pedEst
                                 : table == QLatin1String("InfRegEst") ? infRegEst
                                                                       : valRegEst;
    return allowed.contains(column, Qt::CaseInsensitive);
}

// "PedEst.col" gives id "PedEst"; "ValRegEst.012.vreQuant" gives id "ValRegEst.12", because the
// one-to-four-digit sequence is re-printed through toInt, so leading zeros never make a distinct
// row.
FieldFile::Target Resolve(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('.'));
    static const QRegularExpression seq(QStringLiteral("^[0-9]{1,4}$"));
    QString id;
    if (parts.size() == 2 && parts[0] == QLatin1String("PedEst"))
        id = parts[0];
    else if (parts.size() == 3 &&
             (parts[0] == QLatin1String("InfRegEst") || parts[0] == QLatin1String("ValRegEst")) &&
             seq.match(parts[1]).hasMatch())
        id = parts[0] + QLatin1Char('.') + QString::number(parts[1].toInt());
    if (id.isEmpty() || !Digitavel(parts[0], parts.last()))
        Rejeitar(QStringLiteral("campo desconhecido: %1").arg(key));
    const TableDef* table = FindTable(parts[0]);
    const ColumnDef* c = FindColumn(*table, parts.last());
    // The column index is the found column's offset within the table's column array.
    return {id, table, int(c - table->columns.data())};
}

}  // namespace

void AplicaArquivoPedidoEstimativa(Database& db, int inscMun, int tipoAtiv, const QString& path) {
    const FieldFile file = FieldFile::read(path, Resolve);
    auto atLine = [&](int line, const QString& why) {
        return Rejection(FileLineMessage(file.name(), line, why));
    };

    Transaction tx(db);
    Dataset pedEst(db, QStringLiteral("PedEst"));
    PedEstRules pedEstRules(inscMun, tipoAtiv);
    pedEstRules.attach(pedEst);
    Dataset infRegEst(db, QStringLiteral("InfRegEst"));
    InfRegEstRules infRules(inscMun, tipoAtiv);
    infRules.attach(infRegEst);
    Dataset tabela(db, QStringLiteral("ValRegEst"));
    ValRegEstRules tabelaRules(inscMun, tipoAtiv, TipoRegEst::Tabela);
    tabelaRules.attach(tabela);
    Dataset rodape(db, QStringLiteral("ValRegEst"));
    ValRegEstRules rodapeRules(inscMun, tipoAtiv, TipoRegEst::Rodape);
    rodapeRules.attach(rodape);
    for (Dataset* ds : {&pedEst, &infRegEst, &tabela, &rodape}) ds->open();

    for (const FieldFile::Row& row : file.rows()) {
        const QString table = QLatin1String(row.table->name);
        // The sequence is the part after the first dot; PedEst ids have none, so it reads as 0,
        // which that path never uses.
        const int seq = row.id.section(QLatin1Char('.'), 1).toInt();
        Dataset* ds = &pedEst;
        try {
            if (table == QLatin1String("InfRegEst")) {
                ds = &infRegEst;
                if (!ds->locate(QStringLiteral("ireSeq"), seq))
                    Rejeitar(QStringLiteral("o pedido não tem a linha %1").arg(seq));
            } else if (table == QLatin1String("ValRegEst")) {
                // A sequence is looked up among the table rows first, then among the footer rows.
                ds = tabela.locate(QStringLiteral("vreSeq"), seq) ? &tabela : &rodape;
                // A line the request lacks is a new table row, where the
                // activity lets rows be added; it takes the next number.
                if (ds == &rodape && !rodape.locate(QStringLiteral("vreSeq"), seq)) {
                    ds = &tabela;
                    ds->append();
                }
            } else if (!ds->locate(QStringLiteral("pdeTipoAtiv"), tipoAtiv)) {
                Rejeitar(QStringLiteral("pedido de estimativa inexistente"));
            }
        } catch (const Rejection& r) {
            throw atLine(row.firstLine, r.message());
        }
        for (const FieldFile::Field& f : row.fields) {
            const QString column = QLatin1String(row.table->columns[size_t(f.column)].name);
            const QString text = file.value(f);
            try {
                // An empty value is refused rather than clearing the column, and the message names
                // the column by its caption.
                if (text.isEmpty()) Rejeitar(NaoInformado(ds->caption(column)));
                ds->setText(column, text);
            } catch (const Rejection& r) {
                throw atLine(f.line, r.message());
            }
        }
        try {
            // Posting runs the attached rules. ColumnRejection is caught first so the offending
            // column's line can be named, falling back to the row's first line when lineOf returns
            // 0.
            ds->post();
        } catch (const ColumnRejection& r) {
            const int line = FieldFile::lineOf(row, r.column());
            throw atLine(line ? line : row.firstLine, r.message());
        } catch (const Rejection& r) {
            throw atLine(row.firstLine, r.message());
        }
    }
    // Any throw above leaves before this point, so a single bad row stores nothing.
    tx.commit();
}

}  // namespace vardo
