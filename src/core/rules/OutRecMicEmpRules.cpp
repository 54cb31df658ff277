/*
 * Rules of the micro-company other-revenue grid, whose rows each hold a month's revenues, the
 * month's UFM and their total in UFM. Only the open declaration's own row may be created, edited
 * or posted. Posting fills null amounts with 0, recomputes the total in UFM, copies the UFM to the
 * declaration while it is open or prepared, and reopens it through LancamentoRules.
 * EntraOutrasReceitas runs on entering: it creates the row if it is missing, takes the service
 * revenue from the non-cancelled services, and warns when the year's total in UFM passes the
 * configured limit.
 */
#include "rules/OutRecMicEmpRules.h"

#include "Interaction.h"
#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>

namespace vardo {

namespace {
const QString kUFM = QStringLiteral("micValUFM");
const QString kTotUFM = QStringLiteral("micRecTotUFM");

const QStringList& Valores() {
    // The five revenues plus the UFM and the total in UFM: the seven amounts zero-filled on a new
    // row and on posting, in the order matched by the seven zeros of the insert in
    // EntraOutrasReceitas.
    static const QStringList columns = ReceitasMicroEmpresa() + QStringList{kUFM, kTotUFM};
    return columns;
}

bool DaDeclaracao(const Dataset& ds, const BookkeepingKey& key) {
    // Compares competence and sequence only; the bookkeeping type and sub-declaration are not
    // checked.
    return ds.value(QStringLiteral("dcmCompet")).toInt() == key.compet &&
           ds.value(QStringLiteral("dcmSeq")).toInt() == key.seq;
}

void ExigeLinhaDaDeclaracao(const Dataset& ds, const BookkeepingKey& key) {
    if (!DaDeclaracao(ds, key))
        Rejeitar(
            QStringLiteral("Somente a receita da competência da declaração aberta pode ser "
                           "alterada."));
}
}  // namespace

const QStringList& ReceitasMicroEmpresa() {
    static const QStringList columns = {QStringLiteral("micRecServ"), QStringLiteral("micRecCom"),
                                        QStringLiteral("micRecInd"), QStringLiteral("micRecFin"),
                                        QStringLiteral("micOutRec")};
    return columns;
}

double TotalReceitas(const Dataset& ds, int row) {
    double total = 0;
    for (const QString& c : ReceitasMicroEmpresa())
        total += ds.valueAt(row, ds.column(c)).toDouble();
    return total;
}

double TotalEmUFM(double total, double valorUFM) {
    // A UFM of 0 or less gives 0 instead of a division by zero. Revenues of 1500 at a UFM of 3
    // give 500.
    return valorUFM > 0 ? ArredValor(total / valorUFM) : 0;
}

double UFMAcumulada(const Dataset& ds) {
    double sum = 0;
    // Sums every loaded row, whatever its month; null cells add 0.
    for (int r = 0; r < ds.rowCount(); ++r) sum += ds.valueAt(r, ds.column(kTotUFM)).toDouble();
    return sum;
}

QString CondicaoOutrasReceitas(const BookkeepingKey& key) {
    // Integer division drops the last two digits: for compet 123405, janeiro is 123401 and the
    // range ends at 123412.
    const int janeiro = key.compet / 100 * 100 + 1;
    return QStringLiteral("escTipoEsc = %1 and escNumSubDecl = %2 and dcmCompet between %3 and %4")
        .arg(key.tipoEsc)
        .arg(key.subDecl)
        .arg(janeiro)
        .arg(janeiro + 11);
}

void OutRecMicEmpRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setOrder({QStringLiteral("dcmCompet"), QStringLiteral("dcmSeq")});
    for (const QString& c : ReceitasMicroEmpresa())
        ds.setFieldHandler(c, {[](const QString& t) { return SetTextGlobal(t); }, {}});
    // The UFM keeps its four decimals, typed and shown.
    ds.setFieldHandler(kUFM, {[](const QString& t) { return UFMCUBSetText(t); },
                              [](const QVariant& v, bool) {
                                  return v.isNull() ? QString()
                                                    : FormatFloat(QStringLiteral("#,0.0000"),
                                                                  v.toDouble());
                              }});
    ds.setFieldHandler(QStringLiteral("dcmCompet"),
                       {{}, [](const QVariant& v, bool) { return CompetGetText(v); }});
}

void OutRecMicEmpRules::onNewRecord(Dataset& ds) {
    // Editability is checked before anything is filled in.
    ExigeEditavel(ds.db(), m_key);
    // The declaration has one row of its own; the grid offers no second.
    for (int r = 0; r < ds.rowCount(); ++r)
        if (r != ds.current() &&
            ds.valueAt(r, ds.column(QStringLiteral("dcmCompet"))).toInt() == m_key.compet &&
            ds.valueAt(r, ds.column(QStringLiteral("dcmSeq"))).toInt() == m_key.seq)
            throw Rejection(QString());
    ds.setValue(QStringLiteral("dcmCompet"), m_key.compet);
    ds.setValue(QStringLiteral("dcmSeq"), m_key.seq);
    ds.setValue(QStringLiteral("escTipoEsc"), m_key.tipoEsc);
    ds.setValue(QStringLiteral("escNumSubDecl"), m_key.subDecl);
    // Every amount starts at 0, so totals never read null.
    for (const QString& c : Valores()) ds.setValue(c, 0.0);
}

void OutRecMicEmpRules::beforeEdit(Dataset& ds) {
    // Rows of other months stay read-only.
    ExigeLinhaDaDeclaracao(ds, m_key);
}

void OutRecMicEmpRules::beforePost(Dataset& ds) {
    // Editability comes first, then the row must belong to the open declaration.
    LancamentoRules::beforePost(ds);
    ExigeLinhaDaDeclaracao(ds, m_key);
    for (const QString& c : Valores())
        if (ds.value(c).isNull()) ds.setValue(c, 0.0);
    // The total in UFM is always recomputed from the five revenues, so a typed value in it does
    // not last.
    ds.setValue(kTotUFM, TotalEmUFM(TotalReceitas(ds, ds.current()), ds.value(kUFM).toDouble()));
}

void OutRecMicEmpRules::afterPost(Dataset& ds) {
    // The month's UFM is the declaration's, while it is open or prepared.
    ds.db().exec(QStringLiteral("update DclMensal set dcmValUFM = ? where dcmSituacao in ('%1', "
                                "'%2') and ")
                         .arg(Situacao::Aberta, Situacao::Preparada) +
                     m_key.declaration().condition(),
                 {ds.value(kUFM)});
    LancamentoRules::afterPost(ds);
}

void EntraOutrasReceitas(Database& db, Interaction& ui, const BookkeepingKey& key, bool editable) {
    if (editable) {
        Transaction t(db);
        const QString own = key.condition();
        // Creates the declaration's row when it is missing; the seven zeros match the seven
        // columns of Valores() in order.
        if (db.count(QStringLiteral("select count(*) from OutRecMicEmp where ") + own) == 0)
            db.exec(QStringLiteral("insert into OutRecMicEmp (ctrInscMun, dcmCompet, dcmSeq, "
                                   "escTipoEsc, escNumSubDecl, %1) values (%2, %3, %4, %5, %6, "
                                   "0, 0, 0, 0, 0, 0, 0)")
                        .arg(Valores().join(QStringLiteral(", ")))
                        .arg(key.inscMun)
                        .arg(key.compet)
                        .arg(key.seq)
                        .arg(key.tipoEsc)
                        .arg(key.subDecl));
        // Service revenue is the sum of the non-cancelled services' values, or 0 when there are
        // none.
        const double servicos =
            db.scalar(QStringLiteral("select coalesce(sum(svpValServ), 0) from ServPrest where ") +
                      own + QStringLiteral(" and svpDocCanc = 'N'"))
                .toDouble();
        QStringList outrasReceitas;
        // mid(1) skips micRecServ, which the services sum replaces; the other four revenues are
        // summed with nulls as 0.
        for (const QString& c : ReceitasMicroEmpresa().mid(1))
            outrasReceitas << QStringLiteral("coalesce(%1, 0)").arg(c);
        QSqlQuery q = db.exec(QStringLiteral("select %1, coalesce(micValUFM, 0) from OutRecMicEmp "
                                             "where ")
                                  .arg(outrasReceitas.join(QStringLiteral(" + "))) +
                              own);
        double outras = 0, ufm = 0;
        // Without a row, both stay 0, so the total in UFM comes out 0.
        if (q.next()) outras = q.value(0).toDouble(), ufm = q.value(1).toDouble();
        db.exec(
            QStringLiteral("update OutRecMicEmp set micRecServ = ?, micRecTotUFM = ? where ") + own,
            {servicos, TotalEmUFM(servicos + outras, ufm)});
        t.commit();
    }
    // The year's total in UFM across every sequence of this type and sub-declaration of the
    // taxpayer, read even when the screen may not change.
    const double acumulada =
        db.scalar(QStringLiteral("select coalesce(sum(micRecTotUFM), 0) from OutRecMicEmp where "
                                 "ctrInscMun = %1 and ")
                      .arg(key.inscMun) +
                  CondicaoOutrasReceitas(key))
            .toDouble();
    // When Config has no limit, max gives null and no warning is shown; the warning needs a total
    // strictly above the limit.
    const QVariant limite = db.scalar(QStringLiteral("select max(cfgLimIsenME) from Config"));
    if (!limite.isNull() && acumulada > limite.toDouble())
        ui.warn(QStringLiteral("Atenção! Limite de UFM ultrapassado."));
}

}  // namespace vardo
