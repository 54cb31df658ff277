#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vardo {

// Bookkeeping type codes (escTipoEsc), as TRegEscrit numbers them.
namespace TipoEsc {
constexpr int RecBruta = 1;       // Demais empresas
constexpr int PublProp = 2;       // Agência de Publicidade e Propaganda
constexpr int Turismo = 3;        // Agência de Viagem e Operadora de Turismo
constexpr int STNaoPrest = 4;     // seguradoras, aviação e outras
constexpr int AdmMun = 5;         // Entidade da administração pública
constexpr int HigSeg = 6;         // Limpeza, higiene, vigilância e segurança
constexpr int SocProf = 7;        // Sociedade de Profissionais
constexpr int Taxi = 8;           // Táxi e Transporte Escolar
constexpr int RegEsp = 9;         // Banco e demais entidades financeiras
constexpr int Cupom = 10;         // Equipamento Emissor de Cupom Fiscal
constexpr int CCiv = 11;          // Construtora e incorporadora imobiliária
constexpr int Isento = 12;        // Entidade Imune/Isenta
constexpr int MicEmp = 13;        // Microempresa
constexpr int Estimativa = 14;    // Regime de Estimativa
constexpr int RBRedBC = 15;       // Receita bruta com redução de base de cálculo
constexpr int SuperSimples = 16;  // Simples Nacional
constexpr int PlanoSau = 17;      // Planos de Saúde
constexpr int SalBel = 18;        // Salões de Beleza, Barbearias e Congêneres
constexpr int EscrContSN = 19;    // Escritório de Contabilidade - Simples Nacional
constexpr int NFSE = 20;          // NFS-e Nota Fiscal Eletrônica
}  // namespace TipoEsc

// Screen codes of the entry tabs (TRegPasta), named after the frame each holds.
namespace Tela {
enum Codigo : int {
    ServPrest = 1,           // TfrDclMensServPrest
    SrvTomOutros = 2,        // TfrDclMensSrvTomNaoDed, "Outros Serviços Tomados"
    CompImp = 3,             // TfrDclMensCompImp
    SrvTom = 4,              // TfrDclMensSrvTomNaoDed, "Serviços Tomados"
    PublDedLeg = 5,          // TfrDclMensPublDedLeg
    TurDedLeg = 6,           // TfrDclMensTurDedLeg
    STAdmMun = 7,            // TfrDclMensSTAdmMun
    HigSegDed = 8,           // TfrDclMensHigSegDed
    AlFxProf = 9,            // TfrDclMensAlFxProf
    AlFxTxTrEsc = 10,        // TfrDclMensAlFxTxTrEsc
    SrvPrestRegEsp = 11,     // TfrDclMensSrvPrestRegEsp
    SrvPrestSemImp = 12,     // TfrDclMensSrvPrestSemImp
    CupomFiscal = 13,        // TfrDclMensCupomFiscal
    SrvPrestCupom = 14,      // TfrDclMensSrvPrestCupom
    CCiv = 15,               // TfrDclMensCCiv
    CCivUnidAlien = 16,      // TfrDclMensCCivUnidAlien
    CCivDedMat = 17,         // TfrDclMensCCivDedMat
    CCivDedServ = 18,        // TfrDclMensCCivDedServ
    CCivIncOutDesp = 19,     // TfrDclMensCCivIncOutDesp
    CCivSrvOutMun = 20,      // TfrDclMensCCivSrvOutMun
    OutRecME = 21,           // TfrDclMensOutRecME
    DesenqME = 22,           // TfrDclMensDesenqME
    RegEst = 23,             // TfrDclMensRegEst
    VlPgOutrGuias = 24,      // TfrDclMensVlPgOutrGuias
    SerPrestOutMun = 25,     // TfrSerPrestOutMun
    ServPrestRedBCalc = 26,  // TfrDclMensServPrestRedBCalc
    OutrasDeduc = 27,        // TfrDclMensOutrasDeduc
    ServPrestNFSE = 28,      // TfrDclMensServPrestNFSE
    ServTomNFSE = 29,        // TfrDclMensServTomNFSE
};
}  // namespace Tela

// One bookkeeping type: its code (stored in escTipoEsc), the CadContrib flag
// column that enables it, the description shown wherever the type is named,
// and the entry tabs (screen codes into TRegPasta) it shows, in display order.
struct TRegEscrit {
    int code;
    const char* flagColumn;
    const char* description;
    std::vector<int> screens;
};

// One entry tab of the monthly declaration page: caption and frame class.
struct TRegPasta {
    int code;
    const char* caption;
    const char* frame;
};

// Records 0..20; record 0 is empty.
const std::array<TRegEscrit, 21>& BookkeepingTypes();
// Records for screen codes 1..29, at index code - 1.
const std::array<TRegPasta, 29>& EntryTabs();

const TRegEscrit& Escrit(int index);     // index 0..20; anything else gives record 0
const TRegPasta* Pasta(int screenCode);  // nullptr outside 1..29

// Index 1..20 of the type with this code, 0 when none has it.
int TypeByCode(int code);

}  // namespace vardo
