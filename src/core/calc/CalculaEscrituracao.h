#pragma once

#include "model/Declaration.h"

namespace vardo {

class Database;

// The figures of one bookkeeping, before they are cut to the cent and written.
struct Escrituracao {
    double RecBruta = 0, RecForaQLM = 0, DedLeg = 0, BaseCalc = 0, ImpRespProp = 0, ImpST = 0,
           ImpComp = 0, ImpCompExced = 0, ImpAComp = 0, SubTotARec = 0, ImpRetSubst = 0,
           ImpRetRespSol = 0, ImpRetCPOM = 0, TotRec = 0, GastosPes = 0, GastosRecBruta = 0,
           NumVeicProf = 0, QtdUFM = 0, SaldoTranf = 0, RestoCCiv = 0, CreditoObra = 0;
};

// Computes the bookkeeping's tax figures from its documents and writes them
// into its Escrit row (every type but construction returns to "A"). The two
// stops of health plans and beauty salons refuse through Rejeitar and write
// nothing. Throws DbError on a database failure, leaving the row as it was.
Escrituracao CalculaEscrituracao(Database& db, const BookkeepingKey& key);

// The rate in force for a bookkeeping type in a competence (0 when none).
double AliquotaDoTipo(Database& db, int tipoEsc, int compet);

// Per-unit figures of a sold unit of a real-estate development.
struct UnidadeAlienada {
    double EmpReal = 0, EmpTotal = 0, Deducoes = 0, BaseCalc = 0, ImpDev = 0;
};
UnidadeAlienada CalculaUnidadeAlienada(Database& db, const BookkeepingKey& key, bool concluded,
                                       double fracIdeal, double qtTerr, double valVenda);

struct BaseIncorporacaoResult {
    double base = 0;
    double deductions = 0;
};
// Over the units sold before the key's competence month.
BaseIncorporacaoResult BaseIncorporacao(Database& db, const BookkeepingKey& key,
                                        double custoMatServ, double index);
// Tax of earlier months of the work recomputed with the actual cost share,
// less what they declared.
double AjusteMesesAnteriores(Database& db, const BookkeepingKey& key, double gastoAcum,
                             double rate);

// A value as the engine's four-decimal fixed-point fields hold it.
double FixedPoint4(double value);

}  // namespace vardo
