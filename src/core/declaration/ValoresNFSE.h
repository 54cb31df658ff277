#pragma once

#include "model/Declaration.h"
#include "transmit/BuscaValoresNFSE.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;
class Settings;

// The deductions of the tab "Valores de NFSE".
enum class DeducaoNFSE {
    Nenhuma,      // "Sem outras deduções"
    PlanoSaude,   // health plans: physicians and hospitals
    SalaoBeleza,  // beauty salons: materials and self-employed
};

// What the tab shows: the amounts it shows, and the boxes the user types in
// as the texts typed.
struct TelaNFSE {
    double valServPrest = 0, valTributMun = 0, deducoes = 0, descIncond = 0, issRetido = 0;
    double impProprioNFSE = 0;  // the invoices' own tax (kept, not shown)
    double valTotServTom = 0;   // kept, not shown
    double proprioTotal = 0;    // "VARDO Responsabilidade Própria Total:"
    double issRespPropria = 0;  // "VARDO Responsabilidade Própria a recolher:"
    double issRetidoTerc = 0;
    double issRecolher = 0;  // "VARDO a recolher (próprio + terceiros):"
    DeducaoNFSE deducao = DeducaoNFSE::Nenhuma;
    QString repasseMedico, repasseHosp, materiais, autonomos;
    bool pagoSiaf = false;
    QString valorGuia;  // "Valor a ser considerado na guia de pagamento:"
    QString justificativa;
};

// Told once the values were stored.
extern const char* const kValoresNFSEAtualizados;

// How the tab shows an amount: "###,###,###,###,##0.00".
QString FormataValorNFSE(double value);
// A typed amount, read as every amount of the program is (LerNumero); empty
// is 0; nothing when unreadable or negative.
std::optional<double> LeValorNFSE(const QString& text);
// Amounts of the tab are compared as it shows them: to the cent.
bool MesmoValorNFSE(double a, double b);
// A deduction box as stored (null when empty) and as shown (empty when null).
QVariant ValorDaCaixaNFSE(const QString& text);
QString TextoDaCaixaNFSE(const QVariant& value);

// The declaration has a public-administration bookkeeping (type 5): the tax
// retained from third parties is not paid with the NFS-e values then.
bool TemAdmPub(Database& db, const DeclarationKey& key);

// The tax the deductions of the kind take off the own tax: the two amounts
// times the rate of type 17 (health plans) or 18 (beauty salons) of the
// competence, over 100; 0 without deductions. Not truncated.
double ImpostoDeducoes(Database& db, int compet, DeducaoNFSE kind, double a, double b);
// The tax of the deductions the tab shows, of the kind chosen.
double ImpostoDeducoesDaTela(Database& db, int compet, const TelaNFSE& tela);

// What entering the tab gives.
struct EntradaNFSE {
    TelaNFSE tela;
    bool temLinha = false;  // the declaration has its NFSE row
    bool buscar = false;    // no row yet, a past month: the values are to be fetched now
};

// Entering the tab: the stored row as the tab shows it (its tax to pay and
// voucher value brought up to date and written back when the declaration may
// be changed); without one, the row made from the bookkeeping's own totals
// when it has type-20 services, else the request is asked for (a past
// competence) or the end-of-month message is shown. A declaration that may
// not be changed shows its bookkeeping's totals. Throws DbError.
EntradaNFSE EntraValoresNFSE(Database& db, Interaction& ui, const DeclarationKey& key,
                             bool editable, const QDate& today);

// "Buscar Valores na Base de Dados da NFSE": fetches the month's totals and
// stores them in the declaration's NFSE row, keeping what the user chose on
// the tab (`tela`). Returns the request's outcome; `gravado` says whether a
// row was written. Throws DbError (nothing written then).
struct BuscaNFSE {
    ResultadoBuscaNFSE busca;
    bool gravado = false;
};
BuscaNFSE BuscarValores(Database& db, const ProgramHome& home, const Settings& settings,
                        Interaction& ui, const DeclarationKey& key, const TelaNFSE& tela);

// What a fetch asked for outside the tab needs first: the declaration exists,
// has an NFS-e bookkeeping (type 20), the only one the values are fetched
// for, and may still be changed. Refuses (Rejection) with the first that
// fails. Throws DbError.
void ExigeBuscaValoresNFSE(Database& db, const DeclarationKey& key);

// The declaration has its NFSE row (the tab has been entered or the values
// fetched before).
bool TemLinhaNFSE(Database& db, const DeclarationKey& key);

// The stored NFSE row, column by column, as a person reads it: the amounts as
// the tab shows them, the flags as stored. Empty when there is no row.
// Throws DbError.
std::vector<std::pair<QString, QString>> ValoresGravadosNFSE(Database& db,
                                                             const DeclarationKey& key);

}  // namespace vardo
