/*
 * Holds two fixed lookup tables, bookkeeping types and entry tabs, with accessors that index them.
 * Each bookkeeping type carries a code, a name string, a description and a list of numbers in the
 * 1–29 range that Pasta accepts as tab codes. Escrit and Pasta index the arrays directly after a
 * range check, while TypeByCode searches by stored code. Both tables are built on first call and
 * returned by reference.
 */
#include "Bookkeeping.h"

namespace vardo {

// Entry 0 is an empty placeholder returned for bad indexes; in every other entry the code equals
// its array index.
const std::array<TRegEscrit, 21>& BookkeepingTypes() {
    // For example, type 14 lists 23, 24 and 4, which Pasta maps to the "Estimativa", "Valores
    // pagos em outras guias" and "Serviços Tomados" tabs.
    static const std::array<TRegEscrit, 21> types{{
        {0, "", "", {}},
        {1, "ctrEscRecBruta", "Demais empresas", {1, 25, 4, 3, 24}},
        {2, "ctrEscPublProp", "Agência de Publicidade e Propaganda", {1, 25, 5, 2, 3, 24}},
        {3, "ctrEscTurismo", "Agência de Viagem e Operadora de Turismo", {1, 4, 6, 3, 24}},
        {4, "ctrEscSTNaoPrest", "Empresa seguradora, companhia de aviação e outras", {4, 24}},
        {5, "ctrEscAdmMun", "Entidade da administração pública", {7, 24}},
        {6,
         "ctrEscHigSeg",
         "Prest. Serv. Limpeza, Higiene, Vig. e Seg. Pessoas e Bens",
         {1, 4, 8, 3, 24}},
        {7, "ctrEscSocProf", "Sociedade de Profissionais", {12, 25, 4, 9, 3, 24}},
        {8, "ctrEscTaxi", "Táxi e Transporte Escolar", {12, 10, 3, 24, 4}},
        {9, "ctrEscRegEsp", "Banco e demais entidades financeiras", {11, 4, 3, 24}},
        {10, "ctrEscCupom", "Equipamento Emissor de Cupom Fiscal", {13, 14, 4, 3, 24}},
        {11,
         "ctrEscCCiv",
         "Construtora e incorporadora imobiliária",
         {15, 1, 19, 16, 17, 18, 2, 20, 3, 24}},
        {12, "ctrEscIsento", "Entidade Imune/Isenta", {12, 25, 4, 24}},
        {13, "ctrEscMicEmp", "Microempresa", {12, 4, 21, 22, 24}},
        {14, "ctrEscEstimativa", "Regime de Estimativa", {23, 24, 4}},
        {15, "ctrEscRBRedBC", "Rec. Bruta C/ Red. de Base de Cálc.", {26, 25, 4, 3, 24}},
        {16, "ctrEscSuperSimples", "Simples Nacional", {12, 25, 4, 24}},
        {17, "ctrEscPlanoSau", "Planos de Saúde", {1, 25, 5, 2, 27, 3, 24}},
        {18, "ctrEscSalBel", "Salões de Beleza, Barbearias e Congêneres", {1, 25, 2, 27, 3, 24}},
        {19,
         "ctrEscEscrContSN",
         "Escritório de Contabilidade - Simples Nacional",
         {12, 25, 4, 9, 3, 24}},
        {20, "ctrEscNFSE", "NFSE Nota Fiscal Eletrônica", {29, 3, 24}},
    }};
    return types;
}

// Entry i holds number i+1, and Pasta relies on this to index by code minus one.
const std::array<TRegPasta, 29>& EntryTabs() {
    static const std::array<TRegPasta, 29> tabs{{
        {1, "Serviços Prestados", "TfrDclMensServPrest"},
        {2, "Outros Serviços Tomados", "TfrDclMensSrvTomNaoDed"},
        {3, "Compensação", "TfrDclMensCompImp"},
        {4, "Serviços Tomados", "TfrDclMensSrvTomNaoDed"},
        {5, "Serviços Tomados Dedutíveis", "TfrDclMensPublDedLeg"},
        {6, "Deduções Legais", "TfrDclMensTurDedLeg"},
        {7, "Serviços Tomados", "TfrDclMensSTAdmMun"},
        {8, "Gastos Com Pessoal", "TfrDclMensHigSegDed"},
        {9, "Profissionais", "TfrDclMensAlFxProf"},
        {10, "Identificação dos Veículos", "TfrDclMensAlFxTxTrEsc"},
        {11, "Serviços Prestados", "TfrDclMensSrvPrestRegEsp"},
        {12, "Serviços Prestados", "TfrDclMensSrvPrestSemImp"},
        {13, "Serviços Prestados p/Máquina", "TfrDclMensCupomFiscal"},
        {14, "Serviços Prestados", "TfrDclMensSrvPrestCupom"},
        {15, "Obras", "TfrDclMensCCiv"},
        {16, "Unidades Alienadas", "TfrDclMensCCivUnidAlien"},
        {17, "Dedução Materiais", "TfrDclMensCCivDedMat"},
        {18, "Dedução Subempreitadas", "TfrDclMensCCivDedServ"},
        {19, "Outras Despesas", "TfrDclMensCCivIncOutDesp"},
        {20, "Serv. Tribut. em Outro Munic.", "TfrDclMensCCivSrvOutMun"},
        {21, "Outras Receitas", "TfrDclMensOutRecME"},
        {22, "Desenquadramento", "TfrDclMensDesenqME"},
        {23, "Estimativa", "TfrDclMensRegEst"},
        {24, "Valores pagos em outras guias", "TfrDclMensVlPgOutrGuias"},
        {25, "Serv. Tributados Fora QLM", "TfrSerPrestOutMun"},
        {26, "Serv.Prest. c/ Redução de Base de Cálculo", "TfrDclMensServPrestRedBCalc"},
        {27, "Outras Deduções", "TfrDclMensOutrasDeduc"},
        {28, "Serviços Prestados - NFSE", "TfrDclMensServPrestNFSE"},
        {29, "Valores de NFSE", "TfrDclMensServTomNFSE"},
    }};
    return tabs;
}

const TRegEscrit& Escrit(int index) {
    const auto& types = BookkeepingTypes();
    // An out-of-range index such as 21 or -1 gives the empty entry 0 rather than failing.
    return index >= 0 && index <= 20 ? types[std::size_t(index)] : types[0];
}

const TRegPasta* Pasta(int screenCode) {
    // Callers must handle nullptr; Pasta(29) returns tabs[28].
    if (screenCode < 1 || screenCode > 29) return nullptr;
    return &EntryTabs()[std::size_t(screenCode - 1)];
}

// The search runs from 20 down to 1, so entry 0 is never matched and both 0 and unknown codes give
// 0. Because codes equal indices, TypeByCode(14) returns 14.
int TypeByCode(int code) {
    const auto& types = BookkeepingTypes();
    for (int i = 20; i >= 1; --i)
        if (types[std::size_t(i)].code == code) return i;
    return 0;
}

}  // namespace vardo
