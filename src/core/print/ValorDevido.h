#pragma once

#include <QDate>

#include <optional>

namespace vardo {

class Database;

// slcValAcum of a month of the SELIC table; nothing when the month is missing.
std::optional<double> SelicAcumulada(Database& db, int ano, int mes);

// Interest percentage from the due month to the month before today: the
// difference of the two accumulated values; nothing when either is missing.
std::optional<double> JurosSelic(Database& db, const QDate& hoje, const QDate& vencimento);

// The last business day of a month.
QDate UltimoDiaUtil(int ano, int mes);

// What a voucher printed on a day asks for and until when it may be paid.
struct ValorDevido {
    enum class Caso {
        EmDia,        // up to the due date: the tax as it is
        NoMes,        // after it, up to the month's last business day: 2 %
        MesSeguinte,  // in the following month: 11 %, no SELIC needed
        Selic,        // later: 11 % plus the SELIC interest since the due month
        SelicFalta,   // later, but the SELIC table does not reach: no voucher
    };
    Caso caso = Caso::EmDia;
    double valor = 0;  // cut to the cent
    QDate pagarAte;
    QDate vencimento;
};

// The amount due for the tax `impTot` of a competence on the day `hoje`. Only
// the SELIC case reads the database.
ValorDevido CalculaValorDevido(Database& db, double impTot, int compet, const QDate& hoje);

}  // namespace vardo
