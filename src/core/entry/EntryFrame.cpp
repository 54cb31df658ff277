/*
 * Defines the entry frames, which are grids and one-row forms of the monthly bookkeeping and of
 * the declarant's register, as static tables of EntryFrameDef. Each definition names its table,
 * key, record type, rules factory and EntryColumn list. EntryFrames and RegisterFrames build their
 * tables once, on the first call. The lookups by name, tab code or table return pointers into
 * those tables, which stay valid for the program's life. The remaining functions read a
 * definition: TraitsOf turns an editor kind into input traits, EntryFilter and EntryRangeCondition
 * turn a BookkeepingKey into a dataset's filter and condition, and EntryValue, EntryTotals and
 * EntryPickList give cell values, column sums and list choices.
 */
#include "entry/EntryFrame.h"

#include "db/Dataset.h"
#include "db/ListCache.h"
#include "entry/FrameRules.h"
#include "entry/FramesBanco.h"
#include "entry/FramesCompensacao.h"
#include "entry/FramesCupom.h"
#include "entry/FramesDeducoesObra.h"
#include "entry/FramesObra.h"
#include "entry/FramesOutros.h"
#include "io/ImportaNFSe.h"
#include "model/Bookkeeping.h"
#include "rules/CadContribRules.h"
#include "rules/CadTomPrestRules.h"
#include "rules/Cadastro.h"
#include "rules/CtaServRules.h"
#include "rules/DocFiscRules.h"
#include "rules/ListaDeErros.h"
#include "rules/NFSERules.h"
#include "rules/QuadSocRules.h"
#include "rules/ServPrestRules.h"
#include "rules/ServTomRules.h"
#include "rules/TurDedLegRules.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace vardo {

// Exported question text asking the user to confirm the deletion of the selected row.
const char* const kConfirmaExclusao = "Confirma a exclusão do registro selecionado ?";

namespace {

using K = EditorKind;

// The rules of a register table, over the declarant's rows.
template <typename Rules>
std::unique_ptr<DatasetRules> RegisterRules(Dataset& ds, const RulesContext& ctx) {
    // Rules takes the user interaction and the declarant's registration in its constructor and is
    // then attached to ds; the returned pointer owns the rules object.
    auto rules = std::make_unique<Rules>(ctx.ui, ctx.key.inscMun);
    rules->attach(ds);
    return rules;
}

// CadContribRules takes the registration in attach instead of in its constructor. The declarant's
// forms therefore use this factory rather than RegisterRules, whose constructor call passes two
// arguments.
std::unique_ptr<DatasetRules> DeclarantRules(Dataset& ds, const RulesContext& ctx) {
    auto rules = std::make_unique<CadContribRules>(ctx.ui);
    rules->attach(ds, ctx.key.inscMun);
    return rules;
}

// Group names shared by many columns of the services frames; kRetido groups the retention rates
// and values of the services-taken frames.
const char* const kDoc = "Documento Fiscal";
const char* const kPrestador = "Identificação do Prestador";
const char* const kRetido = "Imposto Retido";

// Warning lines for the services-provided frames: ordinary, without tax, coupon, outside the
// municipality and reduced base.
const std::vector<const char*> kWarningPrest = {
    "ATENÇÃO: Serviços prestados por NFSE", "não devem",
    "ser lançados nesta escrituração. Usar escrituração \"NFSE - Nota Fiscal de Serviços "
    "Eletrônica\" "};
// Electronic invoices read from their XML files into the documents typed here.
const FrameAction kImportarNFSe = {
    .caption = "Importar NFS-e", .objectName = "bbImportarNFSe", .run = ImportaNFSeNaTela};

// Warning lines for the services-taken frames and for the tourism frame.
const std::vector<const char*> kWarningTom = {
    "ATENÇÃO: Serviços tomados por NFSE", "não devem",
    "ser lançados nesta escrituração. Usar escrituração \"NFSE - Nota Fiscal de Serviços "
    "Eletrônica\" "};

double Num(const Dataset& ds, int row, const char* field) {
    return ds.valueAt(row, ds.column(QLatin1String(field))).toDouble();
}

// Tourism: what is left of a service after the airfare and the per diem.
QVariant BaseTurismo(const Dataset& ds, int row) {
    // Example: value 1000, per diem 150 and airfare 300 give a base of 550. The result is not
    // clamped, so deductions above the value give a negative base.
    return Num(ds, row, "svpValServ") - Num(ds, row, "svpDiarias") - Num(ds, row, "svpPassAer");
}

// Deductible services: the retention at the row's ST rate, empty without one.
QVariant ValorRetidoDedutivel(const Dataset& ds, int row) {
    // The rate is kept as its own QVariant so that a null rate can be told apart from a zero rate.
    const QVariant rate = ds.valueAt(row, ds.column(QStringLiteral("svtAliqST")));
    if (rate.isNull()) return {};
    // The rate is a percentage. Example: rate 5 and total 2000 give 5 * 2000 / 100 = 100.
    return rate.toDouble() * Num(ds, row, "svtValTot") / 100;
}

// The document columns every services-provided grid begins with.
std::vector<EntryColumn> DocumentoPrestado(const char* canc) {
    // canc is the caption of the cancellation column, "Can." or "Canc." in the callers. That
    // column must stay last, because the tourism frame drops it with pop_back.
    return {
        {.field = "svpDtDoc", .caption = "Data", .editor = K::Date, .width = 10, .group = kDoc},
        {.field = "svpEspDoc",
         .caption = "Espécie",
         .editor = K::PickList,
         .width = 22,
         .group = kDoc,
         .list = "DOCFISCAUT",
         .authorisedKinds = true},
        {.field = "svpSerDoc", .caption = "Série", .width = 5, .group = kDoc},
        {.field = "svpNumDoc", .caption = "Número", .editor = K::Digits, .width = 8, .group = kDoc},
        {.field = "svpDocCanc",
         .caption = canc,
         .editor = K::PickList,
         .width = 4,
         .group = kDoc,
         .list = "SIMNAO"}};
}

// The provider and document columns every services-taken grid begins with.
std::vector<EntryColumn> DocumentoTomado(const char* insc, const char* cnpj, const char* especies) {
    // insc and cnpj caption the provider's registration and tax-number columns, and especies is
    // the pick-list id of the document kind. The registration column uses picker 1 and is paired
    // with the tax-number column through pickerCnpj; the services-provided frames use picker 0 for
    // their taker.
    return {{.field = "svtPrestInscMun",
             .caption = insc,
             .editor = K::Digits,
             .width = 10,
             .group = kPrestador,
             .picker = 1,
             .pickerCnpj = "svtPrestCNPJCPF"},
            {.field = "svtPrestCNPJCPF",
             .caption = cnpj,
             .editor = K::Digits,
             .width = 18,
             .group = kPrestador},
            {.field = "svtDtDoc", .caption = "Data", .editor = K::Date, .width = 10, .group = kDoc},
            {.field = "svtEspDoc",
             .caption = "Espécie",
             .editor = K::PickList,
             .width = 22,
             .group = kDoc,
             .list = especies},
            {.field = "svtSerDoc", .caption = "Série", .width = 5, .group = kDoc},
            {.field = "svtNumDoc",
             .caption = "Número",
             .editor = K::Digits,
             .width = 8,
             .group = kDoc}};
}

// Appends every further vector to first, in argument order, with a fold over the comma operator.
// first is taken by value, so a named vector passed as first is copied and left unchanged.
template <typename... More>
std::vector<EntryColumn> Join(std::vector<EntryColumn> first, More&&... more) {
    (first.insert(first.end(), more.begin(), more.end()), ...);
    return first;
}

// True when field in the dataset's current row, not a given row, holds "V" after trimming. Any
// other value, null included, counts as unmarked.
bool Marcado(const Dataset& ds, const char* field) {
    return ds.value(QLatin1String(field)).toString().trimmed() == QLatin1String("V");
}

// "Valores de NFSE": the month's NFS-e totals as the reception server gave
// them, the deductions of health plans or beauty salons, and the voucher.
EntryFrameDef ValoresDeNFSE() {
    // Group captions of the two sections of the form; the spaces around them are part of the text.
    const char* const valores = " Valores da NFSE ";
    const char* const deducoes = " Outras deduções ";
    // Each total is a read-only money column of the NFS-e row with no width, named by objectName.
    // The lambda captures valores by reference and is only called inside this function.
    auto total = [&](const char* field, const char* caption, const char* name) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Money,
                           .group = valores,
                           .readOnly = true,
                           .objectName = name};
    };
    // Captureless lambdas, so they convert to the plain function pointer that caixa's visible
    // parameter takes.
    auto saude = [](const Dataset& ds) { return Marcado(ds, "nfsItemPlanoSaude"); };
    auto salao = [](const Dataset& ds) { return Marcado(ds, "nfsItemSalaoBeleza"); };
    // A money box under the deductions group, shown only while visible returns true for the
    // dataset. The two transfer boxes follow the health-plan option, and the materials and
    // self-employed boxes follow the beauty-salon option.
    auto caixa = [&](const char* field, const char* caption, const char* name,
                     bool (*visible)(const Dataset&)) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Money,
                           .group = deducoes,
                           .objectName = name,
                           .visible = visible};
    };
    // A one-row form over the NFSE table with NFSERules. Its totals are read-only, and the option
    // fields nfsItemPlanoSaude and nfsItemSalaoBeleza decide which deduction boxes show and which
    // reference label appears. nfsValorGuia and nfsJustificativa are not marked read-only, and the
    // form's enter hook is EntraTelaNFSE.
    return {.kind = FrameKind::Form,
            .code = Tela::ServTomNFSE,
            .name = "TfrDclMensServTomNFSE",
            .table = "NFSE",
            .rules = FrameRules<NFSERules>,
            .columns =
                {total("nfsValServPrest", "Valor Total de Serviços Prestados:", "edValServPrest"),
                 total("nfsValTributMun", "Valor Total Tributado no Município:", "edValTributMun"),
                 total("nfsDeducoes", "Valor Deduções:", "edDeducoes"),
                 total("nfsDescIncond", "Valor Desconto Incondicional:", "edDescIncond"),
                 total("nfsIssRetido", "VARDO Retido por Substituto:", "edIssRetido"),
                 {.caption = "VARDO Responsabilidade Própria Total:",
                  .editor = K::Money,
                  .group = valores,
                  .readOnly = true,
                  .compute = [](const Dataset& ds, int row) -> QVariant {
                      // Not stored: the cell shows own responsibility plus the amount retained by
                      // a substitute, e.g. 120 + 30 = 150. Having compute and no field makes the
                      // column read-only through EntryColumnReadOnly.
                      return Num(ds, row, "nfsIssRespPropria") + Num(ds, row, "nfsIssRetido");
                  },
                  .objectName = "edProprioTotal"},
                 total("nfsIssRespPropria",
                       "VARDO Responsabilidade Própria a recolher:", "edIssRespPropria"),
                 total("nfsIssRetidoTerc", "VARDO Retido de Terceiros:", "edIssRetidoTerc"),
                 {.caption = "Sem outras deduções",
                  .editor = K::Option,
                  .group = deducoes,
                  .objectName = "rbSemDeducoes",
                  .startsColumn = true},
                 {.field = "nfsItemPlanoSaude",
                  .caption = "Planos de saúde",
                  .editor = K::Option,
                  .group = deducoes,
                  .objectName = "rbPlanoSaude"},
                 {.field = "nfsItemSalaoBeleza",
                  .caption = "Salões de beleza, barbearias, ...",
                  .editor = K::Option,
                  .group = deducoes,
                  .objectName = "rbSalaoBeleza"},
                 caixa("nfsRepasseMedico", "Repasse para médicos:", "edRepasseMedico", saude),
                 caixa("nfsRepasseHosp",
                       "Repasse para hospitais, clínicas, laboratórios:", "edRepasseHosp", saude),
                 caixa("nfsMateriais", "Materiais aplicados:", "edMateriais", salao),
                 caixa("nfsAutonomos", "Repasse para autônomos:", "edAutonomos", salao),
                 {.field = "nfsPagoSIAF",
                  .caption = "Pago através do SIAFI",
                  .editor = K::Flag,
                  .objectName = "cbPagoSIAF"},
                 {.field = "nfsIssRecolher",
                  .caption = "VARDO a recolher (próprio + terceiros):",
                  .editor = K::Money,
                  .readOnly = true,
                  .objectName = "edIssRecolher"},
                 {.field = "nfsValorGuia",
                  .caption = "Valor a ser considerado na guia de pagamento:",
                  .editor = K::Money,
                  .objectName = "edValorGuia"},
                 {.field = "nfsJustificativa",
                  .caption = "Justificativa:",
                  .objectName = "edJustificativa"}},
            // The row comes from the bookkeeping's totals or from the server.
            .canInsert = false,
            .labels = {{.name = "laReferencia",
                        .text = [](Database&, const BookkeepingKey&, const Dataset& ds) -> QString {
                            // Without a current row there is no item to refer to, so the label is
                            // blank.
                            if (ds.current() < 0) return {};
                            // The health-plan item is tested first, so if both flags held "V" this
                            // text would be shown.
                            if (Marcado(ds, "nfsItemPlanoSaude"))
                                return QStringLiteral("Referente a itens 4.22 e 4.23 da lista");
                            // Only reached when the health-plan flag is not "V".
                            if (Marcado(ds, "nfsItemSalaoBeleza"))
                                return QStringLiteral("Referente a itens 6.01 e 6.02 da lista");
                            // Neither item is marked, so there is no reference text.
                            return {};
                        },
                        .after = "nfsItemSalaoBeleza"}},
            // The fetch is the first action: entering a past month's tab runs it.
            .actions = {{.caption = "Buscar Valores na Base de Dados da NFSE",
                         .objectName = "bbBuscarValores",
                         .run = BuscaValoresTelaNFSE},
                        {.caption = "Gravar Valores",
                         .objectName = "bbGravarValores",
                         .run = GravaValoresTelaNFSE}},
            .enter = EntraTelaNFSE,
            .askToPost = kPerguntaGravarNFSE};
}

// Builds the monthly entry frames. kindField and kindValue become the last equality term in
// EntryFilter, so each ServPrest frame shows only one TipoRegPrest and each ServTom frame only one
// TipoRegTom. The ordinary, tourism and reduced-base frames all use TipoRegPrest::Ordinario, so
// they show the same rows with different columns and rules. A skipField of svpDocCanc with
// skipValue "S" keeps cancelled documents out of EntryTotals.
std::vector<EntryFrameDef> MakeFrames() {
    // Frames keep this order in EntryFrames, and EntryFrameByName returns the first frame with a
    // given name. The ordinary frame's detail is looked up inside a lambda, not here: calling
    // EntryFrameByName while MakeFrames fills the EntryFrames static would re-enter that static's
    // initialisation.
    std::vector<EntryFrameDef> f;
    // Group of the tax columns in the ordinary and reduced-base frames. Most column lists start
    // from DocumentoPrestado or DocumentoTomado; the public-administration frame builds its own,
    // adding svtMatObra, svtDtPag and the DOCFISCAUTABR list. The deductible frame shows its
    // retention through ValorRetidoDedutivel instead of a stored field, and the coupon frame
    // totals no column.
    const char* imposto = "Imposto";

    // Ordinary services provided.
    f.push_back(
        {.code = Tela::ServPrest,
         .name = "TfrDclMensServPrest",
         .table = "ServPrest",
         .kindField = "svpTipoReg",
         .kindValue = TipoRegPrest::Ordinario.latin1(),
         .rules = FrameRules<ServPrestRules, ServPrestVariante::Ordinaria>,
         .columns = Join(DocumentoPrestado("Can."),
                         std::vector<EntryColumn>{{.field = "svpValServ",
                                                   .caption = "Valor Serviço",
                                                   .editor = K::Money,
                                                   .width = 14,
                                                   .total = true},
                                                  {.field = "svpImpAliq",
                                                   .caption = "Alíq.",
                                                   .editor = K::Money,
                                                   .width = 6,
                                                   .group = imposto},
                                                  {.field = "svpImpValor",
                                                   .caption = "Valor",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = imposto,
                                                   .readOnly = true,
                                                   .total = true},
                                                  {.field = "svpSTValor",
                                                   .caption = "Valor",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = "Imp. Retido por Subst. Tributária",
                                                   .total = true},
                                                  {.field = "svpSTInscMun",
                                                   .caption = "Insc.Mun.",
                                                   .editor = K::Digits,
                                                   .width = 10,
                                                   .group = "Imp. Retido por Subst. Tributária",
                                                   .picker = 0,
                                                   .pickerCnpj = "svpCNPJCPFTom"},
                                                  {.field = "svpCNPJCPFTom",
                                                   .caption = "CNPJ",
                                                   .editor = K::Digits,
                                                   .width = 18,
                                                   .group = "Imp. Retido por Subst. Tributária",
                                                   .readOnly = true}}),
         .skipField = "svpDocCanc",
         .skipValue = "S",
         .warning = kWarningPrest,
         // A construction work's credit from the month before, under its documents.
         .detail = [] { return EntryFrameByName(QStringLiteral("TfrDclMensServPrestCredito")); },
         .actions = {kImportarNFSe}});

    // Services taken, on the tabs "Serviços Tomados" and "Outros Serviços Tomados".
    f.push_back({.code = Tela::SrvTomOutros,
                 .name = "TfrDclMensSrvTomNaoDed",
                 .table = "ServTom",
                 .kindField = "svtTipoReg",
                 .kindValue = TipoRegTom::NaoDedutivel.latin1(),
                 .rules = FrameRules<ServTomNaoDedRules>,
                 .columns = Join(DocumentoTomado("Inscr. Mun.", "CNPJ/CPF", "DOCFISCAUT"),
                                 std::vector<EntryColumn>{{.field = "svtValTot",
                                                           .caption = "Valor Serviço",
                                                           .editor = K::Money,
                                                           .width = 14,
                                                           .group = kDoc,
                                                           .total = true},
                                                          {.field = "svtAliqST",
                                                           .caption = "AlíqST",
                                                           .editor = K::RateList,
                                                           .width = 6,
                                                           .group = kRetido,
                                                           .list = "ALIQST"},
                                                          {.field = "svtRedBaseCalc",
                                                           .caption = "RBC",
                                                           .editor = K::PickList,
                                                           .width = 5,
                                                           .group = kRetido,
                                                           .list = "REDBC"},
                                                          {.field = "svtValST",
                                                           .caption = "Subst. Trib.",
                                                           .editor = K::Money,
                                                           .width = 12,
                                                           .group = kRetido,
                                                           .readOnly = true,
                                                           .total = true},
                                                          {.field = "svtAliqCPOM",
                                                           .caption = "Aliq CPOM",
                                                           .editor = K::RateList,
                                                           .width = 6,
                                                           .group = kRetido,
                                                           .list = "ALIQST",
                                                           .readOnlyForTypes = {TipoEsc::MicEmp}},
                                                          {.field = "svtValCPOM",
                                                           .caption = "Valor CPOM",
                                                           .editor = K::Money,
                                                           .width = 12,
                                                           .group = kRetido,
                                                           .readOnly = true,
                                                           .total = true},
                                                          {.field = "svtAliqRS",
                                                           .caption = "AlíqRS",
                                                           .editor = K::RateList,
                                                           .width = 6,
                                                           .group = kRetido,
                                                           .list = "ALIQISS"},
                                                          {.field = "svtValRS",
                                                           .caption = "Resp. Solid.",
                                                           .editor = K::Money,
                                                           .width = 12,
                                                           .group = kRetido,
                                                           .readOnly = true,
                                                           .total = true}}),
                 .warning = kWarningTom});

    // Deductible services taken (publicity, health plans).
    f.push_back({.code = Tela::PublDedLeg,
                 .name = "TfrDclMensPublDedLeg",
                 .table = "ServTom",
                 .kindField = "svtTipoReg",
                 .kindValue = TipoRegTom::Dedutivel.latin1(),
                 .rules = FrameRules<ServTomPublRules>,
                 .columns = Join(DocumentoTomado("Inscr. Municipal", "CNPJ", "DOCFISCAUT"),
                                 std::vector<EntryColumn>{{.field = "svtValTot",
                                                           .caption = "Valor do Serviço",
                                                           .editor = K::Money,
                                                           .width = 14,
                                                           .group = kDoc,
                                                           .total = true},
                                                          {.field = "svtTipoServ",
                                                           .caption = "Tipo de Serviço",
                                                           .editor = K::PickList,
                                                           .width = 16,
                                                           .group = "Tipo de Serviço",
                                                           .list = "TIPOSERV"},
                                                          {.field = "svtAliqST",
                                                           .caption = "Alíq.",
                                                           .editor = K::RateList,
                                                           .width = 6,
                                                           .group = kRetido,
                                                           .list = "ALIQST"},
                                                          {.caption = "Valor",
                                                           .editor = K::Money,
                                                           .width = 12,
                                                           .group = kRetido,
                                                           .readOnly = true,
                                                           .total = true,
                                                           .compute = ValorRetidoDedutivel},
                                                          {.field = "svtAliqCPOM",
                                                           .caption = "AliqCPOM",
                                                           .editor = K::RateList,
                                                           .width = 6,
                                                           .group = kRetido,
                                                           .list = "ALIQST"},
                                                          {.field = "svtValCPOM",
                                                           .caption = "ValCPOM",
                                                           .editor = K::Money,
                                                           .width = 12,
                                                           .group = kRetido,
                                                           .readOnly = true,
                                                           .total = true}}),
                 .warning = kWarningTom});

    // Tourism deductions: airfare and per diem of the services provided.
    {
        // The tourism frame shows the document columns of the provided services but edits only
        // airfare and per diem. Every document column is made read-only, the value and the
        // computed base are read-only, and canInsert is false.
        std::vector<EntryColumn> doc = DocumentoPrestado("Can.");
        // This relies on DocumentoPrestado putting the cancellation column last.
        doc.pop_back();  // no cancellation column here
        // Taken by reference, so the flag is set on doc's own copies of the columns.
        for (EntryColumn& c : doc) c.readOnly = true;
        // Join copies doc. The frame keeps skipField svpDocCanc although it shows no such column,
        // so cancelled documents still stay out of its totals, including the BaseTurismo column.
        f.push_back({.code = Tela::TurDedLeg,
                     .name = "TfrDclMensTurDedLeg",
                     .table = "ServPrest",
                     .kindField = "svpTipoReg",
                     .kindValue = TipoRegPrest::Ordinario.latin1(),
                     .rules = FrameRules<TurDedLegRules>,
                     .columns = Join(doc, std::vector<EntryColumn>{{.field = "svpValServ",
                                                                    .caption = "Valor do Serviço",
                                                                    .editor = K::Money,
                                                                    .width = 14,
                                                                    .group = kDoc,
                                                                    .readOnly = true,
                                                                    .total = true},
                                                                   {.field = "svpPassAer",
                                                                    .caption = "Passagens Aéreas",
                                                                    .editor = K::Money,
                                                                    .width = 14,
                                                                    .group = "Deduções",
                                                                    .total = true},
                                                                   {.field = "svpDiarias",
                                                                    .caption = "Diárias",
                                                                    .editor = K::Money,
                                                                    .width = 14,
                                                                    .group = "Deduções",
                                                                    .total = true},
                                                                   {.caption = "Base de Cálculo",
                                                                    .editor = K::Money,
                                                                    .width = 14,
                                                                    .readOnly = true,
                                                                    .total = true,
                                                                    .compute = BaseTurismo}}),
                     .skipField = "svpDocCanc",
                     .skipValue = "S",
                     .canInsert = false,
                     .warning = kWarningTom});
    }

    // Services taken by a public administration.
    f.push_back({.code = Tela::STAdmMun,
                 .name = "TfrDclMensSTAdmMun",
                 .table = "ServTom",
                 .kindField = "svtTipoReg",
                 .kindValue = TipoRegTom::AdmMun.latin1(),
                 .rules = FrameRules<STAdmMunRules>,
                 .columns = Join(
                     std::vector<EntryColumn>{
                         {.field = "svtPrestInscMun",
                          .caption = "Inscr.Mun.",
                          .editor = K::Digits,
                          .width = 10,
                          .group = kPrestador,
                          .picker = 1,
                          .pickerCnpj = "svtPrestCNPJCPF"},
                         {.field = "svtPrestCNPJCPF",
                          .caption = "CNPJ/CPF",
                          .editor = K::Digits,
                          .width = 18,
                          .group = kPrestador},
                         {.field = "svtMatObra",
                          .caption = "Mat.Obra",
                          .editor = K::Digits,
                          .width = 10,
                          .group = kPrestador},
                         {.field = "svtDtDoc",
                          .caption = "Data",
                          .editor = K::Date,
                          .width = 10,
                          .group = kDoc},
                         {.field = "svtEspDoc",
                          .caption = "Espécie",
                          .editor = K::PickList,
                          .width = 8,
                          .group = kDoc,
                          .list = "DOCFISCAUTABR"},
                         {.field = "svtSerDoc", .caption = "Série", .width = 5, .group = kDoc},
                         {.field = "svtNumDoc",
                          .caption = "Número",
                          .editor = K::Digits,
                          .width = 8,
                          .group = kDoc},
                         {.field = "svtValTot",
                          .caption = "Valor Total",
                          .editor = K::Money,
                          .width = 14,
                          .group = kDoc,
                          .total = true},
                         {.field = "svtDtPag",
                          .caption = "Data Pgto",
                          .editor = K::Date,
                          .width = 10,
                          .group = kDoc}},
                     std::vector<EntryColumn>{{.field = "svtAliqST",
                                               .caption = "AlíqST",
                                               .editor = K::RateList,
                                               .width = 6,
                                               .group = kRetido,
                                               .list = "ALIQST"},
                                              {.field = "svtRedBaseCalc",
                                               .caption = "RBC",
                                               .editor = K::PickList,
                                               .width = 5,
                                               .group = kRetido,
                                               .list = "REDBC"},
                                              {.field = "svtValST",
                                               .caption = "Subst.Trib",
                                               .editor = K::Money,
                                               .width = 12,
                                               .group = kRetido,
                                               .readOnly = true,
                                               .total = true},
                                              {.field = "svtAliqCPOM",
                                               .caption = "AlíqCPOM",
                                               .editor = K::RateList,
                                               .width = 6,
                                               .group = kRetido,
                                               .list = "ALIQST"},
                                              {.field = "svtValCPOM",
                                               .caption = "Val CPOM",
                                               .editor = K::Money,
                                               .width = 12,
                                               .group = kRetido,
                                               .readOnly = true,
                                               .total = true},
                                              {.field = "svtAliqRS",
                                               .caption = "AlíqRS",
                                               .editor = K::RateList,
                                               .width = 6,
                                               .group = kRetido,
                                               .list = "ALIQISS"},
                                              {.field = "svtValRS",
                                               .caption = "Resp.Solid.",
                                               .editor = K::Money,
                                               .width = 12,
                                               .group = kRetido,
                                               .readOnly = true,
                                               .total = true}}),
                 .warning = kWarningTom});

    // Services provided without own tax (the tax is the taker's to retain).
    f.push_back(
        {.code = Tela::SrvPrestSemImp,
         .name = "TfrDclMensSrvPrestSemImp",
         .table = "ServPrest",
         .kindField = "svpTipoReg",
         .kindValue = TipoRegPrest::SemImposto.latin1(),
         .rules = FrameRules<ServPrestRules, ServPrestVariante::SemImposto>,
         .columns = Join(DocumentoPrestado("Canc."),
                         std::vector<EntryColumn>{{.field = "svpValServ",
                                                   .caption = "Valor do Serviço",
                                                   .editor = K::Money,
                                                   .width = 14,
                                                   .total = true},
                                                  {.field = "svpSTValor",
                                                   .caption = "Valor",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = "Imposto Retido por Subst. Trib.",
                                                   .total = true},
                                                  {.field = "svpSTInscMun",
                                                   .caption = "Insc.Municipal",
                                                   .editor = K::Digits,
                                                   .width = 10,
                                                   .group = "Imposto Retido por Subst. Trib.",
                                                   .picker = 0,
                                                   .pickerCnpj = "svpCNPJCPFTom"},
                                                  {.field = "svpCNPJCPFTom",
                                                   .caption = "CNPJ",
                                                   .editor = K::Digits,
                                                   .width = 18,
                                                   .group = "Imposto Retido por Subst. Trib."}}),
         .skipField = "svpDocCanc",
         .skipValue = "S",
         .warning = kWarningPrest,
         .actions = {kImportarNFSe}});

    // Services provided by a declarant of the fiscal-coupon type.
    f.push_back(
        {.code = Tela::SrvPrestCupom,
         .name = "TfrDclMensSrvPrestCupom",
         .table = "ServPrest",
         .kindField = "svpTipoReg",
         .kindValue = TipoRegPrest::Cupom.latin1(),
         .rules = FrameRules<ServPrestRules, ServPrestVariante::Cupom>,
         .columns = Join(
             DocumentoPrestado("Canc."),
             std::vector<EntryColumn>{
                 {.field = "svpValServ", .caption = "Valor", .editor = K::Money, .width = 14},
                 {.field = "svpNuTiq", .caption = "Nº Tíquete", .editor = K::Digits, .width = 10}}),
         .skipField = "svpDocCanc",
         .skipValue = "S",
         .warning = kWarningPrest});

    // Services taxed outside the municipality.
    f.push_back({.code = Tela::SerPrestOutMun,
                 .name = "TfrSerPrestOutMun",
                 .table = "ServPrest",
                 .kindField = "svpTipoReg",
                 .kindValue = TipoRegPrest::ForaMunicipio.latin1(),
                 .rules = FrameRules<ServPrestRules, ServPrestVariante::ForaMunicipio>,
                 .columns = Join(DocumentoPrestado("Can."),
                                 std::vector<EntryColumn>{{.field = "svpValServ",
                                                           .caption = "Valor Total",
                                                           .editor = K::Money,
                                                           .width = 14,
                                                           .group = kDoc,
                                                           .total = true},
                                                          {.field = "svpCNPJCPFTom",
                                                           .caption = "CNPJ / CPF",
                                                           .editor = K::Digits,
                                                           .width = 18,
                                                           .group = "Identificação do Tomador"},
                                                          {.field = "svpMun",
                                                           .caption = "Município/País",
                                                           .width = 20,
                                                           .group = "Identificação do Tomador"},
                                                          {.field = "svpUF",
                                                           .caption = "UF",
                                                           .editor = K::PickList,
                                                           .width = 10,
                                                           .group = "Identificação do Tomador",
                                                           .list = "UF"}}),
                 .skipField = "svpDocCanc",
                 .skipValue = "S",
                 .warning = kWarningPrest});

    // Services provided with a reduced calculation base.
    f.push_back(
        {.code = Tela::ServPrestRedBCalc,
         .name = "TfrDclMensServPrestRedBCalc",
         .table = "ServPrest",
         .kindField = "svpTipoReg",
         .kindValue = TipoRegPrest::Ordinario.latin1(),
         .rules = FrameRules<ServPrestRules, ServPrestVariante::ReducaoBase>,
         .columns = Join(DocumentoPrestado("Canc."),
                         std::vector<EntryColumn>{{.field = "svpValServ",
                                                   .caption = "Val. Serviço",
                                                   .editor = K::Money,
                                                   .width = 14,
                                                   .total = true},
                                                  {.field = "svpImpAliq",
                                                   .caption = "Alíq.",
                                                   .editor = K::Money,
                                                   .width = 6,
                                                   .group = imposto},
                                                  {.field = "svpRedBaseCalc",
                                                   .caption = "RBC",
                                                   .editor = K::PickList,
                                                   .width = 5,
                                                   .group = imposto,
                                                   .list = "REDBC"},
                                                  {.field = "svpImpReduzido",
                                                   .caption = "Reduzido",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = imposto,
                                                   .readOnly = true},
                                                  {.field = "svpComplImposto",
                                                   .caption = "Complemento",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = imposto,
                                                   .readOnly = true},
                                                  {.field = "svpImpValor",
                                                   .caption = "Val. Imposto",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = imposto,
                                                   .readOnly = true,
                                                   .total = true},
                                                  {.field = "svpSTValor",
                                                   .caption = "Valor ST",
                                                   .editor = K::Money,
                                                   .width = 12,
                                                   .group = "Retido por Subst. Tributária",
                                                   .total = true},
                                                  {.field = "svpSTInscMun",
                                                   .caption = "Insc.Munic.",
                                                   .editor = K::Digits,
                                                   .width = 10,
                                                   .group = "Retido por Subst. Tributária",
                                                   .picker = 0,
                                                   .pickerCnpj = "svpCNPJCPFTom"},
                                                  {.field = "svpCNPJCPFTom",
                                                   .caption = "CNPJ",
                                                   .editor = K::Digits,
                                                   .width = 18,
                                                   .group = "Retido por Subst. Tributária"}}),
         .skipField = "svpDocCanc",
         .skipValue = "S",
         .warning = kWarningPrest});
    // The NFS-e values form follows the frames above, and the frames of the other entry files are
    // appended after it in this order.
    f.push_back(ValoresDeNFSE());
    // Each element is moved out of the returned vector into f.
    for (EntryFrameDef& d : FramesDaObra()) f.push_back(std::move(d));
    for (EntryFrameDef& d : DeducoesDaObra()) f.push_back(std::move(d));
    for (EntryFrameDef& d : FramesDaCompensacao()) f.push_back(std::move(d));
    for (EntryFrameDef& d : FramesBanco()) f.push_back(std::move(d));
    for (EntryFrameDef& d : FramesCupom()) f.push_back(std::move(d));
    for (EntryFrameDef& d : FramesOutros()) f.push_back(std::move(d));
    // Returned by value into the EntryFrames static, which holds it for the program's life.
    return f;
}

// The bookkeeping types a declarant uses, one box each, and the
// authorisation numbers that go with two of them. The captions differ a
// little from the types' names.
std::vector<EntryColumn> TiposDeEscrituracao() {
    // Captions indexed by bookkeeping type number, 1 to 20. Entry 0 is unused so that captions[t]
    // matches type t.
    static const char* const captions[21] = {
        "",
        "Demais empresas",
        "Agência de Publicidade e Propaganda",
        "Agência de Viagem e Operadora de Turismo",
        "Empresa seguradora, companhia de aviação e outras",
        "Entidade da administração pública",
        "Prestador de serviço de limpeza, higiene, vigilância, segurança de pessoas e bens ",
        "Sociedade de Profissionais",
        "Táxi e Transporte Escolar",
        "Banco e demais entidades financeiras",
        "Equipamento Emissor de Cupom Fiscal ..........",
        "Construtora e incorporadora imobiliária",
        "Entidade Imune/Isenta ..........",
        "Microempresa ..........",
        "Regime de Estimativa",
        "Receita Bruta Com Redução de Base de Cálculo",
        "Simples Nacional",
        "Planos de Saúde",
        "Salões de Beleza, Barbearias e Congêneres",
        "Escritório de Contabilidade - Simples Nacional",
        "NFSE Nota Fiscal Eletrônica",
    };
    // Object names cbTipo1 to cbTipo20, indexed the same way as captions.
    static const char* const names[21] = {
        "",         "cbTipo1",  "cbTipo2",  "cbTipo3",  "cbTipo4",  "cbTipo5",  "cbTipo6",
        "cbTipo7",  "cbTipo8",  "cbTipo9",  "cbTipo10", "cbTipo11", "cbTipo12", "cbTipo13",
        "cbTipo14", "cbTipo15", "cbTipo16", "cbTipo17", "cbTipo18", "cbTipo19", "cbTipo20"};
    // One flag column per type, followed by the two authorisation numbers.
    std::vector<EntryColumn> fields;
    // Type numbers run from 1 to 20, and the flag column of each comes from Escrit(t).
    for (int t = 1; t <= 20; ++t)
        fields.push_back({.field = Escrit(t).flagColumn,
                          .caption = captions[t],
                          .editor = K::Flag,
                          .group = "Tipos de Escrituração",
                          .objectName = names[t],
                          // Cleaning and micro-enterprise types are no longer offered.
                          .hidden = t == TipoEsc::HigSeg || t == TipoEsc::MicEmp});
    // Authorisation number for the coupon-equipment type, typed as free single-line code. Whether
    // it is enabled is decided by AutorizacaoHabilitada over the dataset, given this field's own
    // name.
    fields.push_back({.field = "ctrAutCupom",
                      .caption = "Cupom Fiscal",
                      .editor = K::Code,
                      .group = " Nº Autorização ",
                      .objectName = "dbedAutCupom",
                      .enabled = [](const Dataset& c) {
                          return AutorizacaoHabilitada(c, QStringLiteral("ctrAutCupom"));
                      }});
    // The same arrangement for the authorisation number of the immune or exempt entity.
    fields.push_back({.field = "ctrAutImune",
                      .caption = "Imune/Isenta",
                      .editor = K::Code,
                      .group = " Nº Autorização ",
                      .objectName = "dbedAutImune",
                      .enabled = [](const Dataset& c) {
                          return AutorizacaoHabilitada(c, QStringLiteral("ctrAutImune"));
                      }});
    return fields;
}

// Builds the register form's frames: four grids (partners, accounts, authorised documents, takers
// and providers) and three one-row forms. All are keyed FrameKey::Declarant, so EntryFilter gives
// them the single term ctrInscMun. Each gets its rules through RegisterRules or DeclarantRules,
// and every grid column sets width 0.
std::vector<EntryFrameDef> MakeRegisterFrames() {
    // In the declarant's data form, ctrInscMun is fixed once saved and limited to 8 characters,
    // which TraitsOf uses instead of the column's own length. The warning line explains the
    // asterisks in the captions.
    std::vector<EntryFrameDef> g;
    // Partners: participation is typed as money, so TraitsOf allows digits, comma and dot and no
    // sign.
    g.push_back(
        {.name = "dbgQuadSoc",
         .table = "QuadSoc",
         .key = FrameKey::Declarant,
         .rules = RegisterRules<QuadSocRules>,
         .columns = {
             {.field = "qscCNPJCPF", .caption = "CPF / CNPJ", .editor = K::Digits, .width = 0},
             {.field = "qscNome", .caption = "Nome / Razão Social", .width = 0},
             {.field = "qscPartic", .caption = "Participação (%)", .editor = K::Money, .width = 0},
             {.field = "qscNumReg", .caption = "Número", .editor = K::Code, .width = 0},
             {.field = "qscOrgao", .caption = "Órgão (Sigla)", .width = 0},
             {.field = "qscForm", .caption = "Formação", .width = 0}}});
    // Accounts: the rate column uses the ALIQISS list from ListCache, and as a RateList it gets
    // both list and listTyped from TraitsOf.
    g.push_back(
        {.name = "dbgContas",
         .table = "CtaServ",
         .key = FrameKey::Declarant,
         .rules = RegisterRules<CtaServRules>,
         .columns = {
             {.field = "ctaCod", .caption = "Código da Conta", .editor = K::Code, .width = 0},
             {.field = "ctaDesc", .caption = "Descrição", .width = 0},
             {.field = "ctaAliq",
              .caption = "Alíquota",
              .editor = K::RateList,
              .width = 0,
              .list = "ALIQISS"}}});
    // Authorised documents: dcfAut allows digits plus the slash given in extraChars, which gives
    // the class [0-9\/]. It has no hyphen there, so it takes no sign.
    g.push_back(
        {.name = "dbgDocFisc",
         .table = "DocFisc",
         .key = FrameKey::Declarant,
         .rules = RegisterRules<DocFiscRules>,
         .columns = {
             {.field = "dcfEspDoc",
              .caption = "Espécie",
              .editor = K::PickList,
              .width = 0,
              .list = "DOCFISCAUT"},
             {.field = "dcfSerie", .caption = "Série", .width = 0},
             {.field = "dcfAut",
              .caption = "Nº Autorização / Ano",
              .editor = K::Digits,
              .width = 0,
              .extraChars = "/"},
             {.field = "dcfInicial", .caption = "Nº Inicial", .editor = K::Digits, .width = 0},
             {.field = "dcfFinal", .caption = "Nº Final", .editor = K::Digits, .width = 0}}});
    // Takers and providers: tpsTipo picks T or P from TOMPREST, and maxLength cuts tpsInscMun to 8
    // characters.
    g.push_back(
        {.name = "dbgTomPrest",
         .table = "CadTomPrest",
         .key = FrameKey::Declarant,
         .rules = RegisterRules<CadTomPrestRules>,
         .columns = {
             {.field = "tpsTipo",
              .caption = "Tipo",
              .editor = K::PickList,
              .width = 0,
              .list = "TOMPREST"},
             {.field = "tpsNome", .caption = "Nome Empresarial / Nome", .width = 0},
             {.field = "tpsInscMun",
              .caption = "Inscrição Municipal",
              .editor = K::Digits,
              .width = 0,
              .maxLength = 8},
             {.field = "tpsCNPJCPF", .caption = "CNPJ / CPF", .editor = K::Digits, .width = 0}}});

    // The declarant's own data and its responsible person: forms of one row.
    g.push_back(
        {.kind = FrameKind::Form,
         .name = "tsDados",
         .table = "CadContrib",
         .key = FrameKey::Declarant,
         .rules = DeclarantRules,
         .columns =
             {{.field = "ctrInscMun",
               .caption = "* Inscrição Municipal",
               .editor = K::Digits,
               .maxLength = 8,
               .objectName = "dbedInscMun",
               .fixedOnceSaved = true},
              {.field = "ctrCNPJCPF",
               .caption = "* CNPJ / CPF",
               .editor = K::Digits,
               .objectName = "dbedCNPJCPF"},
              {.field = "ctrNome",
               .caption = "* Nome Empresarial / Nome",
               .objectName = "dbedNome"},
              {.field = "ctrEndRua", .caption = "* Rua, Av., Praça, etc.", .objectName = "dbedRua"},
              {.field = "ctrEndNum",
               .caption = "* Número",
               .editor = K::Digits,
               .objectName = "dbedNum"},
              {.field = "ctrEndCompl",
               .caption = "Complemento",
               .editor = K::Code,
               .objectName = "dbedCompl"},
              {.field = "ctrEndBairro",
               .caption = "Bairro ou Distrito",
               .objectName = "dbedBairro"},
              {.field = "ctrEndCEP", .caption = "* CEP", .editor = K::Cep, .objectName = "dbedCEP"},
              {.field = "ctrEndMun", .caption = "* Município", .objectName = "dbedMun"},
              {.field = "ctrEndUF",
               .caption = "* UF",
               .editor = K::PickList,
               .list = "SIGLASUF",
               .objectName = "dbcbUF"},
              {.field = "ctrEndFone",
               .caption = "* Telefone",
               .editor = K::Phone,
               .objectName = "dbedFone"},
              {.field = "ctrEndEMail",
               .caption = "* Correio Eletrônico",
               .editor = K::Code,
               .objectName = "dbedEMail"}},
         .canInsert = false,
         .warning = {"* Campos de preenchimento obrigatório"}});
    // A second form over CadContrib with the same DeclarantRules.
    // RegisterFrameOfTable("CadContrib") returns the data form pushed before this one, never this
    // one.
    g.push_back({.kind = FrameKind::Form,
                 .name = "tsTipos",
                 .table = "CadContrib",
                 .key = FrameKey::Declarant,
                 .rules = DeclarantRules,
                 .columns = TiposDeEscrituracao(),
                 .canInsert = false});
    // The responsible person's form over ContResp. Its UF is typed as Letters (A to Z,
    // upper-cased) rather than picked from SIGLASUF like the declarant's, and canInsert is left at
    // its default.
    g.push_back(
        {.kind = FrameKind::Form,
         .name = "tsResp",
         .table = "ContResp",
         .key = FrameKey::Declarant,
         .rules = RegisterRules<ContRespRules>,
         .columns = {
             {.field = "ctdNome",
              .caption = "* Nome / Nome Empresarial",
              .objectName = "dbedRespNome"},
             {.field = "ctdCNPJCPF",
              .caption = "* CPF / CNPJ",
              .editor = K::Digits,
              .objectName = "dbedRespCNPJCPF"},
             {.field = "ctdCRC", .caption = "CRC", .editor = K::Code, .objectName = "dbedRespCRC"},
             {.field = "ctdEndRua",
              .caption = "* Rua, Av., Praça, etc.",
              .objectName = "dbedRespRua"},
             {.field = "ctdEndNum",
              .caption = "* Número",
              .editor = K::Digits,
              .objectName = "dbedRespNum"},
             {.field = "ctdEndCompl",
              .caption = "Complemento",
              .editor = K::Code,
              .objectName = "dbedRespCompl"},
             {.field = "ctdEndBairro",
              .caption = "Bairro ou Distrito",
              .objectName = "dbedRespBairro"},
             {.field = "ctdEndCEP",
              .caption = "* CEP",
              .editor = K::Cep,
              .objectName = "dbedRespCEP"},
             {.field = "ctdEndMun", .caption = "* Município", .objectName = "dbedRespMun"},
             {.field = "ctdEndUF",
              .caption = "* UF",
              .editor = K::Letters,
              .objectName = "dbedRespUF"},
             {.field = "ctdEndFone",
              .caption = "* Telefone",
              .editor = K::Phone,
              .objectName = "dbedRespFone"},
             {.field = "ctdEndEMail",
              .caption = "* Correio Eletrônico",
              .editor = K::Code,
              .objectName = "dbedRespEMail"}}});
    return g;
}

// Built once on the first call, like EntryFrames, so pointers into it returned by the lookups stay
// valid.
const std::vector<EntryFrameDef>& RegisterFrames() {
    static const std::vector<EntryFrameDef> frames = MakeRegisterFrames();
    return frames;
}

}  // namespace

// Returns the index of the first column whose field matches, ignoring case, or -1 when none does.
int EntryFrameDef::columnOf(const QString& field) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (field.compare(QLatin1String(columns[i].field), Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// A function-local static: MakeFrames runs once, on the first call, and every later call returns
// the same vector.
const std::vector<EntryFrameDef>& EntryFrames() {
    static const std::vector<EntryFrameDef> frames = MakeFrames();
    return frames;
}

// Searches the monthly frames first and then the register frames, ignoring case. The first match
// is returned, and nullptr when nothing matches.
const EntryFrameDef* EntryFrameByName(const QString& name) {
    // The braces make an initializer list of the two vectors' addresses, so both are walked
    // without being copied.
    for (const auto* list : {&EntryFrames(), &RegisterFrames()})
        for (const EntryFrameDef& d : *list)
            if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// Pasta maps the tab code to a record whose frame field names the frame. An unknown code gives
// nullptr, as does a tab whose frame name matches no definition.
const EntryFrameDef* EntryFrameByCode(int code) {
    const TRegPasta* tab = Pasta(code);
    return tab ? EntryFrameByName(QLatin1String(tab->frame)) : nullptr;
}

// A string that parses wholly as an integer is a tab code; anything else is a frame name. "12"
// goes to EntryFrameByCode(12), and "TfrDclMensServPrest" goes to EntryFrameByName.
const EntryFrameDef* EntryFrameFor(const QString& codeOrName) {
    bool isCode = false;
    const int code = codeOrName.toInt(&isCode);
    return isCode ? EntryFrameByCode(code) : EntryFrameByName(codeOrName);
}

// Like EntryFrameByName, but only over the register frames, so a monthly frame with the same name
// is not found.
const EntryFrameDef* RegisterFrame(const QString& name) {
    for (const EntryFrameDef& d : RegisterFrames())
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// Returns the first register frame over table, ignoring case. CadContrib has two forms, and this
// returns tsDados.
const EntryFrameDef* RegisterFrameOfTable(const QString& table) {
    for (const EntryFrameDef& d : RegisterFrames())
        if (table.compare(QLatin1String(d.table), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// A one-character regex class for free text: anything but double and single quotes, the ordinal
// and degree signs, and line breaks. It is built with fromUtf8 because the class holds non-ASCII
// characters.
QString FreeTextChars() {
    return QString::fromUtf8("[^\"'ª°º\\r\\n]");
}

// extra is escaped so its characters stay literal inside the class. For example, ",.-" gives
// [0-9\,\.\-], where an unescaped hyphen could form a range.
QString DigitChars(const QString& extra) {
    return QStringLiteral("[0-9%1]").arg(QRegularExpression::escape(extra));
}

// Digits and the two decimal separators, with no sign character, so amounts are typed without a
// sign.
QString AmountChars() {
    return QStringLiteral("[0-9,.]");
}

// Any single character except CR and LF.
QString AnyChars() {
    return QStringLiteral("[^\\r\\n]");
}

// ASCII letters only; accented letters are not in the class.
QString LetterChars() {
    return QStringLiteral("[A-Za-z]");
}

// Maps a column to input traits. maxLength comes from the column when it sets one (0 or more) and
// from columnLength otherwise, and some kinds then override it. Kinds that set neither allowed nor
// takesSign keep the defaults of EditorTraits; Credit, for instance, leaves takesSign as
// constructed.
EditorTraits TraitsOf(const EntryColumn& column, int columnLength) {
    EditorTraits t;
    // Example: tpsInscMun with maxLength 8 gets 8, whatever the length of the table column.
    t.maxLength = column.maxLength >= 0 ? column.maxLength : columnLength;
    switch (column.editor) {
        case EditorKind::Text:
            t.allowed = FreeTextChars();
            break;
        // Code accepts any single-line text, quotes included, unlike Text.
        case EditorKind::Code:
            t.allowed = AnyChars();
            break;
        case EditorKind::Digits:
            // Digits also accepts the column's extraChars; a null extraChars gives the bare [0-9]
            // class.
            t.allowed =
                DigitChars(column.extraChars ? QLatin1String(column.extraChars) : QString());
            // A sign is allowed only if '-' is among the extra characters. With no extra
            // characters, the short circuit stops before strchr.
            t.takesSign = column.extraChars && std::strchr(column.extraChars, '-');
            break;
        case EditorKind::Date:
            t.allowed = DigitChars(QStringLiteral("/"));
            // Fixed at ten characters: two digits, slash, two digits, slash, four digits.
            t.maxLength = 10;
            t.takesSign = false;
            break;
        case EditorKind::Money:
            t.allowed = AmountChars();
            // Money ignores any length set by the column, and its computed values use the #,0.00
            // format.
            t.maxLength = 0;
            t.takesSign = false;
            t.computeFormat = QStringLiteral("#,0.00");
            break;
        // Credit lets a minus be typed, and takesSign is not reset here.
        case EditorKind::Credit:
            t.allowed = DigitChars(QStringLiteral(",.-"));
            t.maxLength = 0;
            t.computeFormat = QStringLiteral("#,0.00");
            break;
        case EditorKind::PickList:
            // A plain pick list sets no allowed characters.
            t.list = true;
            break;
        // RateList combines a list with amounts typed in the same characters as money.
        case EditorKind::RateList:
            t.allowed = AmountChars();
            t.list = true;
            t.listTyped = true;
            t.takesSign = false;
            break;
        case EditorKind::Cep:
            // Masked as five digits, a hyphen and three digits, with maxLength 0 as for money.
            t.mask = QStringLiteral("00000-000");
            t.maxLength = 0;
            t.takesSign = false;
            break;
        case EditorKind::Phone:
            // Phone allows digits, space, parentheses and hyphen; the placeholder shows an area
            // code followed by a nine-digit number.
            t.allowed = DigitChars(QStringLiteral(" ()-"));
            t.placeholder = QStringLiteral("(99)99999-9999");
            break;
        case EditorKind::Letters:
            t.allowed = LetterChars();
            // Typed letters are turned to upper case, as in a state abbreviation field.
            t.upperCase = true;
            t.takesSign = false;
            break;
        case EditorKind::Flag:
        case EditorKind::Option:
            // Flags and options set flag and take no sign.
            t.flag = true;
            t.takesSign = false;
            break;
    }
    return t;
}

// Only the takesSign trait is read, so the length passed to TraitsOf does not matter. Columns that
// take a sign pass straight through.
void CheckEntrySign(const EntryColumn& column, const QString& text) {
    if (TraitsOf(column, 0).takesSign) return;
    // Inside a number a hyphen is punctuation (11.444.777/0001-61), and the
    // field's rule judges it; in front of it, it is a sign.
    const QString t = text.trimmed();
    // Only the first character after trimming counts. "-5" and " +5" are rejected with the
    // column's caption in the message, while "12-3" is left to the field's rule.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        Rejeitar(QStringLiteral("O campo %1 não aceita o sinal \"%2\".")
                     .arg(ColumnCaption(QLatin1String(column.field)), t.left(1)));
}

// Builds the equality terms for a frame's dataset under key. Declarant frames get ctrInscMun only,
// annual ones add dcaAnoBase and dcaSeq, and every other key adds dcmCompet and dcmSeq.
// Bookkeeping and BookkeepingType keys add escTipoEsc, and Bookkeeping alone adds escNumSubDecl.
// Example: a Bookkeeping frame gets five terms before any kind term.
std::vector<std::pair<QString, QVariant>> EntryFilter(const EntryFrameDef& def,
                                                      const BookkeepingKey& key) {
    // The declarant's registration is the first term of every filter.
    std::vector<std::pair<QString, QVariant>> f{{QStringLiteral("ctrInscMun"), key.inscMun}};
    // For annual frames the key's compet is used as the base year.
    if (def.key == FrameKey::Annual)
        f.insert(f.end(),
                 {{QStringLiteral("dcaAnoBase"), key.compet}, {QStringLiteral("dcaSeq"), key.seq}});
    else if (def.key != FrameKey::Declarant)
        f.insert(f.end(),
                 {{QStringLiteral("dcmCompet"), key.compet}, {QStringLiteral("dcmSeq"), key.seq}});
    // Both per-type keys narrow the rows to the key's bookkeeping type.
    if (def.key == FrameKey::Bookkeeping || def.key == FrameKey::BookkeepingType)
        f.emplace_back(QStringLiteral("escTipoEsc"), key.tipoEsc);
    // Only the full bookkeeping key also narrows the rows to one sub-declaration.
    if (def.key == FrameKey::Bookkeeping)
        f.emplace_back(QStringLiteral("escNumSubDecl"), key.subDecl);
    // A ranged column takes its span instead of the key's one value.
    if (def.range.field)
        std::erase_if(f, [&](const auto& term) {
            // The match ignores case, so a range on "DCMCOMPET" still removes the dcmCompet term;
            // EntryRangeCondition then supplies the between clause.
            return term.first.compare(QLatin1String(def.range.field), Qt::CaseInsensitive) == 0;
        });
    // Added after the range removal, so the kind term is never removed by it; the kind value goes
    // in as a Latin-1 string.
    if (def.kindField)
        f.emplace_back(QLatin1String(def.kindField), QString::fromLatin1(def.kindValue));
    return f;
}

// Builds the free-text condition added to the filter: a between clause when a range is set, then
// the frame's own condition, joined by " and ". It is empty when neither is set. Example: range
// field dcmCompet with from 1 and to 3 gives "dcmCompet between 1 and 3".
QString EntryRangeCondition(const EntryFrameDef& def, const BookkeepingKey& key) {
    QStringList terms;
    if (def.range.field)
        terms << QStringLiteral("%1 between %2 and %3")
                     .arg(QLatin1String(def.range.field))
                     .arg(def.range.from(key))
                     .arg(def.range.to(key));
    // The frame's own condition is a function of the key, so it changes with the period shown.
    if (def.condition) terms << def.condition(key);
    return terms.join(QStringLiteral(" and "));
}

// Returns the first row whose dcmCompet and dcmSeq equal the key's, or -1 when there is none. A
// dataset selected by a range may hold rows of other periods, and this skips them.
int OwnRow(const Dataset& ds, const BookkeepingKey& key) {
    const int compet = ds.column(QStringLiteral("dcmCompet"));
    const int seq = ds.column(QStringLiteral("dcmSeq"));
    for (int r = 0; r < ds.rowCount(); ++r)
        if (ds.valueAt(r, compet).toInt() == key.compet && ds.valueAt(r, seq).toInt() == key.seq)
            return r;
    return -1;
}

// Applies both halves of the frame's selection: the equality terms from EntryFilter and the
// free-text condition.
void FilterEntryDataset(Dataset& ds, const EntryFrameDef& def, const BookkeepingKey& key) {
    ds.setFilter(EntryFilter(def, key));
    ds.setCondition(EntryRangeCondition(def, key));
}

// Gives the detail its own filter plus one term per link of the master: each linked detail column
// must equal the master's current value in the linked master column.
void FilterDetailDataset(Dataset& detail, const EntryFrameDef& detailDef,
                         const EntryFrameDef& master, const Dataset& masterRows,
                         const BookkeepingKey& key) {
    std::vector<std::pair<QString, QVariant>> f = EntryFilter(detailDef, key);
    for (const FrameLink& link : master.links) {
        // Without a current master row nothing matches: a null equals nothing.
        const QVariant v =
            masterRows.current() >= 0 ? masterRows.value(QLatin1String(link.master)) : QVariant();
        // The link's detail column is compared with the master value read above.
        f.emplace_back(QLatin1String(link.detail), v);
    }
    // The whole list is moved in as the detail's filter.
    detail.setFilter(std::move(f));
    detail.setCondition(EntryRangeCondition(detailDef, key));
}

// A column is read-only when it says so, when it is computed, or when the bookkeeping type is
// listed in readOnlyForTypes. For example, svtAliqCPOM is read-only for TipoEsc::MicEmp in the
// services-taken frame.
bool EntryColumnReadOnly(const EntryColumn& column, int tipoEsc) {
    if (column.readOnly || column.compute) return true;
    return std::find(column.readOnlyForTypes.begin(), column.readOnlyForTypes.end(), tipoEsc) !=
           column.readOnlyForTypes.end();
}

// Computed columns are evaluated for the row; other columns read their field.
QVariant EntryValue(const EntryColumn& column, const Dataset& ds, int row) {
    if (column.compute) return column.compute(ds, row);
    return ds.valueAt(row, ds.column(QLatin1String(column.field)));
}

// Sums every total column over the rows, skipping rows whose skip field equals skipValue, and
// returns pairs of column index and sum in column order. Example: a row of 100 with svpDocCanc "S"
// and a row of 200 with "N" total 200.
std::vector<std::pair<int, double>> EntryTotals(const EntryFrameDef& def, const Dataset& ds) {
    std::vector<std::pair<int, double>> totals;
    for (size_t c = 0; c < def.columns.size(); ++c)
        if (def.columns[c].total) totals.emplace_back(int(c), 0.0);
    // -1 turns skipping off when the frame sets no skipField.
    const int skip = def.skipField ? ds.column(QLatin1String(def.skipField)) : -1;
    for (int r = 0; r < ds.rowCount(); ++r) {
        // The value is trimmed before the comparison, so "S " also counts as cancelled.
        if (skip >= 0 && ds.valueAt(r, skip).toString().trimmed() == QLatin1String(def.skipValue))
            continue;
        // Computed columns such as BaseTurismo are summed through EntryValue, and nulls add 0.
        for (auto& [c, sum] : totals) sum += EntryValue(def.columns[size_t(c)], ds, r).toDouble();
    }
    return totals;
}

// Fills codes and texts as parallel lists, the text at each index belonging to the code at the
// same index. A few ids are fixed here; TIPOSERV and every other id come from ListCache.
void EntryPickList(const ListCache& lists, const QString& id, int tipoEsc, QStringList* codes,
                   QStringList* texts) {
    // Both lists are cleared first, so they hold only this id's entries.
    codes->clear();
    texts->clear();
    auto add = [&](const QString& code, const QString& text) {
        *codes << code;
        *texts << text;
    };
    if (id == QLatin1String("SIMNAO")) {
        // S and N codes, the values that svpDocCanc and the frames' skipValue "S" use.
        add(QStringLiteral("S"), QStringLiteral("Sim"));
        add(QStringLiteral("N"), QStringLiteral("Não"));
    } else if (id == QLatin1String("VF")) {
        // V and F codes, the ones Marcado tests for "V".
        add(QStringLiteral("V"), QStringLiteral("Sim"));
        add(QStringLiteral("F"), QStringLiteral("Não"));
    } else if (id == QLatin1String("MOTDESENQ")) {
        // The codes are not consecutive: 99 follows 2.
        add(QStringLiteral("1"), QStringLiteral("Excesso de receita auferida"));
        add(QStringLiteral("2"), QStringLiteral("Abertura de filial"));
        add(QStringLiteral("99"), QStringLiteral("Outros motivos"));
    } else if (id == QLatin1String("TOMPREST")) {
        // Codes T and P, as in the takers-and-providers grid.
        add(QStringLiteral("T"), QStringLiteral("Tomador"));
        add(QStringLiteral("P"), QStringLiteral("Prestador"));
    } else if (id == QLatin1String("UF") || id == QLatin1String("SIGLASUF")) {
        // SIGLASUF and UF share the state abbreviations, each used as both code and text.
        for (const QString& uf : SiglasUF()) add(uf, uf);
        // Only a service taxed elsewhere may have been provided abroad.
        if (id == QLatin1String("UF")) add(QStringLiteral("EX"), QStringLiteral("EXTERIOR"));
    } else if (id == QLatin1String("CARIMVOCUP")) {
        // Codes 1 to 3, each with its text.
        add(QStringLiteral("1"), QStringLiteral("Próprio"));
        add(QStringLiteral("2"), QStringLiteral("Alugado"));
        add(QStringLiteral("3"), QStringLiteral("Cedido"));
    } else if (id == QLatin1String("REDBC")) {
        // An empty entry comes first so the reduction can be left blank; 40 is the only reduction
        // offered.
        add(QString(), QString());
        add(QStringLiteral("40"), QStringLiteral("40 %"));
    } else if (id == QLatin1String("ALIQST")) {
        // Fixed substitution rates with a comma as the decimal separator, each string used as both
        // code and text.
        for (const char* rate : {"2,0", "2,5", "2,79", "3,0", "3,5", "3,84", "3,87", "4,0", "4,23",
                                 "4,26", "4,31", "4,61", "4,65", "5,0"})
            add(QLatin1String(rate), QLatin1String(rate));
    } else if (id == QLatin1String("TIPOSERV")) {
        // Health-plan declarants get their own service types, and every other type gets the
        // publicity list.
        lists.GetList(tipoEsc == TipoEsc::PlanoSau ? QStringLiteral("TIPOSERVPLANSAU")
                                                   : QStringLiteral("TIPOSERVPUBL"),
                      codes, texts);
    } else {
        // Any other id, such as DOCFISCAUT or ALIQISS, is read from the cache.
        lists.GetList(id, codes, texts);
    }
}

}  // namespace vardo
