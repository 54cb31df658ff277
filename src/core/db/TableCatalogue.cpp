/*
 * Builds the fixed list of tables that whole-database walks go through; each entry pairs a table
 * name with five flags, and every call returns the same static array.
 */
#include "TableCatalogue.h"

namespace vardo {

const std::array<TRegDefTab, 36>& TableCatalogue() {
    // X and o are true and false, so the flags read as a grid in the order monthly, annual,
    // declarantRegister, estimate, hasInscMun; InfRegEst is o,o,o,X,X, which makes it part of an
    // estimate request with rows belonging to one declarant.
    constexpr bool X = true;
    // Config, LstSel and SELIC carry no flag at all, so their rows belong to no declarant.
    constexpr bool o = false;
    // The function-local static is built once, on the first call, and lasts to program end, so the
    // returned reference stays valid.
    static const std::array<TRegDefTab, 36> catalogue{{
        {"CadContrib", o, o, X, o, X},   {"CadContribAnual", o, X, X, o, X},
        {"CadTomPrest", o, o, X, o, X},  {"CCivObra", X, o, o, o, X},
        {"CompImp", X, o, o, o, X},      {"Config", o, o, o, o, o},
        {"ContResp", o, o, X, o, X},     {"ContRespAnual", o, X, o, o, X},
        {"CtaServ", o, o, X, o, X},      {"DclAnual", o, X, o, o, X},
        {"DclMensal", X, o, o, o, X},    {"DocFisc", o, o, X, o, X},
        {"Equip", o, o, X, o, X},        {"EquipDia", X, o, o, o, X},
        {"Escrit", X, o, o, o, X},       {"GuiaPag", X, o, o, o, X},
        {"HigSeg", X, o, o, o, X},       {"IdProf", X, o, o, o, X},
        {"InfEcoFin", o, X, o, o, X},    {"InfRegEst", o, o, o, X, X},
        {"LstSel", o, o, o, o, o},       {"MovCtaServ", X, o, o, o, X},
        {"NFSe", X, o, o, o, X},         {"OutRecMicEmp", X, o, o, o, X},
        {"PedEst", o, o, o, X, X},       {"QuadSoc", o, o, X, o, X},
        {"QuadSocAnual", o, X, o, o, X}, {"Recibo", o, o, o, o, X},
        {"RepresOrgFaz", o, o, X, o, X}, {"RepresOrgFazAnual", o, X, o, o, X},
        {"SELIC", o, o, o, o, o},        {"ServPrest", X, o, o, o, X},
        {"ServTom", X, o, o, o, X},      {"UnidAlien", X, o, o, o, X},
        {"ValRegEst", o, o, o, X, X},    {"Veiculo", X, o, o, o, X},
    }};
    return catalogue;
}

}  // namespace vardo
