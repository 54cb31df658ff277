/*
 * Declares the whole schema in code: every table with its columns and primary key, the indexes,
 * the aliquota table, and the seed rows for the selection lists and rates. Tables are built from
 * small column factories and from shared column groups, so a group such as the bookkeeping key or
 * the register data has the same names and types wherever it appears. Each accessor keeps its
 * vector in a function-local static built on the first call, so every reference handed out stays
 * valid and points to the same objects. ListBuilder assembles the seed lists and numbers each
 * list's rows from 1 in the order given.
 */
#include <initializer_list>
#include <utility>

#include "db/TableDef.h"

namespace vardo {

namespace {

// Column factories. Only Chr and Vch carry a size; the others pass 0, which ColumnTypeSql does not
// read for these types.
ColumnDef Int(const char* name) {
    return {name, ColType::Integer, 0};
}
ColumnDef Sml(const char* name) {
    return {name, ColType::SmallInt, 0};
}
ColumnDef Num(const char* name) {
    return {name, ColType::Numeric, 0};
}
ColumnDef Ts(const char* name) {
    return {name, ColType::Timestamp, 0};
}
ColumnDef Chr(const char* name, int size) {
    return {name, ColType::Char, size};
}
ColumnDef Vch(const char* name, int size) {
    return {name, ColType::VarChar, size};
}

// Joins the groups in the order given. That order becomes the column order of the table and of its
// create statement.
std::vector<ColumnDef> Cols(std::initializer_list<std::vector<ColumnDef>> parts) {
    std::vector<ColumnDef> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The five leading columns of every movement table: the bookkeeping key.
std::vector<ColumnDef> BookkeepingKeyCols() {
    // Key columns: dcmSeq and escTipoEsc are smallint, the other three integer. BookkeepingKey
    // below spells the same five names separately, so renaming one column means changing both
    // lists.
    return {Int("ctrInscMun"), Int("dcmCompet"), Sml("dcmSeq"), Sml("escTipoEsc"),
            Int("escNumSubDecl")};
}

// The five bookkeeping key names followed by the table's own key columns.
// BookkeepingKey({"cmpSeqDoc"}) gives a six-column key.
std::vector<const char*> BookkeepingKey(std::initializer_list<const char*> extra = {}) {
    std::vector<const char*> key = {"ctrInscMun", "dcmCompet", "dcmSeq", "escTipoEsc",
                                    "escNumSubDecl"};
    key.insert(key.end(), extra.begin(), extra.end());
    return key;
}

// The annual copies carry the annual declaration key right after ctrInscMun.
std::vector<ColumnDef> AnnualKeyCols() {
    // The annual tables' keys spell these three names out by hand.
    return {Int("ctrInscMun"), Int("dcaAnoBase"), Sml("dcaSeq")};
}

// ctrCNPJCPF through ctrDescAtiv4: the register data that CadContribAnual freezes.
std::vector<ColumnDef> ContribRegisterCols() {
    // Shared by CadContrib and CadContribAnual, so a frozen annual copy has the same names, types
    // and sizes as the live register. Changing a size here changes both tables.
    return {
        Chr("ctrCNPJCPF", 14),   Vch("ctrNome", 60),      Vch("ctrEndRua", 50),
        Chr("ctrEndNum", 5),     Chr("ctrEndCompl", 10),  Vch("ctrEndBairro", 20),
        Chr("ctrEndCEP", 8),     Vch("ctrEndMun", 30),    Chr("ctrEndUF", 2),
        Vch("ctrEndFone", 15),   Chr("ctrEndEMail", 40),  Int("ctrEndNumAlv"),
        Vch("ctrRespNome", 60),  Chr("ctrRespCPF", 11),   Vch("ctrRespRua", 50),
        Chr("ctrRespNum", 5),    Chr("ctrRespCompl", 10), Vch("ctrRespBairro", 20),
        Chr("ctrRespCEP", 8),    Vch("ctrRespMun", 30),   Chr("ctrRespUF", 2),
        Vch("ctrRespFone", 15),  Chr("ctrRespEMail", 40), Vch("ctrRespQual", 20),
        Chr("ctrDadosAlt", 1),   Sml("ctrAtivServ"),      Vch("ctrAtivEco1", 20),
        Vch("ctrAtivEco2", 20),  Vch("ctrAtivEco3", 20),  Vch("ctrAtivEco4", 20),
        Vch("ctrDescAtiv1", 80), Vch("ctrDescAtiv2", 80), Vch("ctrDescAtiv3", 80),
        Vch("ctrDescAtiv4", 80),
    };
}

// ctrNatJur through ctrTemPlCtas, shared by CadContrib and CadContribAnual.
std::vector<ColumnDef> ContribSituationCols() {
    // The same group follows the register columns in CadContribAnual; in CadContrib a block of
    // one-character and thirteen-character columns sits between them.
    return {Sml("ctrNatJur"),     Sml("ctrOrgReg"),     Sml("ctrSitEstab"),
            Sml("ctrCarImvOcup"), Num("ctrAreaFis"),    Num("ctrSaldoComp"),
            Sml("ctrMesConstME"), Sml("ctrAnoConstME"), Chr("ctrTemPlCtas", 1)};
}

std::vector<ColumnDef> QuadSocTail() {
    // This tail follows ctrInscMun in QuadSoc and the annual key in QuadSocAnual. qscCNPJCPF ends
    // both keys.
    return {Chr("qscCNPJCPF", 14), Vch("qscNome", 60),  Num("qscPartic"),
            Chr("qscNumReg", 15),  Chr("qscOrgao", 10), Vch("qscForm", 30)};
}

std::vector<ColumnDef> ContRespTail() {
    // Shared by ContResp and ContRespAnual; ctdCNPJCPF ends both keys.
    return {Chr("ctdCNPJCPF", 14),   Chr("ctdCRC", 10),     Vch("ctdNome", 60),
            Vch("ctdEndRua", 50),    Chr("ctdEndNum", 5),   Chr("ctdEndCompl", 10),
            Vch("ctdEndBairro", 20), Chr("ctdEndCEP", 8),   Vch("ctdEndMun", 30),
            Chr("ctdEndUF", 2),      Vch("ctdEndFone", 15), Vch("ctdEndEMail", 40)};
}

std::vector<ColumnDef> RepresOrgFazTail() {
    // Shared by RepresOrgFaz and RepresOrgFazAnual; repCPF ends both keys.
    return {Chr("repCPF", 11), Vch("repNome", 60), Vch("repCargo", 80)};
}

std::vector<TableDef> BuildTables() {
    std::vector<TableDef> t;
    // 37 tables are pushed below, so the vector is never reallocated. The push order is the order
    // in which CreateScript creates the tables.
    t.reserve(37);

    // CadContrib is keyed by ctrInscMun alone, so it holds one row per registration.
    t.push_back(
        {"CadContrib",
         Cols({{Int("ctrInscMun")},
               ContribRegisterCols(),
               {Chr("ctrEscRecBruta", 1), Chr("ctrEscPublProp", 1), Chr("ctrEscTurismo", 1),
                Chr("ctrEscSTNaoPrest", 1), Chr("ctrEscAdmMun", 1), Chr("ctrEscHigSeg", 1),
                Chr("ctrEscSocProf", 1), Chr("ctrEscTaxi", 1), Chr("ctrEscRegEsp", 1),
                Chr("ctrEscCupom", 1), Chr("ctrEscCCiv", 1), Chr("ctrEscIsento", 1),
                Chr("ctrEscMicEmp", 1), Chr("ctrEscEstimativa", 1)},
               {Chr("ctrAutHigSeg", 13), Chr("ctrAutCupom", 13), Chr("ctrAutMicEmp", 13),
                Chr("ctrAutImune", 13)},
               ContribSituationCols(),
               {Chr("ctrEscRBRedBC", 1), Chr("ctrEscSuperSimples", 1), Chr("ctrEscPlanoSau", 1),
                Chr("ctrEscSalBel", 1), Chr("ctrEscEscrContSN", 1), Chr("ctrEscNFSE", 1)}}),
         {"ctrInscMun"}});

    // CadContribAnual has the annual key, the register and the situation groups, but none of
    // CadContrib's one-character and thirteen-character columns.
    t.push_back({"CadContribAnual",
                 Cols({AnnualKeyCols(), ContribRegisterCols(), ContribSituationCols()}),
                 {"ctrInscMun", "dcaAnoBase", "dcaSeq"}});

    // SeedScript fills rows with ctrInscMun 0 and tpsSeq 1, 2 and so on. Two indexes find a row by
    // tpsCNPJCPF or by tpsInscMun.
    t.push_back({"CadTomPrest",
                 {Int("ctrInscMun"), Int("tpsSeq"), Chr("tpsCNPJCPF", 14), Int("tpsInscMun"),
                  Vch("tpsNome", 60), Chr("tpsTipo", 1)},
                 {"ctrInscMun", "tpsSeq"}});

    // CCivObra adds no key column, so it has at most one row per bookkeeping key.
    t.push_back({"CCivObra",
                 Cols({BookkeepingKeyCols(),
                       {Vch("obrEnd", 50),
                        Chr("obrPrimDecl", 1),
                        Chr("obrConc", 1),
                        Sml("obrQualif"),
                        Chr("obrTipoDed", 1),
                        Num("obrPercEstim"),
                        Num("obrValCUBMes"),
                        Num("obrAreaConst"),
                        Chr("obrMatRI", 20),
                        Sml("obrNumUnid"),
                        Vch("obrUnidTerr", 200),
                        Num("obrQuotaTerr"),
                        Ts("obrDtInicio"),
                        Ts("obrDtFim"),
                        Num("obrValCUBPond"),
                        Num("obrValOrcObra"),
                        Num("obrSalAdic"),
                        Num("obrEncSoc"),
                        Num("obrLocEqp"),
                        Num("obrOutDesp"),
                        Num("obrValTotMes"),
                        Chr("obrSemServPrest", 1),
                        Chr("obrSemTomRet", 1),
                        Chr("obrSemOutTom", 1),
                        Num("obrValImpMes"),
                        Num("obrValMatServ"),
                        Num("obrSaldoComp"),
                        Chr("obrMatricula", 17),
                        Chr("obrIdentMatricula", 1),
                        Num("obrCredMesAnt"),
                        Num("obrCredMesAtu")}}),
                 BookkeepingKey()});

    // cmpSeqDoc lets one bookkeeping key hold many rows. The cmp*Orig columns are plain data, not
    // part of the key.
    t.push_back({"CompImp",
                 Cols({BookkeepingKeyCols(),
                       {Int("cmpSeqDoc"),      Int("cmpCompetOrig"),    Sml("cmpSeqOrig"),
                        Sml("cmpTipoEscOrig"), Int("cmpSubDeclOrig"),   Int("cmpSeqDocOrig"),
                        Ts("cmpDtDoc"),        Sml("cmpEspDoc"),        Chr("cmpSerie", 5),
                        Chr("cmpNumDoc", 6),   Sml("cmpMotivo"),        Num("cmpValInf"),
                        Num("cmpValCorreto"),  Num("cmpAliqInf"),       Num("cmpAliqCorreta"),
                        Num("cmpImpComp"),     Ts("cmpDtPgSubstituto"), Ts("cmpDtPgSubstituido"),
                        Num("cmpValDev"),      Num("cmpValPago")}}),
                 BookkeepingKey({"cmpSeqDoc"})});

    // Config holds exactly one row, so it has no key.
    t.push_back(
        {"Config",
         {Ts("cfgDtAtuSELIC"), Vch("cfgAtuHost", 50), Vch("cfgAtuUser", 20), Vch("cfgAtuSenha", 20),
          Num("cfgUFMPorProf"), Num("cfgUFMPorVeic"), Num("cfgAliqCCiv"), Sml("cfgMaxDclPend"),
          Num("cfgLimIsenME"), Num("cfgAliqMaxPerm"), Num("cfgAliqRespSol"), Num("cfgAliqAgPubli"),
          Num("cfgAliqAgTur"), Num("cfgAliqRegEst"), Chr("cfgAbreHelp", 1), Num("cfgVersao")},
         {}});

    // One row per registration and ctdCNPJCPF.
    t.push_back(
        {"ContResp", Cols({{Int("ctrInscMun")}, ContRespTail()}), {"ctrInscMun", "ctdCNPJCPF"}});

    // The annual copy adds dcaAnoBase and dcaSeq ahead of ctdCNPJCPF in the key.
    t.push_back({"ContRespAnual",
                 Cols({AnnualKeyCols(), ContRespTail()}),
                 {"ctrInscMun", "dcaAnoBase", "dcaSeq", "ctdCNPJCPF"}});

    // ctaCod is char(25), the same as mcsCodCta in MovCtaServ.
    t.push_back({"CtaServ",
                 {Int("ctrInscMun"), Chr("ctaCod", 25), Vch("ctaDesc", 50), Num("ctaAliq")},
                 {"ctrInscMun", "ctaCod"}});

    // Its key is the same three names that AnnualKeyCols gives the annual copies, with the same
    // types.
    t.push_back({"DclAnual",
                 {Int("ctrInscMun"),
                  Int("dcaAnoBase"),
                  Sml("dcaSeq"),
                  Chr("dcaEntregue", 1),
                  Chr("dcaSituacao", 1),
                  Sml("dcaFinalidade"),
                  Sml("dcaEnquadContr"),
                  Sml("dcaBaseCalc"),
                  Num("dcaValAtivoPerm"),
                  Num("dcaValCapSoc"),
                  Num("dcaValDespGerAdm"),
                  Num("dcaValDespPess"),
                  Sml("dcaNumEmpIni"),
                  Sml("dcaNumEmpFin"),
                  Sml("dcaNumUnidQLM"),
                  Sml("dcaNumUnidIntRGS"),
                  Sml("dcaNumUnidPais"),
                  Num("dcaValFatGlobPais"),
                  Sml("dcaNumEmpPais"),
                  Vch("dcaCidSedeMatriz", 30),
                  Chr("dcaUFSedeMatriz", 2),
                  Ts("dcaPerIni"),
                  Ts("dcaPerFin"),
                  Int("dcaExerc"),
                  Chr("dcaEmpInativa", 1)},
                 {"ctrInscMun", "dcaAnoBase", "dcaSeq"}});

    // Keyed by the first three columns of the bookkeeping key, without escTipoEsc and
    // escNumSubDecl.
    t.push_back({"DclMensal",
                 {Int("ctrInscMun"),        Int("dcmCompet"),         Sml("dcmSeq"),
                  Chr("dcmEntregue", 1),    Ts("dcmDtDesenqME"),      Sml("dcmMotDesenqME"),
                  Num("dcmRecTribME"),      Num("dcmAliqME"),         Chr("dcmSituacao", 1),
                  Num("dcmValUFM"),         Chr("dcmDesenqME", 1),    Num("dcmImpComp"),
                  Num("dcmImpAComp"),       Num("dcmImpRespProp"),    Num("dcmSaldoAtual"),
                  Num("dcmSaldoFinal"),     Num("dcmImpST"),          Num("dcmTotRec"),
                  Num("dcmValRecOutGuias"), Int("dcmCentralizadora"), Chr("dcmOrigem", 1),
                  Int("dcmRemessa")},
                 {"ctrInscMun", "dcmCompet", "dcmSeq"}});

    // dcfInicial is part of the key, so two ranges of the same kind and series are separate rows
    // when they start at different numbers.
    t.push_back({"DocFisc",
                 {Int("ctrInscMun"), Sml("dcfEspDoc"), Chr("dcfSerie", 5), Int("dcfInicial"),
                  Int("dcfFinal"), Chr("dcfAut", 10)},
                 {"ctrInscMun", "dcfEspDoc", "dcfSerie", "dcfInicial"}});

    // maqNumCtd1 to 10 and maqAliqCtd1 to 10 are numbered in the same way, one pair for each of
    // ten positions.
    t.push_back({"Equip",
                 {Int("ctrInscMun"),      Chr("maqNum", 10),      Vch("maqMarca", 30),
                  Vch("maqVersao", 20),   Vch("maqModelo", 20),   Vch("maqTipo", 20),
                  Vch("maqLacre1", 20),   Vch("maqLacre2", 20),   Vch("maqLacre3", 20),
                  Chr("maqCNPJCred", 14), Chr("maqNumCtd1", 10),  Chr("maqNumCtd2", 10),
                  Chr("maqNumCtd3", 10),  Chr("maqNumCtd4", 10),  Chr("maqNumCtd5", 10),
                  Chr("maqNumCtd6", 10),  Chr("maqNumCtd7", 10),  Chr("maqNumCtd8", 10),
                  Chr("maqNumCtd9", 10),  Chr("maqNumCtd10", 10), Num("maqAliqCtd1"),
                  Num("maqAliqCtd2"),     Num("maqAliqCtd3"),     Num("maqAliqCtd4"),
                  Num("maqAliqCtd5"),     Num("maqAliqCtd6"),     Num("maqAliqCtd7"),
                  Num("maqAliqCtd8"),     Num("maqAliqCtd9"),     Num("maqAliqCtd10")},
                 {"ctrInscMun", "maqNum"}});

    // One row per bookkeeping key, machine and day, with three groups of ten numeric columns
    // numbered 1 to 10 like Equip's.
    t.push_back({"EquipDia",
                 Cols({BookkeepingKeyCols(),
                       {Chr("maqNum", 10), Sml("mqdDia")},
                       {Num("mqdValCtd1"), Num("mqdValCtd2"), Num("mqdValCtd3"), Num("mqdValCtd4"),
                        Num("mqdValCtd5"), Num("mqdValCtd6"), Num("mqdValCtd7"), Num("mqdValCtd8"),
                        Num("mqdValCtd9"), Num("mqdValCtd10")},
                       {Num("mqdDesc1"), Num("mqdDesc2"), Num("mqdDesc3"), Num("mqdDesc4"),
                        Num("mqdDesc5"), Num("mqdDesc6"), Num("mqdDesc7"), Num("mqdDesc8"),
                        Num("mqdDesc9"), Num("mqdDesc10")},
                       {Num("mqdCanc1"), Num("mqdCanc2"), Num("mqdCanc3"), Num("mqdCanc4"),
                        Num("mqdCanc5"), Num("mqdCanc6"), Num("mqdCanc7"), Num("mqdCanc8"),
                        Num("mqdCanc9"), Num("mqdCanc10")}}),
                 BookkeepingKey({"maqNum", "mqdDia"})});

    // Escrit has no key column beyond the five of the bookkeeping key.
    t.push_back(
        {"Escrit",
         Cols({BookkeepingKeyCols(),
               {Chr("escSituacao", 1),    Num("escValRecBruta"),     Num("escValDedLeg"),
                Num("escValBaseCalc"),    Num("escImpRespProp"),     Num("escImpST"),
                Num("escImpComp"),        Num("escSubTotARec"),      Num("escImpRetSubst"),
                Num("escImpRetRespSol"),  Num("escTotRec"),          Num("escGastosPes"),
                Num("escGastosRecBruta"), Num("escImpCompExced"),    Int("escNumVeicProf"),
                Num("escQtdUFM"),         Num("escImpAComp"),        Num("escSaldoTranf"),
                Num("escValRecEst"),      Num("escAliqEst"),         Num("escRestoCCiv"),
                Num("escAtoCooper"),      Num("escDedMateriais"),    Num("escDedProfissionais"),
                Num("escCreditoObra"),    Chr("escSemMovimento", 1), Num("escImpRetCPOM")}}),
         BookkeepingKey()});

    // GuiaPag has no key column beyond the bookkeeping key.
    t.push_back({"GuiaPag",
                 Cols({BookkeepingKeyCols(),
                       {Chr("gpgImpressa", 1), Num("gpgRecBruta"), Num("gpgAliq"), Num("gpgValImp"),
                        Num("gpgImpTot"), Ts("gpgDtVenc")}}),
                 BookkeepingKey()});

    // HigSeg has no key column beyond the bookkeeping key.
    t.push_back(
        {"HigSeg",
         Cols({BookkeepingKeyCols(),
               {Num("gcpTotFolha"), Num("gcpDecTerc"), Num("gcpFerias"), Num("gcpValeTransp"),
                Num("gcpValeRef"), Num("gcpRescCTrab"), Num("gcpEncPrevSoc"), Num("gcpEncFGTS")}}),
         BookkeepingKey()});

    // prfCNPJCPF is in the key, so the same CNPJ/CPF appears once per bookkeeping key.
    t.push_back({"IdProf",
                 Cols({BookkeepingKeyCols(),
                       {Chr("prfCNPJCPF", 14), Vch("prfNome", 60), Chr("prfNumReg", 15),
                        Chr("prfOrgao", 10), Vch("prfForm", 30), Chr("prfSocio", 1)}}),
                 BookkeepingKey({"prfCNPJCPF"})});

    // iefMes in the key gives one row per month of an annual declaration.
    t.push_back({"InfEcoFin",
                 Cols({AnnualKeyCols(),
                       {Sml("iefMes"), Num("iefValServ"), Num("iefValCom"), Num("iefValInd"),
                        Num("iefValFin"), Num("iefValOut")}}),
                 {"ctrInscMun", "dcaAnoBase", "dcaSeq", "iefMes"}});

    // Rows are numbered by ireSeq within each registration and pdeTipoAtiv.
    t.push_back({"InfRegEst",
                 {Int("ctrInscMun"), Sml("pdeTipoAtiv"), Sml("ireSeq"), Vch("ireDesc", 50),
                  Vch("ireValor", 60)},
                 {"ctrInscMun", "pdeTipoAtiv", "ireSeq"}});

    // The key (lstId, lstCodigo) allows a code once per list. lstId is char(20), and ListCache
    // trims it before using it as a key.
    t.push_back({"LstSel",
                 {Chr("lstId", 20), Vch("lstCodigo", 20), Vch("lstValor", 60), Sml("lstOrdem")},
                 {"lstId", "lstCodigo"}});

    // mcsCodCta in the key gives one row per account per bookkeeping key.
    t.push_back({"MovCtaServ",
                 Cols({BookkeepingKeyCols(),
                       {Chr("mcsCodCta", 25), Vch("mcsNomeConta", 50), Num("mcsAliq"),
                        Num("mcsSldMesAnt"), Num("mcsSldMesAtual")}}),
                 BookkeepingKey({"mcsCodCta"})});

    // The catalogue spells this table "NFSe"; the engine's names are case-insensitive, so the
    // create script's spelling is the one kept here.
    t.push_back(
        {"NFSE",
         Cols({BookkeepingKeyCols(), {Num("nfsValServPrest"),       Num("nfsValTributMun"),
                                      Num("nfsDeducoes"),           Num("nfsDescIncond"),
                                      Num("nfsIssRetido"),          Num("nfsImpProprioNFSE"),
                                      Num("nfsIssRespPropria"),     Num("nfsValTotServTom"),
                                      Num("nfsIssRetidoTerc"),      Chr("nfsItemPlanoSaude", 1),
                                      Chr("nfsItemSalaoBeleza", 1), Chr("nfsRegimeEspecial", 1),
                                      Num("nfsRepasseMedico"),      Num("nfsRepasseHosp"),
                                      Num("nfsMateriais"),          Num("nfsAutonomos"),
                                      Chr("nfsEstimativa", 1),      Chr("nfsPH", 1),
                                      Chr("nfsPagoSIAF", 1),        Num("nfsIssRecolher"),
                                      Num("nfsValorGuia"),          Vch("nfsJustificativa", 60),
                                      Num("nfsValPlanoSaude"),      Num("nfsValSalaoBeleza")}}),
         BookkeepingKey()});

    // OutRecMicEmp has no key column beyond the bookkeeping key.
    t.push_back({"OutRecMicEmp",
                 Cols({BookkeepingKeyCols(),
                       {Num("micValUFM"), Num("micRecServ"), Num("micRecCom"), Num("micRecInd"),
                        Num("micRecFin"), Num("micOutRec"), Num("micRecTotUFM")}}),
                 BookkeepingKey()});

    // One row per registration and pdeTipoAtiv, the pair that InfRegEst and ValRegEst also begin
    // their keys with.
    t.push_back({"PedEst",
                 {Int("ctrInscMun"), Sml("pdeTipoAtiv"), Num("pdeValRecEst"), Chr("pdeAlt", 1)},
                 {"ctrInscMun", "pdeTipoAtiv"}});

    // Keyed by registration and qscCNPJCPF.
    t.push_back(
        {"QuadSoc", Cols({{Int("ctrInscMun")}, QuadSocTail()}), {"ctrInscMun", "qscCNPJCPF"}});

    // The annual copy places dcaAnoBase and dcaSeq before qscCNPJCPF in the key.
    t.push_back({"QuadSocAnual",
                 Cols({AnnualKeyCols(), QuadSocTail()}),
                 {"ctrInscMun", "dcaAnoBase", "dcaSeq", "qscCNPJCPF"}});

    // Recibo's own four-column key does not use the bookkeeping key.
    t.push_back(
        {"Recibo",
         {Int("ctrInscMun"), Chr("rcbTipo", 1), Int("rcbCompet"), Sml("rcbDclSeq"),
          Num("rcbValRecBruta"), Num("rcbValImp"), Vch("rcbAut", 200), Vch("rcbNome", 60),
          Vch("rcbEndRua", 60), Vch("rcbEndComplem", 60), Ts("rcbDtHrRec"), Ts("rcbDtVenc")},
         {"ctrInscMun", "rcbTipo", "rcbCompet", "rcbDclSeq"}});

    // Keyed by registration and repCPF.
    t.push_back({"RepresOrgFaz",
                 Cols({{Int("ctrInscMun")}, RepresOrgFazTail()}),
                 {"ctrInscMun", "repCPF"}});

    // The annual copy places dcaAnoBase and dcaSeq before repCPF in the key.
    t.push_back({"RepresOrgFazAnual",
                 Cols({AnnualKeyCols(), RepresOrgFazTail()}),
                 {"ctrInscMun", "dcaAnoBase", "dcaSeq", "repCPF"}});

    // Keyed by year and month, both smallint.
    t.push_back({"SELIC",
                 {Sml("slcAno"), Sml("slcMes"), Num("slcValMes"), Num("slcValAcum")},
                 {"slcAno", "slcMes"}});

    // The key ends in svpTipoReg and svpSeqDoc. Lookups by kind, series and number use
    // ixServPrestDoc instead.
    t.push_back({"ServPrest",
                 Cols({BookkeepingKeyCols(),
                       {Chr("svpTipoReg", 1),     Int("svpSeqDoc"),      Ts("svpDtDoc"),
                        Sml("svpEspDoc"),         Chr("svpSerDoc", 5),   Chr("svpNumDoc", 15),
                        Num("svpValServ"),        Chr("svpDocCanc", 1),  Num("svpImpAliq"),
                        Num("svpImpValor"),       Num("svpSTValor"),     Int("svpSTInscMun"),
                        Chr("svpCNPJCPFTom", 14), Int("svpNuTiq"),       Vch("svpMun", 30),
                        Chr("svpUF", 2),          Num("svpPassAer"),     Num("svpDiarias"),
                        Num("svpRedBaseCalc"),    Num("svpImpReduzido"), Num("svpComplImposto")}}),
                 BookkeepingKey({"svpTipoReg", "svpSeqDoc"})});

    // The key ends in svtTipoReg and svtSeqDoc. Three indexes serve lookups by document, by the
    // provider's CNPJ/CPF and by the provider's registration.
    t.push_back(
        {"ServTom",
         Cols({BookkeepingKeyCols(),
               {Chr("svtTipoReg", 1),    Int("svtSeqDoc"),        Sml("svtEspDoc"),
                Chr("svtSerDoc", 5),     Chr("svtNumDoc", 15),    Sml("svtTipoServ"),
                Ts("svtDtDoc"),          Ts("svtDtPag"),          Num("svtValTot"),
                Num("svtValDed"),        Num("svtAliqST"),        Num("svtValST"),
                Num("svtValRS"),         Int("svtPrestInscMun"),  Chr("svtPrestCNPJCPF", 14),
                Vch("svtPrestNome", 60), Int("svtMatObra"),       Num("svtAliqRS"),
                Num("svtRedBaseCalc"),   Num("svtImpReduzido"),   Num("svtComplImposto"),
                Num("svtMaterial"),      Num("svtSubEmpreitado"), Num("svtImpostoPagoSubEmp"),
                Num("svtAliqCPOM"),      Num("svtValCPOM")}}),
         BookkeepingKey({"svtTipoReg", "svtSeqDoc"})});

    // ualNumUnid in the key gives one row per unit per bookkeeping key.
    t.push_back(
        {"UnidAlien",
         Cols({BookkeepingKeyCols(),
               {Chr("ualNumUnid", 5), Num("ualFracIdeal"), Num("ualQtTerr"), Ts("ualDtVenda"),
                Num("ualValVenda"), Num("ualEmpReal"), Num("ualEmpTotal"), Num("ualDeducoes"),
                Num("ualBaseCalc"), Num("ualImpDev"), Chr("ualComprom", 1)}}),
         BookkeepingKey({"ualNumUnid"})});

    // Rows are numbered by vreSeq within each registration and pdeTipoAtiv.
    t.push_back({"ValRegEst",
                 {Int("ctrInscMun"), Sml("pdeTipoAtiv"), Sml("vreSeq"), Vch("vreDesc", 40),
                  Chr("vreTipoReg", 1), Num("vreQuant"), Num("vreValUnit"), Num("vreValTot")},
                 {"ctrInscMun", "pdeTipoAtiv", "vreSeq"}});

    // vclPrefixo in the key gives one row per vehicle per bookkeeping key.
    t.push_back({"Veiculo", Cols({BookkeepingKeyCols(), {Chr("vclPrefixo", 8)}}),
                 BookkeepingKey({"vclPrefixo"})});

    // Not in the catalogue, but made by the same create script.
    t.push_back({"UFM", {Sml("ufmAno"), Sml("ufmMes"), Num("ufmValMes")}, {"ufmAno", "ufmMes"}});

    return t;
}

using CodeText = std::pair<const char*, const char*>;

// Collects ListSeedRow values for every list in one vector. Each call restarts the order at 1, so
// one call should cover one whole list.
class ListBuilder {
public:
    // Rows with explicit codes, in display order.
    void Coded(const char* id, std::initializer_list<CodeText> rows) {
        int order = 0;
        // The order is pre-incremented, so the first row gets 1.
        for (const auto& [code, text] : rows) rows_.push_back({id, code, text, ++order});
    }

    // Rows numbered "1", "2", ... in display order.
    void Numbered(const char* id, std::initializer_list<const char*> texts) {
        // Holds codes for up to 20 rows. NATJUR, the longest numbered list below, has 19.
        static const char* const kCodes[] = {"1",  "2",  "3",  "4",  "5",  "6",  "7",
                                             "8",  "9",  "10", "11", "12", "13", "14",
                                             "15", "16", "17", "18", "19", "20"};
        int order = 0;
        for (const char* text : texts) {
            // Numbered("DCAFINALID", {"Normal", "Baixa", "Retificadora"}) gives codes "1", "2" and
            // "3" with orders 1, 2 and 3.
            rows_.push_back({id, kCodes[order], text, order + 1});
            ++order;
        }
    }

    // Rows whose code is the text itself (the rate lists).
    void SelfCoded(const char* id, std::initializer_list<const char*> texts) {
        int order = 0;
        // The stored code is the displayed text itself.
        for (const char* text : texts) rows_.push_back({id, text, text, ++order});
    }

    // Moves the collected rows out; called once, at the end of BuildSeedLists.
    std::vector<ListSeedRow> Take() { return std::move(rows_); }

private:
    std::vector<ListSeedRow> rows_;
};

// Lists are seeded in this order, and ListInsertScript keeps it. List ids are written in upper
// case, the form in which ListCache keys them.
std::vector<ListSeedRow> BuildSeedLists() {
    ListBuilder b;

    // Codes use a decimal comma. IsListedRate compares a rate text with these codes exactly, so a
    // rate must be written "2,0", not "2".
    b.SelfCoded("ALIQISS", {"2,0", "2,5", "3,0", "4,0", "5,0"});

    // The codes are not contiguous (there is no "5", and there are "88" and "99"), so they are
    // given explicitly.
    b.Coded("DOCFISCAUT", {{"1", "Nota Fiscal de Serviço"},
                           {"2", "Nota Fiscal Simplificada"},
                           {"3", "Nota Fiscal Fatura de Serviço"},
                           {"4", "Nota Fiscal Modelo 1 ou 1A"},
                           {"6", "TALAO Modelo 1 ou 1A"},
                           {"7", "FORM.CONTINUO Mod 1 ou 1A"},
                           {"88", "NFS-e"},
                           {"99", "Outros"}});

    // Uses the same codes as DOCFISCAUT, so one code gives the long text in one list and the short
    // one in the other.
    b.Coded("DOCFISCAUTABR", {{"1", "NFS"},
                              {"2", "NFS-S"},
                              {"3", "NFFS"},
                              {"4", "NF-M1"},
                              {"6", "TAL-NF-M1/1A"},
                              {"7", "FC-NF-M1/1A"},
                              {"88", "NFS-e"},
                              {"99", "O"}});

    // Numbered lists get codes "1" upward in the order the texts are listed.
    b.Numbered("DOCFISCMAT",
               {"Nota Fiscal - Fatura", "Modelo 1 ou 1A", "Nota de Venda a Consumidor"});

    b.Numbered("TIPOSERVPUBL", {"Produção", "Arte-finalização", "Veiculação"});

    b.Numbered("TIPOSERVPLANSAU", {"Hospitalar", "Ambulatorial"});

    b.Numbered("CCIVQUALIF", {"Empreiteiro", "Administrador", "Sub-empreiteiro", "Incorporador"});

    b.Coded("CCIVDEDUCAO", {{"C", "Comprovada"}, {"E", "Estimada"}});

    b.Numbered("DCAFINALID", {"Normal", "Baixa", "Retificadora"});

    b.Numbered("DCAENQUAD", {"Tributado", "Isento", "Imune", "Microempresa"});

    b.Numbered("DCABASEIMP",
               {"Receita bruta", "Receita bruta com deduções", "Núm. de prof. habilitados",
                "Número de veículos", "Estimativa fiscal"});

    b.Numbered("ATIVIDADEREGEST",
               {"Estacionamento / Lavagem de Veículos", "Salão de Beleza e Congêneres", "Motel",
                "Jogo Eletrônico / Bilhar", "Academia", "Quadra de Esporte", "Lavanderia",
                "Táxi-lotação", "Creche", "Oficina Mecânica"});

    // Of the header lists, REGEST04CAB, 06CAB and 07CAB are not seeded.
    b.Numbered("REGEST01CAB", {"Serviço", "Quant. Média Mensal", "Preço Unitário", "Total Mensal"});
    b.Numbered("REGEST02CAB", {"Serviço", "Quant. Média Mensal", "Preço Unitário", "Total Mensal"});
    b.Numbered("REGEST03CAB",
               {"Tipo de Quarto", "Quantidade de Quartos", "Preço/hora", "Receita Total Mensal"});
    b.Numbered("REGEST05CAB", {"Modalidades", "Nº de Alunos", "Preço Médio", "Total Mensal"});
    b.Numbered("REGEST08CAB", {"Nome da Linha", "Nº de Veículos", "Nº de Passageiros/Mês",
                               "Total Mensal de Passageiros"});
    b.Numbered("REGEST09CAB", {"Serviço", "Nº Crianças", "Preço Médio", "Total Mensal"});
    b.Numbered("REGEST10CAB", {"Serviço", "Quant. Média Mensal", "Preço/hora", "Total Mensal"});

    // Of the data lists, REGEST08DADOS is not seeded.
    b.Numbered("REGEST01DADOS", {"Área total (m2)", "Número de boxes"});
    b.Numbered("REGEST02DADOS",
               {"Área total (m2)", "Pessoas locadoras de espaço (quant.)",
                "Total de profissionais na atividade fim", "Receita repassada aos autônomos",
                "Produtos diretamente aplicados na ativ. (valor)", "Total de aluguel mensal"});
    b.Numbered("REGEST03DADOS", {"Área total (m2)", "Número de empregados",
                                 "Consumo de luz (kWh/mês)", "Consumo de água (m3/mês)"});
    b.Numbered("REGEST04DADOS",
               {"Área total (m2)", "Número de empregados", "Número de máquinas/mesas",
                "Número de fichas vendidas/mês", "Valor médio da ficha", "Aluguel mensal"});
    b.Numbered("REGEST05DADOS", {"Área total (m2)", "Número de empregados", "Aluguel mensal"});
    b.Numbered("REGEST06DADOS", {"Número de empregados", "Número de quadras",
                                 "Número horas locadas/mês", "Valor médio/hora"});
    b.Numbered("REGEST07DADOS", {"Área total (m2)", "Aluguel mensal", "Número de empregados",
                                 "Número de máquinas de lavar", "Número de máquinas de secar",
                                 "Consumo água (m3)", "Consumo luz (kWh/mês)"});
    b.Numbered("REGEST09DADOS", {"Área total (m2)", "Número de empregados", "Aluguel mensal",
                                 "Consumo de água (m3/mês)", "Consumo luz (kWh/mês)"});
    b.Numbered("REGEST10DADOS", {"Área total (m2)", "Número de empregados", "Aluguel mensal"});

    // Of the value lists, REGEST04TABVAL, 06TABVAL and 07TABVAL are not seeded.
    b.Numbered("REGEST01TABVAL", {"Mensal", "Turno", "Hora", "Lavagem"});
    b.Numbered("REGEST02TABVAL", {"Corte", "Lavagem", "Manicure", "Pedicure", "Maquiagem",
                                  "Limpeza de pele", "Depilação", "Bronzeamento", "Massagem"});
    b.Numbered("REGEST03TABVAL", {"Standard", "Luxo", "Suíte", "Outros"});
    b.Numbered("REGEST05TABVAL", {"Musculação", "Ginástica", "Dança", "Natação", "Hidroginástica",
                                  "Massagem", "Outros"});
    b.Numbered("REGEST08TABVAL", {"Outros"});
    b.Numbered("REGEST09TABVAL", {"Turno integral", "Turno parcial", "Outros"});
    b.Numbered("REGEST10TABVAL", {"Elétrica", "Chapeação e pintura", "Regulagem de motor",
                                  "Mecânica geral", "Outros"});

    // 19 texts, coded "1" to "19".
    b.Numbered(
        "NATJUR",
        {"Sociedade por Quotas de Responsabilidade Limitada", "Sociedade Anônima ou Companhia",
         "Firma Individual", "Sociedade Cooperativa", "Consórcio de Empresas", "Sociedade Civil",
         "Fundação", "Associação", "Órgão da Administração Pública",
         "Sociedade Empresária em Nome Coletivo", "Sociedade Empresária em Comandita Simples",
         "Sociedade Empresária LTDA", "Sociedade Comandita por Ações", "Sociedade Simples",
         "Sociedade Simples em Nome Coletivo", "Sociedade Simples em Comandita Simples",
         "Sociedade Simples LTDA", "Empresário", "Outra Forma de Organização"});

    // Four entries, coded "1" to "4".
    b.Numbered("ORGREG", {"Junta Comercial", "Serviço de Registro Civil das Pessoas Jurídicas",
                          "OAB (Ordem dos Advogados do Brasil)", "Outros"});

    // Six entries, coded "1" to "6".
    b.Numbered("SITESTAB", {"Único", "Filial de Matriz Sediada em Quelmar",
                            "Filial de Matriz Sediada Fora de Quelmar",
                            "Matriz com Filial(is) Sediada(s) em Quelmar",
                            "Matriz com Filial(is) Sediada(s) Fora de Quelmar",
                            "Matriz com Filial(is) Sediada(s) em Quelmar e Fora"});

    // The blank entry lets a document carry no reduction.
    b.Coded("REDBC", {{"0", "  "}, {"40", "40 %"}});

    // Fourteen self-coded rates, some with two decimals such as "2,79". As with ALIQISS, a rate
    // matches only when written with the same digits and comma.
    b.SelfCoded("ALIQST", {"2,0", "2,5", "2,79", "3,0", "3,5", "3,84", "3,87", "4,0", "4,23",
                           "4,26", "4,31", "4,61", "4,65", "5,0"});

    // Returns the rows of every list in one vector.
    return b.Take();
}

}  // namespace

const std::vector<TableDef>& SchemaTables() {
    // Built on the first call; the language makes that initialisation happen once even with
    // concurrent callers.
    static const std::vector<TableDef> tables = BuildTables();
    return tables;
}

const std::vector<IndexDef>& SchemaIndexes() {
    // The duplicate-document test finds a document by declarant, kind, series
    // and number, whatever competence it lies in; the register and the
    // services taken find a taker or provider by CNPJ/CPF or registration.
    static const std::vector<IndexDef> indexes = {
        {"ixServPrestDoc", "ServPrest", {"ctrInscMun", "svpEspDoc", "svpSerDoc", "svpNumDoc"}},
        {"ixServTomDoc", "ServTom", {"ctrInscMun", "svtEspDoc", "svtSerDoc", "svtNumDoc"}},
        {"ixServTomPrestCNPJCPF", "ServTom", {"ctrInscMun", "svtPrestCNPJCPF"}},
        {"ixServTomPrestInscMun", "ServTom", {"ctrInscMun", "svtPrestInscMun"}},
        {"ixCadTomPrestCNPJCPF", "CadTomPrest", {"ctrInscMun", "tpsCNPJCPF"}},
        {"ixCadTomPrestInscMun", "CadTomPrest", {"ctrInscMun", "tpsInscMun"}},
    };
    return indexes;
}

const TableDef& AliquotaTable() {
    // Kept out of SchemaTables, so CreateScript does not make it. The key (aliqEscrit, aliqCompet)
    // allows one rate per type per start.
    static const TableDef table{"aliquota",
                                {Sml("aliqEscrit"), Int("aliqCompet"), Num("aliqValor")},
                                {"aliqEscrit", "aliqCompet"}};
    return table;
}

const TableDef* FindTable(const QString& name) {
    for (const TableDef& table : SchemaTables()) {
        // The match ignores case, so "nfse" finds NFSE.
        if (QString::compare(name, QString::fromLatin1(table.name), Qt::CaseInsensitive) == 0)
            return &table;
    }
    // aliquota is checked only after every schema table.
    const TableDef& aliquota = AliquotaTable();
    if (QString::compare(name, QString::fromLatin1(aliquota.name), Qt::CaseInsensitive) == 0)
        return &aliquota;
    return nullptr;
}

const std::vector<ListSeedRow>& SeedLists() {
    // Built once, on the first call.
    static const std::vector<ListSeedRow> rows = BuildSeedLists();
    return rows;
}

const std::vector<RateSeedRow>& SeedRates() {
    // The rows are (aliqEscrit, aliqCompet, aliqValor). For type 17, RateInForce gives 5.0 before
    // 200801, 2.0 from 200801 to 201303, and 3.5 from 201304. A start of 0 covers every earlier
    // competence, and a type with no row gives 0.0.
    static const std::vector<RateSeedRow> rows = {
        {2, 0, 5.0},       {2, 200601, 3.0},  {3, 0, 5.0},  {17, 0, 5.0},
        {17, 200801, 2.0}, {17, 201304, 3.5}, {18, 0, 5.0},
    };
    return rows;
}

}  // namespace vardo
