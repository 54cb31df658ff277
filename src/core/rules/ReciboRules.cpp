/*
 * Checks a received receipt row against the definition of table Recibo before any of it is stored.
 * ChaveChecada checks and reads only the key columns into a ChaveRecibo, ConfereDemais checks
 * every other column, and Checked refuses a missing key column, amount or authentication before
 * handing the value to CheckColumnValue. ConfereRecibo compares the key with the declaration sent
 * before it looks at the other columns. ConfereReciboDeArquivo returns the key instead.
 * DescreveChaveRecibo formats a key for the mismatch message.
 */
#include "ReciboRules.h"

#include "db/Dataset.h"
#include "db/TableDef.h"
#include "db/TextTable.h"
#include "model/Declaration.h"

#include <algorithm>
#include <stdexcept>

namespace vardo {

namespace {

const char* const kReciboDeOutraDeclaracao =
    "O recibo recebido não é o desta declaração e não foi importado.\r\n"
    "Declaração enviada: %1\r\n"
    "Recibo recebido: %2";
const char* const kCampoAusente = "O recibo não traz o campo %1.";

QString U(const char* text) {
    return QString::fromUtf8(text);
}

const TableDef& Recibo() {
    // The table is looked up only on the first call. If it is not defined, the pointer stays null
    // and every call throws.
    static const TableDef* table = FindTable(QStringLiteral("Recibo"));
    if (!table) throw std::logic_error("table Recibo is not defined");
    return *table;
}

bool IsKey(const TableDef& t, const ColumnDef& c) {
    // The key is held as column names, so the match is by name.
    return std::any_of(t.primaryKey.begin(), t.primaryKey.end(),
                       [&](const char* k) { return qstrcmp(k, c.name) == 0; });
}

// Besides the key, what makes a receipt one: what was declared and the
// authority's authentication.
bool Required(const TableDef& t, const ColumnDef& c) {
    if (IsKey(t, c)) return true;
    for (const char* name : {"rcbValRecBruta", "rcbValImp", "rcbAut"})
        if (qstrcmp(name, c.name) == 0) return true;
    return false;
}

// The value of the row for column `i`, checked against the column.
QVariant Checked(const TableDef& t, int i, const TextRecord& row) {
    const ColumnDef& c = t.columns[size_t(i)];
    const QVariant v = row.value(QLatin1String(c.name));
    // A value counts as missing when the row lacks it, when it is null, or when it is a string
    // that is blank after trimming: "  " is missing, "0" is not.
    const bool missing = !v.isValid() || v.isNull() ||
                         (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
    if (missing && Required(t, c))
        throw ColumnRejection(U(kCampoAusente).arg(ColumnCaption(QLatin1String(c.name))), i);
    // A missing value in a column that is not required still goes through CheckColumnValue.
    return CheckColumnValue(t, i, v);
}

}  // namespace

QString DescreveChaveRecibo(const ChaveRecibo& chave) {
    QString tipo;
    if (chave.tipo == TipoDeclaracao::Mensal)
        tipo = QStringLiteral("Mensal");
    else if (chave.tipo == TipoDeclaracao::Anual)
        tipo = QStringLiteral("Anual");
    else if (chave.tipo == TipoDeclaracao::Estimativa)
        tipo = QStringLiteral("Ped.Est.");
    else
        tipo = QStringLiteral("Tipo \"%1\"").arg(chave.tipo);
    // An annual declaration's competence is its base year.
    const qint64 mes = chave.compet % 100;
    // A month-style competence must have six digits or more and end in a valid month: 202407 shows
    // as "07/2024". An annual 2024, or a six-digit value ending in 13, shows as the plain number.
    const QString compet =
        chave.tipo != QLatin1String("A") && chave.compet > 99999 && mes >= 1 && mes <= 12
            ? QStringLiteral("%1/%2").arg(mes, 2, 10, QLatin1Char('0')).arg(chave.compet / 100)
            : QString::number(chave.compet);
    return QStringLiteral("%1 - Inscrição: %2 - Competência: %3 - Sequência: %4")
        .arg(tipo, QString::number(chave.inscMun), compet, QString::number(chave.seq));
}

namespace {

// The key of the row, each of its columns checked.
ChaveRecibo ChaveChecada(const TextRecord& row) {
    const TableDef& t = Recibo();
    const int columns = int(t.columns.size());
    ChaveRecibo recebida;
    for (int i = 0; i < columns; ++i) {
        const ColumnDef& c = t.columns[size_t(i)];
        if (!IsKey(t, c)) continue;
        // Key columns are checked in the table's column order, so the first bad one in that order
        // is the one reported.
        const QVariant v = Checked(t, i, row);
        const QLatin1String name(c.name);
        // Key columns with other names are checked but not copied into the key.
        if (name == QLatin1String("ctrInscMun"))
            recebida.inscMun = v.toLongLong();
        else if (name == QLatin1String("rcbTipo"))
            recebida.tipo = v.toString().trimmed();
        else if (name == QLatin1String("rcbCompet"))
            recebida.compet = v.toLongLong();
        else if (name == QLatin1String("rcbDclSeq"))
            recebida.seq = v.toLongLong();
    }
    return recebida;
}

void ConfereDemais(const TextRecord& row) {
    const TableDef& t = Recibo();
    const int columns = int(t.columns.size());
    for (int i = 0; i < columns; ++i)
        if (!IsKey(t, t.columns[size_t(i)])) Checked(t, i, row);
}

}  // namespace

void ConfereRecibo(const TextRecord& row, const ChaveRecibo& remessa) {
    // The key first: a receipt for another declaration is told as such,
    // whatever else is wrong with it.
    const ChaveRecibo recebida = ChaveChecada(row);
    // All four fields must match exactly. The type was trimmed when read, so padding makes no
    // difference, but letter case does.
    if (!(recebida == remessa))
        throw ReciboDeOutraDeclaracao(
            U(kReciboDeOutraDeclaracao)
                .arg(DescreveChaveRecibo(remessa), DescreveChaveRecibo(recebida)));
    // Reached only with a matching key, so a wrong value elsewhere is refused as a
    // ColumnRejection.
    ConfereDemais(row);
}

ChaveRecibo ConfereReciboDeArquivo(const TextRecord& row) {
    const ChaveRecibo chave = ChaveChecada(row);
    ConfereDemais(row);
    return chave;
}

}  // namespace vardo
