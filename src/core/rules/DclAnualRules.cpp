/*
 * Holds the rules of the annual declaration. DclAnualRules sets text handlers that parse the
 * exercise year, the period dates, the money amounts and the counts as they are typed. It repeats
 * the year and period checks in beforePost. InfEcoFinRules guards the twelve monthly revenue rows:
 * it refuses inserts and deletes, and allows an edit only when the parent DclAnual row is open and
 * dcaEmpInativa is not "V". Column-specific refusals go through Recusa, which throws a
 * ColumnRejection carrying the offending column.
 */
#include "rules/DclAnualRules.h"

#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>

namespace vardo {

const char* const kAnoIncorreto = "O ano informado esta incorreto.";
const char* const kDataNaoValida = "A data digitado não é uma data válida.";
const char* const kPeriodoInvertido = "A data final é inferior à data inicial.";
const char* const kPeriodoForaDoAno = "Os limites do periodo devem estar dentro do ano base.";

namespace {

const QString kPerIni = QStringLiteral("dcaPerIni");
const QString kPerFin = QStringLiteral("dcaPerFin");

// Unlike Rejeitar, the exception carries the dataset's column, so the refusal is tied to one
// field.
[[noreturn]] void Recusa(const Dataset& ds, const char* message, const QString& column) {
    throw ColumnRejection(QString::fromUtf8(message), ds.column(column));
}

// A date of the declared period as typed: empty clears it (closing asks for
// it), anything else must be a date.
QVariant DataDoPeriodo(const QString& text) {
    QVariant v;
    try {
        v = DataSetText(text);
    } catch (const Rejection&) {
        // Any Rejection from DataSetText is replaced, so every malformed date gives this one
        // message.
        Rejeitar(QString::fromUtf8(kDataNaoValida));
    }
    return v;
}

// The period's two dates as they would stand with `valor` in `column`.
void ConferePeriodo(const Dataset& ds, const QString& column, const QDate& valor) {
    // An invalid (empty) date passes both the order and the year checks.
    if (!valor.isValid()) return;
    const bool inicio = column == kPerIni;
    const QDate outra = ds.value(inicio ? kPerFin : kPerIni).toDate();
    // When the other date is empty the order cannot be checked, but the year still is.
    if (outra.isValid() && (inicio ? valor > outra : valor < outra))
        Recusa(ds, kPeriodoInvertido, column);
    // With base year 2023, a start of 2024-01-02 is refused even though it lies before the end.
    if (valor.year() != ds.value(QStringLiteral("dcaAnoBase")).toInt())
        Recusa(ds, kPeriodoForaDoAno, column);
}

}  // namespace

int AnoDeclaracaoAnual(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    // The pattern allows at most nine digits, so toInt cannot overflow. " 2003 " passes after
    // trimming, "2002" is refused, and "-2005" fails the pattern.
    if (!digits.match(t).hasMatch() || t.toInt() <= 2002)
        Rejeitar(QString::fromUtf8(kAnoIncorreto));
    return t.toInt();
}

bool DeclaracaoAnualEditavel(const QString& situacao) {
    // Trimmed so that trailing blanks do not keep an open declaration from matching.
    return situacao.trimmed() == Situacao::Aberta;
}

void DclAnualRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFieldHandler(QStringLiteral("dcaExerc"),
                       {[](const QString& t) -> QVariant { return AnoDeclaracaoAnual(t); }, {}});
    for (const QString& c : {kPerIni, kPerFin})
        ds.setFieldHandler(c, {[&ds, c](const QString& t) {
                                   const QVariant v = DataDoPeriodo(t);
                                   // The check uses the value being typed, because the column
                                   // still holds its previous value at this point.
                                   ConferePeriodo(ds, c, v.toDate());
                                   return v;
                               },
                               {}});
    for (const char* c : {"dcaValDespGerAdm", "dcaValDespPess", "dcaValAtivoPerm", "dcaValCapSoc",
                          "dcaValFatGlobPais"})
        ds.setFieldHandler(QLatin1String(c),
                           {[](const QString& t) { return SetTextGlobal(t); }, {}});
    for (const char* c : {"dcaNumEmpIni", "dcaNumEmpFin", "dcaNumUnidQLM", "dcaNumUnidIntRGS",
                          "dcaNumUnidPais", "dcaNumEmpPais"})
        ds.setFieldHandler(QLatin1String(c),
                           {[](const QString& t) { return InteiroSetText(t); }, {}});
}

void DclAnualRules::beforeEdit(Dataset& ds) {
    if (!DeclaracaoAnualEditavel(ds.value(QStringLiteral("dcaSituacao")).toString()))
        Rejeitar(QStringLiteral("Somente uma declaração anual aberta pode ser alterada."));
}

// What each field checks as it is typed holds for the row as it is stored,
// whatever order its values came in (a file).
void DclAnualRules::beforePost(Dataset& ds) {
    // A null exercise is refused like a year at or below 2002, and the refusal is attached to
    // dcaExerc.
    const QVariant exerc = ds.value(QStringLiteral("dcaExerc"));
    if (exerc.isNull() || exerc.toInt() <= 2002)
        Recusa(ds, kAnoIncorreto, QStringLiteral("dcaExerc"));
    // The start is checked first, so an inverted period is reported on dcaPerIni.
    for (const QString& c : {kPerIni, kPerFin}) ConferePeriodo(ds, c, ds.value(c).toDate());
}

const QStringList& ReceitasAnuais() {
    static const QStringList columns = {QStringLiteral("iefValServ"), QStringLiteral("iefValCom"),
                                        QStringLiteral("iefValInd"), QStringLiteral("iefValFin"),
                                        QStringLiteral("iefValOut")};
    return columns;
}

void InfEcoFinRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setOrder({QStringLiteral("iefMes")});
    for (const QString& c : ReceitasAnuais())
        ds.setFieldHandler(c, {[](const QString& t) { return SetTextGlobal(t); }, {}});
}

void InfEcoFinRules::onNewRecord(Dataset&) {
    Rejeitar(
        QStringLiteral("A declaração anual tem os doze meses do ano base; nenhum é incluído."));
}

void InfEcoFinRules::beforeEdit(Dataset& ds) {
    // The parent's state is read afresh on every edit, so a declaration closed since the page
    // opened is refused.
    QSqlQuery q = ds.db().exec(
        QStringLiteral("select dcaSituacao, dcaEmpInativa from DclAnual where ctrInscMun = %1 and "
                       "dcaAnoBase = %2 and dcaSeq = %3")
            .arg(m_key.inscMun)
            .arg(m_key.compet)
            .arg(m_key.seq));
    // A missing parent row is refused just like a closed one. q.next() must succeed before the
    // value reads below.
    if (!q.next() || !DeclaracaoAnualEditavel(q.value(0).toString()))
        Rejeitar(QStringLiteral("Somente uma declaração anual aberta pode ser alterada."));
    // This is checked even on an open declaration: a "V" here blocks every month's revenue edit.
    if (q.value(1).toString().trimmed() == QLatin1String("V"))
        Rejeitar(
            QStringLiteral("A empresa esteve inativa durante todo o período: as receitas não "
                           "são informadas."));
}

void InfEcoFinRules::beforeDelete(Dataset&) {
    Rejeitar(QStringLiteral("Os meses da declaração anual não são excluídos."));
}

}  // namespace vardo
