/*
 * Computes one bookkeeping's tax figures and writes them to its Escrit row, and supplies the
 * helpers for real-estate development works. CalculaEscrituracao opens a transaction and picks a
 * routine by tipoEsc. That routine fills an Escrituracao through a Reader, whose queries all carry
 * the bookkeeping's key condition. Negative results are then clamped and the row is written by
 * Write. Most routines end the same way: retentions from ServTom (TSums), the requested
 * compensation from CompImp (CSum), the declarant's balance and StandardClose. Development and
 * CalculaUnidadeAlienada both use ReadWork, Costs and BaseIncorporacao.
 */
#include "CalculaEscrituracao.h"

#include "calc/Compensacao.h"

#include "db/Database.h"
#include "db/ListCache.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/ListaDeErros.h"
#include "rules/UnidAlienRules.h"
#include "rules/Validacoes.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vardo {

double FixedPoint4(double value) {
    if (!std::isfinite(value)) return 0;
    return std::round(value * 10000.0) / 10000.0 + 0.0;
}

double AliquotaDoTipo(Database& db, int tipoEsc, int compet) {
    return RateInForce(db, tipoEsc, compet);
}

namespace {

// Makes a NULL column count as 0 inside sums and arithmetic.
QString Z(const char* column) {
    return QStringLiteral("coalesce(%1, 0)").arg(QLatin1String(column));
}

// Reads what one bookkeeping's calculation needs; every sum over no rows is 0.
class Reader {
public:
    // Holds references to both the database and the key, so neither may be destroyed while the
    // Reader is in use.
    Reader(Database& db, const BookkeepingKey& k) : m_db(db), m_k(k) {}

    QString key(const BookkeepingKey& k) const { return k.condition(); }

    // Several sums over the bookkeeping's rows of one table in one pass.
    std::vector<double> sums(const QString& table, const QStringList& exprs,
                             const QString& extra = {}) {
        // Each expression becomes one summed column, in the order given. extra is appended after
        // the key condition, so it must begin with " and". With no result row every entry stays 0.
        QStringList cols;
        for (const auto& e : exprs) cols << QStringLiteral("coalesce(sum(%1), 0)").arg(e);
        QSqlQuery q = m_db.exec(QStringLiteral("select %1 from %2 where %3")
                                    .arg(cols.join(QStringLiteral(", ")), table, key(m_k)) +
                                extra);
        std::vector<double> out(size_t(exprs.size()), 0.0);
        if (q.next())
            for (int i = 0; i < exprs.size(); ++i) out[size_t(i)] = q.value(i).toDouble();
        return out;
    }
    double sum(const QString& table, const QString& expr, const QString& extra = {}) {
        return sums(table, {expr}, extra)[0];
    }

    QSqlQuery row(const QString& table, const QStringList& columns) {
        QSqlQuery q = m_db.exec(QStringLiteral("select %1 from %2 where %3")
                                    .arg(columns.join(QStringLiteral(", ")), table, key(m_k)));
        // Advances to the first row only. Callers use isValid() to tell a missing row from a
        // present one.
        q.next();
        return q;
    }
    QVariant escrit(const char* column) {
        return m_db.scalar(
            QStringLiteral("select %1 from Escrit where %2").arg(QLatin1String(column), key(m_k)));
    }
    QVariant declaration(const char* column) {
        return m_db.scalar(
            QStringLiteral("select %1 from DclMensal where ctrInscMun = %2 and dcmCompet = %3 "
                           "and dcmSeq = %4")
                .arg(QLatin1String(column))
                .arg(m_k.inscMun)
                .arg(m_k.compet)
                .arg(m_k.seq));
    }
    // The balance is read from the declarant's registration, so every bookkeeping of that
    // declarant sees the same value.
    double declarantBalance() {
        return m_db
            .scalar(QStringLiteral("select ctrSaldoComp from CadContrib where ctrInscMun = %1")
                        .arg(m_k.inscMun))
            .toDouble();
    }
    double config(const char* column) {
        return m_db.scalar(QStringLiteral("select %1 from Config").arg(QLatin1String(column)))
            .toDouble();
    }

private:
    Database& m_db;
    const BookkeepingKey& m_k;
};

// Cancelled service documents are left out of every ServPrest sum that appends this.
const QString kNotCancelled = QStringLiteral(" and svpDocCanc = 'N'");

// Fills the three retentions on services taken: responsible party, substitution and CPOM, taken in
// that order from the result.
void TSums(Reader& r, Escrituracao& e) {
    const auto t =
        r.sums(QStringLiteral("ServTom"), {Z("svtValRS"), Z("svtValST"), Z("svtValCPOM")});
    e.ImpRetRespSol = t[0];
    e.ImpRetSubst = t[1];
    e.ImpRetCPOM = t[2];
}

void CSum(Reader& r, Escrituracao& e) {
    e.ImpAComp = r.sum(QStringLiteral("CompImp"), Z("cmpImpComp"));
}

// Gross revenue and substitution of the services provided not cancelled.
void PSums(Reader& r, Escrituracao& e) {
    const auto p =
        r.sums(QStringLiteral("ServPrest"), {Z("svpValServ"), Z("svpSTValor")}, kNotCancelled);
    e.RecBruta = p[0];
    e.ImpST = p[1];
}

void StandardClose(Escrituracao& e) {
    // Own tax 100, substitution 30 and retentions of 10 give 70 to collect and a total of 80. If
    // substitution exceeds the own tax, the amount to collect is 0.
    e.SubTotARec = std::max(0.0, e.ImpRespProp - e.ImpST);
    e.TotRec = e.SubTotARec + e.ImpRetSubst + e.ImpRetRespSol + e.ImpRetCPOM;
}

// The common end of the types whose revenue is not read from the services
// provided: the substitution retained on them, the retentions, the requested
// compensation, the declarant's balance and the standard close.
void CloseWithSubstitution(Reader& r, Escrituracao& e) {
    e.ImpST = r.sum(QStringLiteral("ServPrest"), Z("svpSTValor"), kNotCancelled);
    TSums(r, e);
    CSum(r, e);
    e.SaldoTranf = r.declarantBalance();
    StandardClose(e);
}

// A. Revenue types.
void Revenue(Reader& r, Escrituracao& e) {
    // The tax already charged on airfares and stays is taken back row by row. A row with tax 50,
    // travel 300 and rate 5 adds 50 − 15 = 35 to the own tax.
    const QString travel = QStringLiteral("(%1 + %2)").arg(Z("svpPassAer"), Z("svpDiarias"));
    const auto p =
        r.sums(QStringLiteral("ServPrest"),
               {Z("svpValServ"),
                QStringLiteral("%1 - %2 * %3 / 100").arg(Z("svpImpValor"), travel, Z("svpImpAliq")),
                Z("svpSTValor"), travel,
                QStringLiteral("case when svpTipoReg = '%1' then %2 else 0 end")
                    .arg(TipoRegPrest::ForaMunicipio, Z("svpValServ"))},
               kNotCancelled);
    e.RecBruta = p[0];
    e.ImpRespProp = p[1];
    e.ImpST = p[2];
    e.DedLeg = p[3];
    e.RecForaQLM = p[4];
    TSums(r, e);
    // RecForaQLM is the revenue of the rows registered as ForaMunicipio. It leaves the base
    // together with the travel deductions.
    e.BaseCalc = e.RecBruta - e.RecForaQLM - e.DedLeg;
    CSum(r, e);
    StandardClose(e);
}

// B. Publicity: the tax on the deductible services taken is deducted.
void Publicity(Reader& r, Escrituracao& e, double rate) {
    const auto p = r.sums(QStringLiteral("ServPrest"),
                          {Z("svpValServ"), Z("svpSTValor"), Z("svpImpValor"),
                           QStringLiteral("case when svpTipoReg = '%1' then %2 else 0 end")
                               .arg(TipoRegPrest::ForaMunicipio, Z("svpValServ"))},
                          kNotCancelled);
    e.RecBruta = p[0];
    e.ImpST = p[1];
    const double impValor = p[2];
    e.RecForaQLM = p[3];
    // Here the deduction is the total of the deductible services taken, not anything in the
    // services provided.
    e.DedLeg = r.sum(QStringLiteral("ServTom"), Z("svtValTot"),
                     QStringLiteral(" and svtTipoReg = '%1'").arg(TipoRegTom::Dedutivel));
    TSums(r, e);
    e.BaseCalc = e.RecBruta - e.RecForaQLM - e.DedLeg;
    // Only the tax on the deductions is taken off the tax already charged. Charged 500, deductions
    // 2000 and rate 5 give 500 − 100 = 400. A non-positive base or rate gives 0.
    e.ImpRespProp = e.BaseCalc > 0 && rate > 0 ? impValor - ArredValor(e.DedLeg * rate / 100) : 0;
    CSum(r, e);
    e.SaldoTranf = r.declarantBalance();
    e.SubTotARec = std::max(0.0, e.ImpRespProp - e.ImpST);
    // The responsible-party retention is truncated to cents (12.349 becomes 12.34) before it
    // enters the total.
    e.ImpRetRespSol = std::trunc(e.ImpRetRespSol * 100) / 100;
    e.TotRec = e.SubTotARec + e.ImpRetSubst + e.ImpRetRespSol + e.ImpRetCPOM;
}

// C. Travel agencies: airfares and hotel stays are deducted.
void Travel(Reader& r, Escrituracao& e, double rate) {
    const auto p =
        r.sums(QStringLiteral("ServPrest"),
               {Z("svpValServ"), QStringLiteral("%1 + %2").arg(Z("svpPassAer"), Z("svpDiarias")),
                Z("svpSTValor")},
               kNotCancelled);
    e.RecBruta = p[0];
    e.DedLeg = p[1];
    e.ImpST = p[2];
    TSums(r, e);
    // The travel deductions come straight from the services provided, and this type makes no
    // ForaMunicipio split.
    e.BaseCalc = e.RecBruta - e.DedLeg;
    e.ImpRespProp = e.BaseCalc > 0 && rate > 0 ? ArredValor(e.BaseCalc * rate / 100) : 0;
    CSum(r, e);
    e.SaldoTranf = r.declarantBalance();
    StandardClose(e);
}

// D. Cleaning and security: personnel costs above half the revenue reduce the base.
void CleaningSecurity(Reader& r, Escrituracao& e) {
    e.GastosPes =
        r.sum(QStringLiteral("HigSeg"),
              QStringList{Z("gcpTotFolha"), Z("gcpDecTerc"), Z("gcpFerias"), Z("gcpValeTransp"),
                          Z("gcpValeRef"), Z("gcpRescCTrab"), Z("gcpEncPrevSoc"), Z("gcpEncFGTS")}
                  .join(QStringLiteral(" + ")));
    PSums(r, e);
    e.GastosRecBruta =
        e.GastosPes != 0 && e.RecBruta != 0 ? ArredValor(e.GastosPes / e.RecBruta * 100) : 0;
    // Personnel cost as a share of revenue picks the deduction: up to 50 none, up to 70 it is 40 %
    // of revenue, above 70 it is half. Costs 6000 on revenue 10000 give 60, a deduction of 4000,
    // and a base of 6000 taxed at 300.
    if (e.GastosRecBruta <= 50)
        e.DedLeg = 0;
    else if (e.GastosRecBruta <= 70)
        e.DedLeg = e.RecBruta * 0.4;
    else
        e.DedLeg = e.RecBruta * 0.5;
    e.BaseCalc = e.RecBruta - e.DedLeg;
    e.ImpRespProp = e.BaseCalc * 0.05;
    TSums(r, e);
    CSum(r, e);
    e.SaldoTranf = r.declarantBalance();
    StandardClose(e);
}

// E. A fixed number of UFM per professional or per vehicle.
void FixedAmount(Reader& r, Escrituracao& e, bool vehicles) {
    // The configured UFM per unit is truncated to a whole number before use.
    const double perUnit = std::trunc(r.config(vehicles ? "cfgUFMPorVeic" : "cfgUFMPorProf"));
    e.QtdUFM = perUnit;
    const double ufm = r.declaration("dcmValUFM").toDouble();
    // Each row with a non-null prefix or name counts as one unit.
    const double count =
        vehicles ? r.sum(QStringLiteral("Veiculo"), QStringLiteral("case when vclPrefixo is "
                                                                   "null then 0 else 1 end"))
                 : r.sum(QStringLiteral("IdProf"),
                         QStringLiteral("case when prfNome is null then 0 else 1 end"));
    e.NumVeicProf = count;
    // A bookkeeping marked 'V' in escSemMovimento owes nothing, yet its count and UFM figures are
    // still stored.
    const double factor =
        r.escrit("escSemMovimento").toString().trimmed() == QLatin1String("V") ? 0 : 1;
    // 2 UFM per professional, a UFM value of 3.5 and 4 professionals give 28. Only the vehicle
    // product goes through ArredValor.
    const double product = perUnit * ufm * count * factor;
    e.ImpRespProp = vehicles ? ArredValor(product) : product;
    CloseWithSubstitution(r, e);
}

// F. Banks: the growth of each revenue account is taxed at the account's rate.
void Bank(Reader& r, Database& db, const BookkeepingKey& k, Escrituracao& e) {
    // Accounts are read row by row, not summed in SQL, because each carries its own rate.
    QSqlQuery q = db.exec(QStringLiteral("select %1, %2, %3 from MovCtaServ where ")
                              .arg(Z("mcsSldMesAtual"), Z("mcsSldMesAnt"), Z("mcsAliq")) +
                          r.key(k));
    while (q.next()) {
        // Growth can be negative and then lowers both tax and base. Balances of 6000 and 5000 at
        // rate 5 add 1000 to the base and 50 to the tax.
        const double growth = q.value(0).toDouble() - q.value(1).toDouble();
        e.ImpRespProp += ArredValor(FixedPoint4(growth * q.value(2).toDouble() / 100));
        e.BaseCalc += growth;
    }
    e.RecBruta = e.BaseCalc;
    CloseWithSubstitution(r, e);
}

// G. Fiscal-coupon machines: each totalizer's net sales at its own rate.
void Coupon(Reader& r, Database& db, const BookkeepingKey& k, Escrituracao& e) {
    QStringList exprs;
    // Ten totalizers give twenty columns. Column 2i holds the net sales of totalizer i+1, and
    // column 2i+1 holds its tax at the machine's rate for that totalizer.
    for (int i = 1; i <= 10; ++i) {
        const QString net = QStringLiteral(
                                "(coalesce(d.mqdValCtd%1, 0) - (coalesce(d.mqdDesc%1, 0) + "
                                "coalesce(d.mqdCanc%1, 0)))")
                                .arg(i);
        exprs << QStringLiteral("coalesce(sum(%1), 0)").arg(net)
              << QStringLiteral("coalesce(sum(%1 * coalesce(m.maqAliqCtd%2, 0) / 100), 0)")
                     .arg(net)
                     .arg(i);
    }
    // The key is written with the d alias because Equip also has ctrInscMun, so the unqualified
    // key condition cannot be used in this join.
    QSqlQuery q = db.exec(
        QStringLiteral("select %1 from EquipDia d join Equip m on m.maqNum = d.maqNum and "
                       "m.ctrInscMun = d.ctrInscMun where d.ctrInscMun = %2 and d.dcmCompet = %3 "
                       "and d.dcmSeq = %4 and d.escTipoEsc = %5 and d.escNumSubDecl = %6")
            .arg(exprs.join(QStringLiteral(", ")))
            .arg(k.inscMun)
            .arg(k.compet)
            .arg(k.seq)
            .arg(k.tipoEsc)
            .arg(k.subDecl));
    if (q.next())
        for (int i = 0; i < 10; ++i) {
            e.BaseCalc += q.value(2 * i).toDouble();
            e.ImpRespProp += q.value(2 * i + 1).toDouble();
        }
    e.RecBruta = e.BaseCalc;
    CloseWithSubstitution(r, e);
}

// H. Micro-enterprise: taxed only from the month it lost the status.
void MicroEnterprise(Reader& r, Escrituracao& e) {
    const double aliq = r.declaration("dcmAliqME").toDouble();
    const bool ended = r.declaration("dcmDesenqME").toString().trimmed() == QLatin1String("V");
    const double recTrib = r.declaration("dcmRecTribME").toDouble();
    // Until dcmDesenqME is 'V' the tax is 0, although the taxable revenue still becomes the base.
    e.ImpRespProp = ended ? ArredValor(recTrib * aliq / 100) : 0;
    e.BaseCalc = recTrib;
    TSums(r, e);
    CSum(r, e);
    e.SaldoTranf = r.declarantBalance();
    // This result is not floored here; CalculaEscrituracao sets a negative one to 0 before
    // writing.
    e.SubTotARec = e.ImpRespProp - e.ImpST;
    e.TotRec = e.SubTotARec + e.ImpRetSubst + e.ImpRetRespSol + e.ImpRetCPOM;
}

// H. Estimate regime: the estimated revenue at the estimate rate.
void Estimate(Reader& r, Escrituracao& e) {
    const double recEst = r.escrit("escValRecEst").toDouble();
    const double aliqEst = r.escrit("escAliqEst").toDouble();
    // Rounding comes before the division by 100: revenue 1000 at rate 2.5 gives ArredValor(2500) /
    // 100.
    e.ImpRespProp = ArredValor(recEst * aliqEst) / 100;
    e.RecBruta = recEst;
    TSums(r, e);
    // The own tax enters the total whole; substitution is neither read nor subtracted for this
    // type.
    e.TotRec = e.ImpRespProp + e.ImpRetSubst + e.ImpRetRespSol + e.ImpRetCPOM;
}

// J. Health plans: a minimum of 2 % of the base before deductions.
void HealthPlan(Reader& r, Escrituracao& e, double rate) {
    const auto p = r.sums(QStringLiteral("ServPrest"),
                          {Z("svpValServ"), Z("svpSTValor"),
                           QStringLiteral("case when svpTipoReg = '%1' then %2 else 0 end")
                               .arg(TipoRegPrest::ForaMunicipio, Z("svpValServ"))},
                          kNotCancelled);
    e.RecBruta = p[0];
    e.ImpST = p[1];
    const double foraQLM = p[2];
    const double atoCooper = r.escrit("escAtoCooper").toDouble();
    if (atoCooper > e.RecBruta)
        Rejeitar(
            QStringLiteral("O valor do ato cooperativo principal não pode ser maior do que a soma "
                           "dos valores dos serviços prestados."));
    // The minimum applies to the base before the presented deductions. Revenue 10000, 1000 outside
    // and a cooperative act of 2000 give 7000 and a minimum of 140.
    const double b0 = e.RecBruta - foraQLM - atoCooper;
    const double minimum = b0 * 0.02;
    const double dedApres =
        r.sum(QStringLiteral("ServTom"), Z("svtValTot"),
              QStringLiteral(" and svtTipoReg = '%1'").arg(TipoRegTom::Dedutivel));
    // Capping the deductions at that base keeps the base from going below zero. Continuing the
    // example, deductions of 3000 leave 4000, and at rate 3 the tax of 120 is raised to 140.
    const double d = std::min(dedApres, b0);
    e.BaseCalc = b0 - d;
    e.DedLeg = atoCooper + d;
    e.ImpRespProp = rate * e.BaseCalc / 100;
    if (e.ImpRespProp < minimum) e.ImpRespProp = minimum;
    TSums(r, e);
    StandardClose(e);
}

// J. Beauty salons: a minimum of 2 % of the gross revenue.
void BeautySalon(Reader& r, Escrituracao& e, double rate) {
    PSums(r, e);
    e.DedLeg = r.escrit("escDedMateriais").toDouble() + r.escrit("escDedProfissionais").toDouble();
    if (e.DedLeg > e.RecBruta)
        Rejeitar(QStringLiteral(
            "O valor total de deduções (materiais + repasse para profissionais ) não "
            "pode ser maior do que a soma dos valores dos serviços prestados."));
    e.BaseCalc = e.RecBruta - e.DedLeg;
    e.ImpRespProp = rate * e.BaseCalc / 100;
    // For example, revenue 1000, deductions 800 and rate 5 give a tax of 10, which rises to the
    // minimum of 20.
    if (e.ImpRespProp < e.RecBruta * 0.02) e.ImpRespProp = e.RecBruta * 0.02;
    TSums(r, e);
    StandardClose(e);
}

// K. Electronic invoices: the figures come from the authority's NFS-e totals.
void Nfse(Reader& r, Database& db, const BookkeepingKey& k, Escrituracao& e) {
    // NFS-e totals are looked up with sub-declaration 0, whatever this bookkeeping's own
    // sub-declaration is.
    BookkeepingKey nk = k;
    nk.subDecl = 0;
    const QString where = r.key(nk);
    QSqlQuery n =
        db.exec(QStringLiteral("select %1, %2, %3, nfsPagoSIAF, %4, %5, %6, %7, %8, %9 from NFSE "
                               "where ")
                    .arg(Z("nfsIssRespPropria"), Z("nfsIssRetidoTerc"), Z("nfsValorGuia"),
                         Z("nfsIssRecolher"), Z("nfsValServPrest"), Z("nfsIssRetido"),
                         Z("nfsDeducoes"), Z("nfsDescIncond"), Z("nfsValTributMun")) +
                where);
    // Without an NFSE row the figures stay as they are, and the caller still clamps and writes
    // them.
    if (!n.next()) return;
    const double respPropria = n.value(0).toDouble();
    const double retidoTerc = n.value(1).toDouble();
    const double storedGuia = n.value(2).toDouble();
    const bool pagoSiaf = n.value(3).toString().trimmed() == QLatin1String("V");
    const double storedRecolher = n.value(4).toDouble();
    // Checks whether the same declaration also has a bookkeeping of type AdmMun.
    const bool hasAdmPub =
        db.scalar(QStringLiteral(
                      "select count(*) from Escrit where ctrInscMun = %1 and dcmCompet = %2 and "
                      "dcmSeq = %3 and escTipoEsc = %4")
                      .arg(k.inscMun)
                      .arg(k.compet)
                      .arg(k.seq)
                      .arg(TipoEsc::AdmMun))
            .toInt() > 0;

    // The tax retained by third parties is added only when there is no AdmMun bookkeeping and the
    // SIAF flag is not 'V'.
    const double issRecolher = !hasAdmPub && !pagoSiaf ? respPropria + retidoTerc : respPropria;
    double valorGuia;
    // If the stored voucher equals the stored amount to collect, the voucher follows the new
    // amount. Otherwise the stored voucher is kept when it exceeds the retained tax, when SIAF was
    // paid or when there is an AdmMun bookkeeping. In any other case the voucher becomes the
    // retained tax.
    if (storedGuia == storedRecolher)
        valorGuia = issRecolher;
    else if (storedGuia > retidoTerc || pagoSiaf || hasAdmPub)
        valorGuia = storedGuia;
    else
        valorGuia = retidoTerc;
    // The NFSE row is updated inside the caller's transaction, so a later failure undoes it
    // together with the Escrit write.
    db.exec(QStringLiteral("update NFSE set nfsIssRecolher = ?, nfsValorGuia = ? where ") + where,
            {issRecolher, valorGuia});

    e.RecBruta = n.value(5).toDouble();
    e.ImpST = n.value(6).toDouble();
    e.ImpRespProp = e.ImpST + respPropria;
    e.DedLeg = n.value(7).toDouble() + n.value(8).toDouble();
    // Only a flag of exactly 'F' counts the third-party retention as substitution; a NULL or any
    // other flag gives 0.
    e.ImpRetSubst =
        n.value(3).toString().trimmed() == QLatin1String("F") && !hasAdmPub ? retidoTerc : 0;
    // The deductions and unconditional discounts come off the municipal taxable value, floored at
    // zero.
    e.BaseCalc = std::max(0.0, n.value(9).toDouble() - e.DedLeg);
    e.SubTotARec = std::max(0.0, respPropria);
    // The total is the voucher value chosen above, not a sum of the parts.
    e.TotRec = valorGuia;
    CSum(r, e);
}

// The compensation of a construction work: the requested amount first, then
// the work's balance; a request beyond the cap is carried by the caller.
void ApplyCompensation(Escrituracao& e, double cap) {
    // The balance that Compensa returns replaces SaldoTranf, so callers must set the work's
    // balance before calling.
    const Compensacao c = Compensa(cap, e.ImpAComp, e.SaldoTranf, false);
    e.ImpComp = c.ImpComp;
    e.ImpCompExced = c.ImpCompExced;
    e.SaldoTranf = c.Saldo;
}

struct Work {
    double percEstim = 0, saldoComp = 0, credMesAnt = 0, despesas = 0, orcObra = 0, cubPond = 0,
           cubMes = 0;
    QString tipoDed;
    bool concluded = false;
    int qualif = 0;
};

// The two flag columns are read raw and trimmed, so a NULL deduction type matches neither "E" nor
// "C".
Work ReadWork(Reader& r) {
    QSqlQuery q = r.row(QStringLiteral("CCivObra"),
                        {Z("obrPercEstim"), Z("obrSaldoComp"), Z("obrCredMesAnt"),
                         QStringLiteral("%1 + %2 + %3 + %4")
                             .arg(Z("obrSalAdic"), Z("obrEncSoc"), Z("obrLocEqp"), Z("obrOutDesp")),
                         Z("obrValOrcObra"), Z("obrValCUBPond"), Z("obrValCUBMes"),
                         QStringLiteral("obrTipoDed"), QStringLiteral("obrConc"), Z("obrQualif")});
    Work w;
    // Without a work row every figure is 0 and qualif is 0, which sends the dispatcher to the
    // contract routine.
    if (!q.isValid()) return w;
    w.percEstim = q.value(0).toDouble();
    w.saldoComp = q.value(1).toDouble();
    w.credMesAnt = q.value(2).toDouble();
    w.despesas = q.value(3).toDouble();
    w.orcObra = q.value(4).toDouble();
    w.cubPond = q.value(5).toDouble();
    w.cubMes = q.value(6).toDouble();
    w.tipoDed = q.value(7).toString().trimmed();
    w.concluded = q.value(8).toString().trimmed() == QLatin1String("V");
    w.qualif = q.value(9).toInt();
    return w;
}

// I.1 Construction by contract.
void ConstructionContract(Reader& r, Escrituracao& e, const Work& w, double rate) {
    // Revenue registered outside the municipality is left out for this type.
    const auto p = r.sums(
        QStringLiteral("ServPrest"), {Z("svpValServ"), Z("svpSTValor")},
        kNotCancelled + QStringLiteral(" and svpTipoReg <> '%1'").arg(TipoRegPrest::ForaMunicipio));
    e.RecBruta = p[0];
    e.ImpST = p[1];
    e.SaldoTranf = w.saldoComp;
    // With tipoDed "E", materials are estimated from revenue: 30 % of 10000 gives 3000. Otherwise
    // the declared material deductions of the services taken are used.
    const double dedMat =
        w.tipoDed == QLatin1String("E")
            ? ArredValor(e.RecBruta * w.percEstim / 100)
            : r.sum(QStringLiteral("ServTom"), Z("svtValDed"),
                    QStringLiteral(" and svtTipoReg = '%1'").arg(TipoRegTom::Materiais));
    // With tipoDed "C" the whole subcontract value is deducted; otherwise its material part is
    // removed first.
    const double dedServ =
        r.sum(QStringLiteral("ServTom"),
              w.tipoDed == QLatin1String("C")
                  ? Z("svtValTot")
                  : QStringLiteral("%1 - %2").arg(Z("svtValTot"), Z("svtMaterial")),
              QStringLiteral(" and svtTipoReg = '%1'").arg(TipoRegTom::Subempreitada));
    e.DedLeg = dedMat + dedServ;
    // The previous month's credit enters the base. A zero or negative base is kept as CreditoObra,
    // and the base becomes 0.
    e.BaseCalc = e.RecBruta - e.DedLeg + w.credMesAnt;
    if (e.BaseCalc <= 0) {
        e.CreditoObra = e.BaseCalc;
        e.BaseCalc = 0;
    }
    e.ImpRespProp = e.BaseCalc > 0 && rate > 0 ? ArredValor(e.BaseCalc * rate / 100) : 0;
    e.SubTotARec = std::max(0.0, e.ImpRespProp - e.ImpST);
    TSums(r, e);
    CSum(r, e);
    // The cap is the smaller of 80 % of the own tax and the amount still to collect. Own tax 100
    // and substitution 30 give 70 to collect and a cap of min(80, 70) = 70.
    ApplyCompensation(e, std::min(e.ImpRespProp * 80 / 100, e.SubTotARec));
    e.SubTotARec -= e.ImpComp;
    // Substitution beyond the own tax goes into the work's balance.
    if (e.ImpRespProp - e.ImpST < 0) {
        e.SaldoTranf += e.ImpST - e.ImpRespProp;
        e.SubTotARec = 0;
    }
    // A request beyond the cap goes into the work's balance, as ApplyCompensation leaves it to the
    // caller.
    if (e.ImpCompExced > 0) e.SaldoTranf += e.ImpCompExced;
    e.TotRec = e.SubTotARec + e.ImpRetSubst + e.ImpRetRespSol + e.ImpRetCPOM;
}

// Costs of the month of a development work and the budget at today's CUB.
struct DevelopmentCosts {
    double dedMat = 0, dedServ = 0, custoMes = 0, earlierTotal = 0;
};

DevelopmentCosts Costs(Reader& r, Database& db, const BookkeepingKey& k, const Work& w) {
    DevelopmentCosts c;
    // Estimated materials come from the month's expenses here, not from revenue.
    c.dedMat = w.tipoDed == QLatin1String("E")
                   ? ArredValor(w.despesas * w.percEstim / 100)
                   : r.sum(QStringLiteral("ServTom"), Z("svtValDed"),
                           QStringLiteral(" and svtTipoReg = '%1'").arg(TipoRegTom::Materiais));
    c.dedServ = r.sum(QStringLiteral("ServTom"), Z("svtValTot"),
                      QStringLiteral(" and svtTipoReg = '%1'").arg(TipoRegTom::Subempreitada));
    // Estimated materials are counted only through the expenses; declared materials are added on
    // top.
    c.custoMes = w.despesas + c.dedServ + (w.tipoDed == QLatin1String("E") ? 0 : c.dedMat);
    // Sums the month costs of earlier competences of the same work, over every sequence recorded
    // for them.
    c.earlierTotal =
        db.scalar(QStringLiteral("select coalesce(sum(obrValTotMes), 0) from CCivObra where "
                                 "ctrInscMun = %1 and escTipoEsc = %2 and escNumSubDecl = %3 and "
                                 "dcmCompet < %4")
                      .arg(k.inscMun)
                      .arg(k.tipoEsc)
                      .arg(k.subDecl)
                      .arg(k.compet))
            .toDouble();
    return c;
}

// I.2 Real-estate development.
void Development(Reader& r, Database& db, const BookkeepingKey& k, Escrituracao& e, const Work& w,
                 double rate) {
    // Every unit goes through the unit check again, as re-posting it would:
    // a committed unit follows the month's CUB, a unit sold this month waits.
    e.DedLeg += RecalculaUnidades(db, k);
    e.SaldoTranf = w.saldoComp;
    // Brings the budget to the month's CUB: 100000 with a CUB of 110 against a weighted 100 gives
    // 110000. With no weighted CUB the budget is 0.
    const double orcAtual = w.cubPond != 0 ? ArredValor(w.orcObra * w.cubMes / w.cubPond) : 0;
    const DevelopmentCosts c = Costs(r, db, k, w);
    const double gastoAcum = ArredValor(c.earlierTotal + c.custoMes);
    if (gastoAcum != 0) {
        // The budget divides while the work is unfinished and within it; otherwise the accumulated
        // cost divides. A month cost of 11000 over a budget of 110000 gives index 0.1.
        const double divisor = !w.concluded && gastoAcum <= orcAtual ? orcAtual : gastoAcum;
        // A zero divisor (no budget and a negative accumulated cost) gives no base.
        const double index = divisor != 0 ? c.custoMes / divisor : 0;
        const double base = BaseIncorporacao(db, k, c.dedMat + c.dedServ, index).base;
        e.BaseCalc = ArredValor(base);
        e.ImpRespProp = ArredValor(base * rate / 100);
    }
    e.RecBruta = r.sum(QStringLiteral("UnidAlien"), Z("ualEmpReal"));
    e.RecBruta = FixedPoint4(e.RecBruta);
    // Once the work is concluded or over budget, earlier months are recomputed and the difference
    // is added to this month.
    const double ajuste =
        w.concluded || gastoAcum > orcAtual ? AjusteMesesAnteriores(db, k, gastoAcum, rate) : 0;
    // The month's figures of the work are informative: when they cannot be
    // written the tax is still written. The savepoint keeps the transaction
    // usable after the failure (PostgreSQL would refuse everything after it).
    const QString savepoint = QStringLiteral("obra_mes");
    db.savepoint(savepoint);
    try {
        db.exec(QStringLiteral(
                    "update CCivObra set obrValTotMes = ?, obrValImpMes = ?, obrValMatServ = ? "
                    "where ") +
                    r.key(k),
                {ArredValor(c.custoMes), ArredValor(e.ImpRespProp + ajuste),
                 ArredValor(c.dedMat + c.dedServ)});
        db.releaseSavepoint(savepoint);
    } catch (const DbError&) {
        db.rollbackToSavepoint(savepoint);
        db.releaseSavepoint(savepoint);
    }
    TSums(r, e);
    CSum(r, e);
    // Substitution lowers the capped amount, but ImpST is zeroed before the write and the
    // earlier-month adjustment is added.
    e.SubTotARec = std::max(0.0, e.ImpRespProp - e.ImpST + ajuste);
    // The balance of a development work does not grow by a request beyond the cap.
    ApplyCompensation(e, e.SubTotARec * 80 / 100);
    // Rebuilt from the own tax without substitution and not floored here; the caller clamps a
    // negative result.
    e.SubTotARec = e.ImpRespProp - e.ImpComp + ajuste;
    e.TotRec = e.SubTotARec + e.ImpRetSubst + e.ImpRetRespSol + e.ImpRetCPOM;
    e.ImpST = 0;
}

void Write(Database& db, Reader& r, const BookkeepingKey& k, const Escrituracao& e) {
    const bool construction = k.tipoEsc == TipoEsc::CCiv;
    // The values follow the order of the placeholders; changing one list without the other shifts
    // every column.
    QVariantList v{
        ArredValor(e.RecBruta),       ArredValor(e.DedLeg),       ArredValor(e.BaseCalc),
        ArredValor(e.ImpRespProp),    ArredValor(e.ImpST),        ArredValor(e.ImpComp),
        ArredValor(e.SubTotARec),     ArredValor(e.ImpRetSubst),  ArredValor(e.ImpRetRespSol),
        ArredValor(e.ImpRetCPOM),     ArredValor(e.TotRec),       ArredValor(e.GastosPes),
        ArredValor(e.GastosRecBruta), ArredValor(e.ImpCompExced), int(ArredValor(e.NumVeicProf)),
        ArredValor(e.QtdUFM),         ArredValor(e.ImpAComp),     ArredValor(e.SaldoTranf),
        ArredValor(e.RestoCCiv)};
    QString sql = QStringLiteral(
        "update Escrit set escAliqEst = coalesce(escAliqEst, 0), escValRecEst = "
        "coalesce(escValRecEst, 0), "
        "escValRecBruta = ?, escValDedLeg = ?, escValBaseCalc = ?, escImpRespProp = ?, escImpST = "
        "?, "
        "escImpComp = ?, escSubTotARec = ?, escImpRetSubst = ?, escImpRetRespSol = ?, "
        "escImpRetCPOM = ?, "
        "escTotRec = ?, escGastosPes = ?, escGastosRecBruta = ?, escImpCompExced = ?, "
        "escNumVeicProf = ?, "
        "escQtdUFM = ?, escImpAComp = ?, escSaldoTranf = ?, escRestoCCiv = ?, ");
    // Construction rows also store the work's credit and keep their situation; every other type is
    // set back to Aberta.
    if (construction) {
        sql += QStringLiteral("escCreditoObra = ? ");
        v << ArredValor(e.CreditoObra);
    } else {
        sql += QStringLiteral("escSituacao = '%1' ").arg(Situacao::Aberta);
    }
    db.exec(sql + QStringLiteral("where ") + r.key(k), v);
}

}  // namespace

Escrituracao CalculaEscrituracao(Database& db, const BookkeepingKey& k) {
    Reader r(db, k);
    Escrituracao e;
    // All of it or nothing: a failure (or a stop of the rules) leaves the row
    // and the work's figures as they were.
    Transaction tx(db);
    switch (k.tipoEsc) {
        case 1:
        case 4:
        case 5:
        case 12:
        case 15:
        case 16:
            Revenue(r, e);
            break;
        case 2:
            Publicity(r, e, AliquotaDoTipo(db, 2, k.compet));
            break;
        case 3:
            Travel(r, e, r.config("cfgAliqAgTur"));
            break;
        case 6:
            CleaningSecurity(r, e);
            break;
        case 7:
        case 19:
            FixedAmount(r, e, false);
            break;
        case 8:
            FixedAmount(r, e, true);
            break;
        case 9:
            Bank(r, db, k, e);
            break;
        case 10:
            Coupon(r, db, k, e);
            break;
        case 11: {
            const Work w = ReadWork(r);
            const double rate = r.config("cfgAliqCCiv");
            // qualif 4 selects the development routine. Any other value, including a missing work,
            // selects the contract routine.
            if (w.qualif == 4)
                Development(r, db, k, e, w, rate);
            else
                ConstructionContract(r, e, w, rate);
            break;
        }
        case 13:
            MicroEnterprise(r, e);
            break;
        case 14:
            Estimate(r, e);
            break;
        case 17:
            HealthPlan(r, e, AliquotaDoTipo(db, 17, k.compet));
            break;
        case 18:
            BeautySalon(r, e, AliquotaDoTipo(db, 18, k.compet));
            break;
        case 20:
            Nfse(r, db, k, e);
            break;
        default:
            break;  // an unknown type computes nothing and writes zeros
    }
    // A negative own tax moves to RestoCCiv: −25 is stored as RestoCCiv 25 with an own tax of 0.
    if (e.ImpRespProp < 0) {
        e.RestoCCiv = -e.ImpRespProp;
        e.ImpRespProp = 0;
    }
    if (e.SubTotARec < 0) e.SubTotARec = 0;
    if (e.TotRec < 0) e.TotRec = 0;
    Write(db, r, k, e);
    // Nothing is committed until the Escrit row is written.
    tx.commit();
    return e;
}

UnidadeAlienada CalculaUnidadeAlienada(Database& db, const BookkeepingKey& k, bool concluded,
                                       double fracIdeal, double qtTerr, double valVenda) {
    Reader r(db, k);
    const Work w = ReadWork(r);
    const double rate = r.config("cfgAliqCCiv");
    // Unlike Development, neither the budget nor the accumulated cost is rounded here.
    const double orcAtual = w.cubPond != 0 ? w.orcObra * w.cubMes / w.cubPond : 0;
    const DevelopmentCosts c = Costs(r, db, k, w);
    const double gastoAcum = c.earlierTotal + c.custoMes;
    double index = 0;
    // The accumulated cost divides when the work is over budget or the caller says it is
    // concluded. Otherwise the budget divides, and with no budget the index stays 0.
    if (gastoAcum > orcAtual || concluded)
        index = gastoAcum != 0 ? c.custoMes / gastoAcum : 0;
    else if (orcAtual != 0)
        index = c.custoMes / orcAtual;
    UnidadeAlienada u;
    // A sale of 200000 with land of 50000 and index 0.1 gives 15000 realised. The deductions are
    // the month's materials and services times the unit's ideal fraction.
    u.EmpReal = ArredValor((valVenda - qtTerr) * index);
    u.EmpTotal = ArredValor(valVenda - qtTerr);
    u.Deducoes = ArredValor((c.dedMat + c.dedServ) * fracIdeal);
    u.BaseCalc = ArredValor(u.EmpReal - u.Deducoes);
    u.ImpDev = ArredValor(u.BaseCalc * rate / 100);
    return u;
}

BaseIncorporacaoResult BaseIncorporacao(Database& db, const BookkeepingKey& k, double custoMatServ,
                                        double index) {
    Reader r(db, k);
    // compet holds year × 100 + month; the first day of that month bounds which sales count.
    const QDate firstOfMonth(k.compet / 100, k.compet % 100, 1);
    BaseIncorporacaoResult out;
    // Sale dates are compared here rather than in SQL: the engines store
    // timestamps differently, and a development has few units.
    QSqlQuery q = db.exec(QStringLiteral("select ualDtVenda, %1, %2, %3 from UnidAlien where ")
                              .arg(Z("ualValVenda"), Z("ualQtTerr"), Z("ualFracIdeal")) +
                          r.key(k));
    while (q.next()) {
        const QDate sold = q.value(0).toDate();
        // Units with no valid sale date, or sold in or after this month, are skipped.
        if (!sold.isValid() || !(sold < firstOfMonth)) continue;
        const double frac = q.value(3).toDouble();
        // Each unit adds its sale net of land times the index, less its ideal fraction of the
        // month's materials and services.
        out.base += (q.value(1).toDouble() - q.value(2).toDouble()) * index - frac * custoMatServ;
        out.deductions += frac * custoMatServ;
    }
    return out;
}

double AjusteMesesAnteriores(Database& db, const BookkeepingKey& k, double gastoAcum, double rate) {
    struct Earlier {
        int compet, seq;
        double matServ, totMes, impMes;
    };
    std::vector<Earlier> rows;
    QSqlQuery q = db.exec(
        QStringLiteral("select dcmCompet, dcmSeq, %1, %2, %3 from CCivObra where ctrInscMun = %4 "
                       "and escTipoEsc = %5 and escNumSubDecl = %6 and dcmCompet < %7 order by "
                       "dcmCompet, dcmSeq")
            .arg(Z("obrValMatServ"), Z("obrValTotMes"), Z("obrValImpMes"))
            .arg(k.inscMun)
            .arg(k.tipoEsc)
            .arg(k.subDecl)
            .arg(k.compet));
    // All rows are read first, so this query is finished before BaseIncorporacao runs its own.
    while (q.next())
        rows.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(),
                        q.value(3).toDouble(), q.value(4).toDouble()});
    double ajuste = 0;
    for (const Earlier& row : rows) {
        BookkeepingKey earlier = k;
        earlier.compet = row.compet;
        earlier.seq = row.seq;
        // Each earlier month is recomputed with its own cost over today's accumulated cost; with
        // no positive accumulated cost it counts as 0.
        const double a =
            gastoAcum > 0
                ? BaseIncorporacao(db, earlier, row.matServ, row.totMes / gastoAcum).base * rate /
                      100
                : 0;
        // Adds the recomputed tax minus the tax recorded at the time, rounding at each step: 120
        // recomputed against 100 recorded adds 20.
        ajuste = ArredValor(a - row.impMes + ajuste);
    }
    return ajuste;
}

}  // namespace vardo
