/*
 * Builds the three frames of the fiscal coupon tab. The first is a master grid of the declarant's
 * machines over Equip. The second is a detail grid of day rows over EquipDia, linked to it by
 * maqNum. The third is the machine form over Equip, which the grid's Cad. Máq. and Selecionar
 * actions open. The parallel name tables below give, for each counter index, the field and object
 * names that the day grid and the machine form lay out in loops.
 */
#include "entry/FramesCupom.h"

#include "entry/FrameRules.h"

#include "io/ImportaCupom.h"
#include "model/Bookkeeping.h"
#include "rules/EquipRules.h"

namespace vardo {

namespace {

using K = EditorKind;

// Each table has kContadores slots and is read at the same index i, where entry i belongs to
// counter i + 1. The tables therefore have to stay in step with one another.
const char* const kValor[kContadores] = {"mqdValCtd1", "mqdValCtd2", "mqdValCtd3", "mqdValCtd4",
                                         "mqdValCtd5", "mqdValCtd6", "mqdValCtd7", "mqdValCtd8",
                                         "mqdValCtd9", "mqdValCtd10"};
const char* const kDesconto[kContadores] = {"mqdDesc1", "mqdDesc2", "mqdDesc3", "mqdDesc4",
                                            "mqdDesc5", "mqdDesc6", "mqdDesc7", "mqdDesc8",
                                            "mqdDesc9", "mqdDesc10"};
const char* const kCancelado[kContadores] = {"mqdCanc1", "mqdCanc2", "mqdCanc3", "mqdCanc4",
                                             "mqdCanc5", "mqdCanc6", "mqdCanc7", "mqdCanc8",
                                             "mqdCanc9", "mqdCanc10"};
const char* const kNumCtd[kContadores] = {"maqNumCtd1", "maqNumCtd2", "maqNumCtd3", "maqNumCtd4",
                                          "maqNumCtd5", "maqNumCtd6", "maqNumCtd7", "maqNumCtd8",
                                          "maqNumCtd9", "maqNumCtd10"};
const char* const kAliqCtd[kContadores] = {
    "maqAliqCtd1", "maqAliqCtd2", "maqAliqCtd3", "maqAliqCtd4", "maqAliqCtd5",
    "maqAliqCtd6", "maqAliqCtd7", "maqAliqCtd8", "maqAliqCtd9", "maqAliqCtd10"};
const char* const kNumCtdName[kContadores] = {
    "dbedNumCtd1", "dbedNumCtd2", "dbedNumCtd3", "dbedNumCtd4", "dbedNumCtd5",
    "dbedNumCtd6", "dbedNumCtd7", "dbedNumCtd8", "dbedNumCtd9", "dbedNumCtd10"};
const char* const kAliqCtdName[kContadores] = {
    "dblcAliqCtd1", "dblcAliqCtd2", "dblcAliqCtd3", "dblcAliqCtd4", "dblcAliqCtd5",
    "dblcAliqCtd6", "dblcAliqCtd7", "dblcAliqCtd8", "dblcAliqCtd9", "dblcAliqCtd10"};
const char* const kContador[kContadores] = {"Contador 1", "Contador 2", "Contador 3", "Contador 4",
                                            "Contador 5", "Contador 6", "Contador 7", "Contador 8",
                                            "Contador 9", "Contador 10"};

// Starts with the read-only day number, which has no page. Counter index i then adds its value,
// discount and cancelled amount, all on page i + 1. The grid thus holds 1 + 3 × kContadores
// columns; counter index 0, for example, fills page 1.
std::vector<EntryColumn> Dias() {
    std::vector<EntryColumn> c{
        {.field = "mqdDia", .caption = "Dia", .editor = K::Digits, .width = 4, .readOnly = true}};
    for (int i = 0; i < kContadores; ++i) {
        c.push_back({.field = kValor[i],
                     .caption = "Valor",
                     .editor = K::Money,
                     .width = 14,
                     .page = i + 1});
        c.push_back({.field = kDesconto[i],
                     .caption = "Desconto",
                     .editor = K::Money,
                     .width = 14,
                     .page = i + 1});
        c.push_back({.field = kCancelado[i],
                     .caption = "Cancelado",
                     .editor = K::Money,
                     .width = 14,
                     .page = i + 1});
    }
    return c;
}

// Lays out the machine form. The number cannot change once saved, and it is followed by the
// machine's description fields and three seals, all sharing one caption. The credentialed CGCTE is
// typed as digits.
std::vector<EntryColumn> Maquina() {
    const char* const lacre = "N° Lacre ";
    std::vector<EntryColumn> c{
        {.field = "maqNum",
         .caption = "Número",
         .editor = K::Code,
         .objectName = "dbedNum",
         .fixedOnceSaved = true},
        {.field = "maqMarca", .caption = "Marca", .objectName = "dbedMarca"},
        {.field = "maqVersao", .caption = "Versão", .objectName = "dbedVersao"},
        {.field = "maqModelo", .caption = "Modelo", .objectName = "dbedModelo"},
        {.field = "maqTipo", .caption = "Tipo", .objectName = "dbedTipo"},
        {.field = "maqLacre1", .caption = lacre, .objectName = "dbedLacre1"},
        {.field = "maqLacre2", .caption = lacre, .objectName = "dbedLacre2"},
        {.field = "maqLacre3", .caption = lacre, .objectName = "dbedLacre3"},
        {.field = "maqCNPJCred",
         .caption = "CGCTE Credenciado para intervenção",
         .editor = K::Digits,
         .objectName = "dbedCNPJCred"}};
    // Each counter adds a number and a rate picked from ALIQISS, all in the Contadores group. Only
    // counter index 0 sets startsColumn, so the counter pairs begin one new column together.
    for (int i = 0; i < kContadores; ++i) {
        c.push_back({.field = kNumCtd[i],
                     .caption = kContador[i],
                     .editor = K::Digits,
                     .group = " Contadores ",
                     .objectName = kNumCtdName[i],
                     .startsColumn = i == 0});
        c.push_back({.field = kAliqCtd[i],
                     .caption = "Alíquota",
                     .editor = K::PickList,
                     .group = " Contadores ",
                     .list = "ALIQISS",
                     .objectName = kAliqCtdName[i]});
    }
    return c;
}

}  // namespace

std::vector<EntryFrameDef> FramesCupom() {
    // The master grid shows only the read-only machine number. Cad. Máq. opens TfmCadMaq plainly,
    // while Selecionar opens it with currentRow set and is also tied to row activation.
    std::vector<EntryFrameDef> f;
    // The declarant's machines; the selected one's day rows below.
    f.push_back(
        {.kind = FrameKind::MasterDetail,
         .code = Tela::CupomFiscal,
         .name = "TfrDclMensCupomFiscal",
         .table = "Equip",
         .key = FrameKey::Declarant,
         .rules = FrameRules<EquipRules>,
         .columns = {{.field = "maqNum",
                      .caption = "Máquina",
                      .editor = K::Code,
                      .width = 12,
                      .readOnly = true}},
         // Machines come from their form.
         .canInsert = false,
         .detail = [] { return EntryFrameByName(QStringLiteral("TfrDclMensCupomFiscalDia")); },
         .links = {{"maqNum", "maqNum"}},
         .actions = {
             {.caption = "Cad. &Máq.",
              .objectName = "bbCadMaq",
              .dialog = {.form = "TfmCadMaq",
                         .objectName = "TfmCadMaq",
                         .title = "VARDO - Emissoras de Cupom"}},
             {.caption = "&Selecionar",
              .objectName = "bbSelecionarMaq",
              .onRowActivated = true,
              .dialog = {.form = "TfmCadMaq",
                         .objectName = "TfmCadMaq",
                         .title = "VARDO - Emissoras de Cupom",
                         .currentRow = true}},
             {.caption = "&Excluir", .objectName = "bbExcluirMaq", .run = ExcluiMaquinaNaTela},
             {.caption = "&Importar Cupom ",
              .objectName = "bbImportarCupom",
              .run = ImportaCupomNaTela}}});
    // A machine's day rows: the days come with the machine, only their
    // figures are typed, a counter's on its page.
    f.push_back({.name = "TfrDclMensCupomFiscalDia",
                 .table = "EquipDia",
                 .rules = FrameRules<EquipDiaRules>,
                 .columns = Dias(),
                 .canInsert = false,
                 .pages = kContadores,
                 .pageCaption = PaginaDoContador});
    // The machine form shares Equip, the declarant key and EquipRules with the master grid, and it
    // asks before posting its changes.
    f.push_back({.kind = FrameKind::Form,
                 .name = "TfmCadMaq",
                 .table = "Equip",
                 .key = FrameKey::Declarant,
                 .rules = FrameRules<EquipRules>,
                 .columns = Maquina(),
                 .askToPost = "Deseja salvar as alterações ?"});
    // The detail and dialog frames are found by name, so "TfrDclMensCupomFiscalDia" and
    // "TfmCadMaq" must match the names given to these frames.
    return f;
}

}  // namespace vardo
