#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vardo {

class Database;
class Interaction;
class ListCache;

// The kinds of the price lines of an estimate request.
namespace TipoRegEst {
inline constexpr char Tabela[] = "N";  // the table's rows
inline constexpr char Rodape[] = "R";  // its footer rows
}  // namespace TipoRegEst

// pdeAlt: whether the request goes with the next remittance.
namespace PedidoAlterado {
inline constexpr char Sim[] = "V";
inline constexpr char Nao[] = "F";
}  // namespace PedidoAlterado

// The activities whose price table behaves apart: the motel types its totals,
// the taxi-sharing lines add rows and count in whole numbers.
inline constexpr int kAtividadeMotel = 3;
inline constexpr int kAtividadeTaxiLotacao = 8;

bool TotalDigitadoRegEst(int tipoAtiv);
bool IncluiLinhasRegEst(int tipoAtiv);
bool ValoresInteirosRegEst(int tipoAtiv);

// The list of one activity: "REGEST" + the activity in two digits + `parte`
// ("DADOS", "TABVAL", "RODAPE", "CAB").
QString ListaRegEst(int tipoAtiv, const char* parte);

// The questions of the estimate request, as the person reads them.
QString PerguntaPedidoEstimativa();
QString PerguntaRemessaPedidoEstimativa();
QString PerguntaExclusaoPedidoEstimativa();

// The activities the declarant has a request for, in code order. Throws DbError.
std::vector<int> AtividadesComPedido(Database& db, int inscMun);

bool ExistePedidoEstimativa(Database& db, int inscMun, int tipoAtiv);

// Choosing an activity: its request when the declarant has one; otherwise the
// question, and on Yes the request with its lines (one transaction). False
// when the person said No and no request exists. Throws DbError.
bool EscolheAtividadeRegEst(Database& db, Interaction& ui, const ListCache& lists, int inscMun,
                            int tipoAtiv);

// The captions of the price table's four columns; empty when the activity has
// none, and then the table takes no input.
QStringList CabecalhoRegEst(const ListCache& lists, int tipoAtiv);

// Leaving the request: whether it goes with the next remittance (OK) or not
// (Cancel), stored in pdeAlt.
void PerguntaRemessaPedido(Database& db, Interaction& ui, int inscMun, int tipoAtiv);

// Deleting the request and all its lines, after the question; false when the
// person said No. Throws DbError.
bool ExcluiPedidoEstimativa(Database& db, Interaction& ui, int inscMun, int tipoAtiv);

// The tax the proposed revenue would owe at the estimate regime's rate (Config).
double ImpostoPedidoEstimativa(Database& db, double valRecEst);

}  // namespace vardo
