/*
 * Installs the text handlers of the "Outras Deduções" fields on the bookkeeping's dataset. The
 * cooperative act is read by SetTextGlobal, and the two beauty-salon deductions by LeDeducaoSalao,
 * which refuses a text that is no number with a message tied to the column's position in table
 * Escrit. All three fields show through TextoDeducao, which trims a four-decimal rendering down to
 * at least two decimals and swaps the point for a comma.
 */
#include "rules/OutrasDeducRules.h"

#include "db/Schema.h"
#include "rules/FieldHandlers.h"

#include <cmath>

namespace vardo {

QVariant LeDeducaoSalao(const QString& text, const char* column) {
    // LerNumero gives no value for any text it cannot read, so an empty text is refused here as
    // well.
    const std::optional<double> v = LerNumero(text);
    if (!v) {
        const TableDef* escrit = FindTable(QStringLiteral("Escrit"));
        // The column's index is the distance from the start of Escrit's column array, and
        // ColumnRejection takes it so that the refusal points at that field.
        const ColumnDef* c = FindColumn(*escrit, QLatin1String(column));
        // Only "escDedMateriais" gets the materials message; any other column name gets the
        // professionals one.
        throw ColumnRejection(
            qstrcmp(column, "escDedMateriais") == 0
                ? QStringLiteral("O valor total deduzido em materiais não é um valor numérico "
                                 "válido.")
                : QStringLiteral("O valor do repasse para profissionais não é um valor numérico "
                                 "válido."),
            int(c - escrit->columns.data()));
    }
    // Rounded to four decimals: 1,23456 becomes 12345,6, then 12346, then 1,2346.
    return std::round(*v * 10000) / 10000;
}

namespace {
// The fields take digits and the comma only: a value shows without
// thousands dots, with the decimals it has (two at least).
QString TextoDeducao(const QVariant& v, bool) {
    if (v.isNull()) return {};
    QString text = QString::number(v.toDouble(), 'f', 4);
    // Trailing zeros go while the point lies more than two places from the end: 12.5 prints as
    // "12.5000", then "12.500", then "12.50", and stops there.
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}
}  // namespace

void OutrasDeducRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFieldHandler(QStringLiteral("escAtoCooper"),
                       {[](const QString& t) { return SetTextGlobal(t); }, TextoDeducao});
    // The lambdas capture the column name as a pointer to a string literal, which lives as long as
    // the program.
    for (const char* c : {"escDedMateriais", "escDedProfissionais"})
        ds.setFieldHandler(QLatin1String(c),
                           {[c](const QString& t) { return LeDeducaoSalao(t, c); }, TextoDeducao});
}

}  // namespace vardo
