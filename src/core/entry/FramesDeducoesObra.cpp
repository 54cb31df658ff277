/*
 * Builds the three document grids of a construction work's bookkeeping. Each is an EntryFrameDef
 * over ServTom or ServPrest, restricted to one value of a record-kind field. Documento supplies
 * the four shared document columns and Valor the money columns. Each frame appends its own columns
 * in display order and binds its rules class through FrameRules. DeducoesDaObra returns them in a
 * fixed order: materials, subcontracts, then services taxed in another municipality.
 */
#include "entry/FramesDeducoesObra.h"

#include "entry/FrameRules.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/CCivDedRules.h"

namespace vardo {

namespace {

using K = EditorKind;

// Group caption shared by the document columns and the value columns placed beside them, so they
// all fall under one heading.
const char* const kDoc = "Documento Fiscal";

// Date, kind, series and number of a document, under "Documento Fiscal".
// A document the declarant issued offers only the kinds it may issue.
std::vector<EntryColumn> Documento(const char* data, const char* especie, const char* serie,
                                   const char* numero, bool authorisedKinds) {
    // Column order is fixed: date, kind, series, number. The kind picker reads list DOCFISCAUT and
    // passes authorisedKinds to the column unchanged.
    return {{.field = data, .caption = "Data", .editor = K::Date, .width = 10, .group = kDoc},
            {.field = especie,
             .caption = "Espécie",
             .editor = K::PickList,
             .width = 22,
             .group = kDoc,
             .list = "DOCFISCAUT",
             .authorisedKinds = authorisedKinds},
            {.field = serie, .caption = "Série", .width = 5, .group = kDoc},
            {.field = numero, .caption = "Número", .editor = K::Digits, .width = 8, .group = kDoc}};
}

// A document the work received.
std::vector<EntryColumn> Fornecido() {
    // Uses the ServTom svt* document fields. authorisedKinds is false because the work received
    // these documents rather than issuing them.
    return Documento("svtDtDoc", "svtEspDoc", "svtSerDoc", "svtNumDoc", false);
}

// Money column of width 14. total decides whether the grid sums it: true for the document values,
// false for the subcontract breakdown columns.
EntryColumn Valor(const char* field, const char* caption, const char* group, bool total) {
    return {.field = field,
            .caption = caption,
            .editor = K::Money,
            .width = 14,
            .group = group,
            .total = total};
}

// "Dedução Materiais". The supplier is named by its CNPJ alone: the grid
// has no column for a registration number that the selection could fill.
EntryFrameDef DeducaoMateriais() {
    // The CNPJ column comes first, ahead of the document columns, and carries no picker.
    std::vector<EntryColumn> columns = {{.field = "svtPrestCNPJCPF",
                                         .caption = "CNPJ",
                                         .editor = K::Digits,
                                         .width = 18,
                                         .group = "Identificação do Fornecedor"}};
    for (EntryColumn& c : Fornecido()) columns.push_back(c);
    columns.push_back(Valor("svtValTot", "Valor Total", kDoc, true));
    columns.push_back(Valor("svtValDed", "Valor Dedutível", kDoc, true));
    // Only ServTom rows whose svtTipoReg equals the materials kind belong here, so this grid and
    // the subcontract grid share one table without mixing rows.
    return {.code = Tela::CCivDedMat,
            .name = "TfrDclMensCCivDedMat",
            .table = "ServTom",
            .kindField = "svtTipoReg",
            .kindValue = TipoRegTom::Materiais.latin1(),
            .rules = FrameRules<CCivDedMatRules>,
            .columns = std::move(columns)};
}

// "Dedução Subempreitadas".
EntryFrameDef DeducaoSubempreitadas() {
    const char* const subempreitada = "Subempreitada";
    const char* const prestador = "Identificação do Prestador";
    std::vector<EntryColumn> columns = Fornecido();
    columns.push_back(Valor("svtValTot", "Valor", kDoc, true));
    columns.push_back(Valor("svtMaterial", "Material", subempreitada, false));
    columns.push_back(Valor("svtSubEmpreitado", "Terceirizada", subempreitada, false));
    columns.push_back(Valor("svtImpostoPagoSubEmp", "Imp pg Terceirizada", subempreitada, false));
    columns.push_back({.field = "svtAliqST",
                       .caption = "Aliq.",
                       .editor = K::RateList,
                       .width = 6,
                       .group = subempreitada,
                       .list = "ALIQST"});
    // The registration column sets picker 1 and names svtPrestCNPJCPF as its CNPJ field, which is
    // the column appended next. The materials grid has no such column, so it types the CNPJ
    // directly.
    columns.push_back({.field = "svtPrestInscMun",
                       .caption = "Inscr.Mun.",
                       .editor = K::Digits,
                       .width = 10,
                       .group = prestador,
                       .picker = 1,
                       .pickerCnpj = "svtPrestCNPJCPF"});
    columns.push_back({.field = "svtPrestCNPJCPF",
                       .caption = "CNPJ",
                       .editor = K::Digits,
                       .width = 18,
                       .group = prestador});
    return {.code = Tela::CCivDedServ,
            .name = "TfrDclMensCCivDedServ",
            .table = "ServTom",
            .kindField = "svtTipoReg",
            .kindValue = TipoRegTom::Subempreitada.latin1(),
            .rules = FrameRules<CCivDedServRules>,
            .columns = std::move(columns)};
}

// "Serv. Tribut. em Outro Munic.". The taker's CNPJ/CPF is typed: the
// selection writes a registration number into its column, and this grid
// has none.
EntryFrameDef ServicosOutroMunicipio() {
    const char* const tomador = "Identificação do Tomador";
    // These documents are issued by the declarant, so authorisedKinds is true. The fields are the
    // ServPrest svp* ones.
    std::vector<EntryColumn> columns =
        Documento("svpDtDoc", "svpEspDoc", "svpSerDoc", "svpNumDoc", true);
    columns.push_back({.field = "svpDocCanc",
                       .caption = "Canc.",
                       .editor = K::PickList,
                       .width = 4,
                       .group = kDoc,
                       .list = "SIMNAO"});
    columns.push_back(Valor("svpValServ", "Valor Total", kDoc, true));
    columns.push_back({.field = "svpCNPJCPFTom",
                       .caption = "CNPJ / CPF",
                       .editor = K::Digits,
                       .width = 18,
                       .group = tomador});
    columns.push_back({.field = "svpMun", .caption = "Município", .width = 20, .group = tomador});
    columns.push_back({.field = "svpUF",
                       .caption = "UF",
                       .editor = K::PickList,
                       .width = 4,
                       .group = tomador,
                       .list = "SIGLASUF"});
    // Only ServPrest rows whose svpTipoReg is the out-of-municipality kind appear in this grid.
    return {.code = Tela::CCivSrvOutMun,
            .name = "TfrDclMensCCivSrvOutMun",
            .table = "ServPrest",
            .kindField = "svpTipoReg",
            .kindValue = TipoRegPrest::ForaMunicipio.latin1(),
            .rules = FrameRules<CCivSrvOutMunRules>,
            .columns = std::move(columns),
            // A cancelled document stays with its number but counts for nothing.
            .skipField = "svpDocCanc",
            .skipValue = "S"};
}

}  // namespace

// Each builder runs on every call, so each call returns fresh definitions in push order.
std::vector<EntryFrameDef> DeducoesDaObra() {
    std::vector<EntryFrameDef> f;
    f.push_back(DeducaoMateriais());
    f.push_back(DeducaoSubempreitadas());
    f.push_back(ServicosOutroMunicipio());
    return f;
}

}  // namespace vardo
