#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace vardo {

// The values of the authority's reference tables as the update receives
// them (SELIC, UFM, the Config parameters, the rate table). Outside these
// ranges a value is not data but a damaged or foreign file, and stored it
// would silently change every tax, charge and limit computed from it.
//
// Each check answers what is wrong with the value in the program's words, to
// follow the table and line that hold it; empty when the value may be stored.

// A year of the tables: 2000 to 2100.
QString ConfereAno(int ano);
// 1 to 12.
QString ConfereMes(int mes);
// A rate in percent, 0 to 100; `sujeito` names it, "%1" where its value
// goes ("a taxa do mês %1").
QString ConfereTaxa(const QString& sujeito, double taxa);
// The value of one UFM: above zero.
QString ConfereValorUfm(double valor);
// A row of the rate table: a bookkeeping type, the first competence of the
// rate (0 for since always) and the rate.
QString ConfereAliquota(const QVariant& escrit, const QVariant& compet, const QVariant& valor);

// The Config fields the authority's CONFIG record sets; the others are the
// installation's own.
const QStringList& CamposConfigAtualizaveis();

// One of those fields as the record holds it (an invalid or null value is a
// blank). `gravar` receives the value to store: cfgMaxDclPend as a whole
// number, the others as they came.
QString ConfereCampoConfig(const QString& campo, const QVariant& valor, QVariant* gravar);

}  // namespace vardo
