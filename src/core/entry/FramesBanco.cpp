/*
 * Builds the two frames for a bank bookkeeping's service revenue accounts, both over MovCtaServ.
 * The first is a grid of the accounts with their balances and a computed base and tax. The second
 * is the form that the grid's Incluir action opens to add an account by hand. A single test,
 * ContaDigitavel on the bookkeeping key, both locks the grid's account code, name and rate and
 * offers the Incluir and Excluir actions. So an account can be typed only when it can also be
 * added and deleted.
 */
#include "entry/FramesBanco.h"

#include "entry/FrameRules.h"

#include "model/Bookkeeping.h"
#include "rules/MovCtaServRules.h"

namespace vardo {

namespace {

using K = EditorKind;

// The account itself follows the chart, except in a rectifying declaration.
bool ContaDoPlano(const Dataset&, int, const BookkeepingKey& key) {
    // Only the key is read; the dataset and row are ignored, so every row of the grid is locked,
    // or open, together.
    return !ContaDigitavel(key);
}

}  // namespace

// Builds a new vector on each call. The grid's Incluir dialog names its form by the same string as
// the second frame, "TfmIncluiMovCtaServ", so the two names have to stay in step.
std::vector<EntryFrameDef> FramesBanco() {
    // Both balance columns carry this group, so the previous and current month balances are
    // grouped under one caption.
    const char* const acumulados = "Valores Acumulados";
    std::vector<EntryFrameDef> f;
    f.push_back(
        {.code = Tela::SrvPrestRegEsp,
         .name = "TfrDclMensSrvPrestRegEsp",
         .table = "MovCtaServ",
         .rules = FrameRules<MovCtaServRules>,
         .columns = {{.field = "mcsCodCta",
                      .caption = "Código da Conta",
                      .editor = K::Code,
                      .width = 16,
                      .lockedIn = ContaDoPlano},
                     {.field = "mcsNomeConta",
                      .caption = "Descrição",
                      .width = 30,
                      .lockedIn = ContaDoPlano},
                     {.field = "mcsAliq",
                      .caption = "Alíquota",
                      .editor = K::RateList,
                      .width = 6,
                      .list = "ALIQISS",
                      .lockedIn = ContaDoPlano},
                     {.field = "mcsSldMesAnt",
                      .caption = "Mês Anterior",
                      .editor = K::Money,
                      .width = 14,
                      .group = acumulados,
                      .total = true},
                     {.field = "mcsSldMesAtual",
                      .caption = "Mês Atual",
                      .editor = K::Money,
                      .width = 14,
                      .group = acumulados,
                      .total = true},
                     {.caption = "Base de Cálculo",
                      .editor = K::Money,
                      .width = 14,
                      .readOnly = true,
                      .total = true,
                      .compute = [](const Dataset& ds, int row) -> QVariant {
                          // The column has no field of its own; BaseCalculoConta works its value
                          // out from the row, which is why it is read-only and only totalled.
                          return BaseCalculoConta(ds, row);
                      }},
                     {.caption = "Imposto",
                      .editor = K::Money,
                      .width = 12,
                      .readOnly = true,
                      .total = true,
                      .compute = [](const Dataset& ds, int row) -> QVariant {
                          // ImpostoConta works the tax out from the row in the same way, so it is
                          // read-only and totalled like the base.
                          return ImpostoConta(ds, row);
                      }}},
         // The accounts come from the chart, or from the inclusion form.
         .canInsert = false,
         .warning = {"A lista de contas deste quadro deve ser atualizada na pasta \"Cadastro do "
                     "Declarante\", na aba \"Contas de Receitas\"."},
         .actions = {{.caption = "&Incluir",
                      .objectName = "bbIncluirConta",
                      .applies = ContaDigitavel,
                      .dialog = {.form = "TfmIncluiMovCtaServ",
                                 .objectName = "TfmIncluiMovCtaServ",
                                 .title = "Inclusão de Serviços Prestados",
                                 .accept = "&Incluir",
                                 .acceptName = "bbIncluir"}},
                     // An account typed here by mistake may go again.
                     {.caption = "&Excluir",
                      .objectName = "bbExcluirConta",
                      .run = ExcluiContaNaTela,
                      .applies = ContaDigitavel},
                     {.caption = "Limpar Mês Anterior",
                      .objectName = "bbLimparMesAnt",
                      .run = LimpaMesAnterior}},
         .enter = EntraContasServico});
    // The form sets no width or lockedIn, so all its fields are open. It takes the rate from a
    // PickList over the same ALIQISS list where the grid uses a RateList.
    f.push_back(
        {.kind = FrameKind::Form,
         .name = "TfmIncluiMovCtaServ",
         .table = "MovCtaServ",
         .rules = FrameRules<MovCtaServRules, true>,
         .columns = {
             {.field = "mcsCodCta",
              .caption = "Código da Conta:",
              .editor = K::Code,
              .objectName = "edCodConta"},
             {.field = "mcsNomeConta", .caption = "Descrição:", .objectName = "edDescricao"},
             {.field = "mcsAliq",
              .caption = "Alíquota:",
              .editor = K::PickList,
              .list = "ALIQISS",
              .objectName = "cbAliquota"},
             {.field = "mcsSldMesAnt",
              .caption = "MesAnterior:",
              .editor = K::Money,
              .objectName = "edMesAnterior"},
             {.field = "mcsSldMesAtual",
              .caption = "Mes Atual:",
              .editor = K::Money,
              .objectName = "edMesAtual"}}});
    // The grid comes first and the form second.
    return f;
}

}  // namespace vardo
