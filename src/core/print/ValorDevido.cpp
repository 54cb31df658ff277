/*
 * Works out what a payment voucher for a competence's tax asks for on a given day, and until when
 * it may be paid. CalculaValorDevido rounds the tax once and takes the due date from
 * DataVencimento and the last business day of that month from UltimoDiaUtil. It then compares
 * today with those dates and with the following month to pick a case. Only past the following
 * month does it read the SELIC table, through JurosSelic, which subtracts two accumulated values
 * from SelicAcumulada.
 */
#include "print/ValorDevido.h"

#include "db/Database.h"
#include "print/DataVencimento.h"
#include "rules/Validacoes.h"

namespace vardo {

std::optional<double> SelicAcumulada(Database& db, int ano, int mes) {
    QSqlQuery q =
        db.exec(QStringLiteral("select slcValAcum from SELIC where slcAno = %1 and slcMes = %2")
                    .arg(ano)
                    .arg(mes));
    // A month missing from SELIC gives nothing; otherwise the first row's value.
    if (!q.next()) return std::nullopt;
    return q.value(0).toDouble();
}

std::optional<double> JurosSelic(Database& db, const QDate& hoje, const QDate& vencimento) {
    // The first day of the month before today: a day in March gives February, so interest runs up
    // to the last month already published in the table.
    const QDate anterior = QDate(hoje.year(), hoje.month(), 1).addMonths(-1);
    const auto p = SelicAcumulada(db, anterior.year(), anterior.month());
    const auto d = SelicAcumulada(db, vencimento.year(), vencimento.month());
    if (!p || !d) return std::nullopt;
    // Both values are accumulated, so their difference is the percentage between the months: 12.5
    // − 10.0 gives 2.5.
    return *p - *d;
}

QDate UltimoDiaUtil(int ano, int mes) {
    QDate d(ano, mes, 1);
    // Moves to the month's last calendar day, then steps back over non-business days.
    d = d.addDays(d.daysInMonth() - 1);
    while (!DiaUtil(d)) d = d.addDays(-1);
    return d;
}

ValorDevido CalculaValorDevido(Database& db, double impTot, int compet, const QDate& hoje) {
    ValorDevido r;
    const double s = ArredValor(impTot);
    const QDate v = DataVencimento(compet);
    const QDate ultimo = UltimoDiaUtil(v.year(), v.month());
    r.vencimento = v;
    if (hoje <= v) {
        r.caso = ValorDevido::Caso::EmDia;
        r.valor = s;
        r.pagarAte = v;
        return r;
    }
    if (hoje <= ultimo) {
        r.caso = ValorDevido::Caso::NoMes;
        // A tax of 100.00 paid late within the due month asks 102.00.
        r.valor = ArredValor(s * 1.02);
        r.pagarAte = ultimo;
        return r;
    }
    const QDate mesSeguinte = QDate(v.year(), v.month(), 1).addMonths(1);
    // A day after the last business day but still in the due month (the month
    // ends on a weekend or holiday) can only be paid in the following month,
    // so it is charged as that month is, with that month's pay-until date.
    const bool aindaNoMes = hoje.year() == v.year() && hoje.month() == v.month();
    if (aindaNoMes || (hoje.year() == mesSeguinte.year() && hoje.month() == mesSeguinte.month())) {
        r.caso = ValorDevido::Caso::MesSeguinte;
        r.valor = ArredValor(s * 1.11);
        r.pagarAte = UltimoDiaUtil(mesSeguinte.year(), mesSeguinte.month());
        return r;
    }
    const auto juros = JurosSelic(db, hoje, v);
    if (!juros) {
        r.caso = ValorDevido::Caso::SelicFalta;
        return r;
    }
    r.caso = ValorDevido::Caso::Selic;
    // A tax of 200.00 with 3.5 of SELIC: 200 + 14.5 × 200 / 100 = 229.00.
    r.valor = ArredValor(s + (*juros + 11) * s / 100);
    // The SELIC part holds for the current month only, so the voucher runs to its last business
    // day.
    r.pagarAte = UltimoDiaUtil(hoje.year(), hoje.month());
    return r;
}

}  // namespace vardo
