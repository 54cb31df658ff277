/*
 * Builds the four frames of the compensation tab. The grid over CompImp lists the bookkeeping's
 * compensations and reaches the other three as sections looked up by name. Those are the
 * justification form over CompImpPedido and the two document grids over CompImpDocumento and
 * CompImpManual, which are shown only when the bookkeeping is not of electronic invoices. In the
 * justification form, three Option fields choose the justification. Small predicates on the form's
 * row then enable or show the other fields, so choosing one option changes what else can be typed.
 */
#include "entry/FramesCompensacao.h"

#include "entry/FrameRules.h"

#include "db/Dataset.h"
#include "model/Bookkeeping.h"
#include "rules/CompImpRules.h"
#include "rules/Competencia.h"

namespace vardo {

namespace {

using K = EditorKind;

// A flag counts as set only when its trimmed text is exactly "V". A null value, an empty string, a
// lower-case "v" or any other text all read as unset.
bool Marcado(const Dataset& row, const char* field) {
    return row.value(QLatin1String(field)).toString().trimmed() == QLatin1String("V");
}

// A bookkeeping of electronic invoices compensates only by other justifications.
bool ComDocumentos(const BookkeepingKey& key) {
    // Works on the bookkeeping key and serves shownFor, which hides the two document grids as
    // whole frames.
    return key.tipoEsc != TipoEsc::NFSE;
}
// The same test, but read from the row's escTipoEsc so that single fields can be hidden; a null
// value goes in as 0 through toInt.
bool ComDocumentosNaLinha(const Dataset& row) {
    return row.value(QStringLiteral("escTipoEsc")).toInt() != TipoEsc::NFSE;
}
// Enables the two correction ticks only while the error justification is the chosen option.
bool ErroDeAliquotaOuValor(const Dataset& row) {
    return Marcado(row, "cpdErro");
}
// Both flags must be set, so the correct rate stays disabled until the error option is chosen and
// Corrigir alíquota is ticked.
bool CorrigeAliquota(const Dataset& row) {
    return Marcado(row, "cpdErro") && Marcado(row, "cpdCorrAliq");
}
// Like CorrigeAliquota, but it opens the correct value once Corrigir valor is ticked under the
// error option.
bool CorrigeValor(const Dataset& row) {
    return Marcado(row, "cpdErro") && Marcado(row, "cpdCorrValor");
}
// Enables the motive, month, year and paid tax only while Outras Justificativas is chosen.
bool Outras(const Dataset& row) {
    return Marcado(row, "cpdOutras");
}
// Imposto Devido is open only under other justifications and for any motive except ProEsporte.
// With ProEsporte chosen it stays disabled while the paid tax and the other figures are still
// open. A null cpdMotivo goes in as 0.
bool DevidoInformado(const Dataset& row) {
    return Marcado(row, "cpdOutras") &&
           row.value(QStringLiteral("cpdMotivo")).toInt() != MotivoCompensacao::ProEsporte;
}

// Builds a document column that is read-only unless readOnly is passed as false. The list stays
// null unless one is given; only the species columns (DOCFISCAUT) and the manual rate column
// (ALIQISS) pass one.
EntryColumn Documento(const char* field, const char* caption, K editor, int width,
                      bool readOnly = true, const char* list = nullptr) {
    return {.field = field,
            .caption = caption,
            .editor = editor,
            .width = width,
            .list = list,
            .readOnly = readOnly};
}

}  // namespace

// Only the manual document grid passes readOnly false, for each of its columns. Elsewhere, the one
// editable document column is the Compensar tick in the CompImpDocumento grid.
std::vector<EntryFrameDef> FramesDaCompensacao() {
    // Group captions: the justification options and their corrections share justificativa, the
    // competence picklist has its own group, and the motive and its figures share outras.
    const char* const competencia = "Competência";
    const char* const justificativa = " Justificativa ";
    const char* const outras = "Outras Justificativas";
    std::vector<EntryFrameDef> f;
    // The bookkeeping's compensations, chosen together for deletion.
    f.push_back(
        {.code = Tela::CompImp,
         .name = "TfrDclMensCompImp",
         .table = "CompImp",
         .rules = FrameRules<CompImpRules>,
         .columns = {{.caption = "Compet.",
                      .width = 9,
                      .readOnly = true,
                      .compute = [](const Dataset& ds, int row) -> QVariant {
                          // cmpCompetOrig is looked up by name on each call. A value of zero or
                          // less, including a null that toInt turns into 0, shows as blank rather
                          // than reaching CompetPorExtenso.
                          const int compet =
                              ds.valueAt(row, ds.column(QStringLiteral("cmpCompetOrig"))).toInt();
                          return compet > 0 ? CompetPorExtenso(compet) : QString();
                      }},
                     Documento("cmpEspDoc", "Espécie", K::PickList, 12, true, "DOCFISCAUT"),
                     Documento("cmpSerie", "Série", K::Code, 5),
                     Documento("cmpNumDoc", "Número", K::Code, 8),
                     Documento("cmpValInf", "Informado", K::Money, 12),
                     Documento("cmpValCorreto", "Correto", K::Money, 12),
                     Documento("cmpAliqInf", "Inf.", K::Money, 6),
                     Documento("cmpAliqCorreta", "Correta", K::Money, 6),
                     {.field = "cmpImpComp",
                      .caption = "Imp. a Comp.",
                      .editor = K::Money,
                      .width = 12,
                      .readOnly = true,
                      .total = true},
                     {.caption = "Motivo",
                      .width = 30,
                      .readOnly = true,
                      .compute = [](const Dataset& ds, int row) -> QVariant {
                          // The motive is stored as a number and shown as text through
                          // TextoMotivo; a null cmpMotivo is passed as 0.
                          return TextoMotivo(
                              ds.valueAt(row, ds.column(QStringLiteral("cmpMotivo"))).toInt());
                      }}},
         .canInsert = false,
         .actions = {{.caption = "&Incluir",
                      .objectName = "bbIncluirComp",
                      .run = IncluiCompensacaoNaTela},
                     {.caption = "&Excluir",
                      .objectName = "bbExcluirComp",
                      .run = ExcluiCompensacoesNaTela}},
         .enter = EntraCompensacao,
         .sections = {[] { return EntryFrameByName(QStringLiteral("TfrDclMensCompImpPedido")); },
                      [] { return EntryFrameByName(QStringLiteral("TfrDclMensCompImpDoc")); },
                      [] { return EntryFrameByName(QStringLiteral("TfrDclMensCompImpManual")); }},
         .multiSelect = true,
         .fromFile = IncluiCompensacaoDaLinha});
    // The justification form. On an electronic invoice row the cancelled and error options, their
    // corrections and the competence are all hidden, which leaves only Outras Justificativas. The
    // competence and motive picklists each start a new column of fields. The competence picklist
    // also sets postsAtOnce.
    f.push_back({.kind = FrameKind::Form,
                 .name = "TfrDclMensCompImpPedido",
                 .table = "CompImpPedido",
                 .rules = FrameRules<CompImpPedidoRules>,
                 .columns = {{.field = "cpdCancelado",
                              .caption = "Documento(s) cancelado(s)",
                              .editor = K::Option,
                              .group = justificativa,
                              .objectName = "rbCancelado",
                              .visible = ComDocumentosNaLinha},
                             {.field = "cpdErro",
                              .caption = "Erro de alíquota ou valor",
                              .editor = K::Option,
                              .group = justificativa,
                              .objectName = "rbErro",
                              .visible = ComDocumentosNaLinha},
                             {.field = "cpdOutras",
                              .caption = "Outras Justificativas",
                              .editor = K::Option,
                              .group = justificativa,
                              .objectName = "rbOutras"},
                             {.field = "cpdCorrAliq",
                              .caption = "Corrigir alíquota",
                              .editor = K::Flag,
                              .group = justificativa,
                              .objectName = "cbCorrAliq",
                              .enabled = ErroDeAliquotaOuValor,
                              .visible = ComDocumentosNaLinha},
                             {.field = "cpdAliqCorreta",
                              .caption = "Alíquota correta",
                              .editor = K::Money,
                              .group = justificativa,
                              .objectName = "edAliqCorreta",
                              .enabled = CorrigeAliquota,
                              .visible = ComDocumentosNaLinha},
                             {.field = "cpdCorrValor",
                              .caption = "Corrigir valor",
                              .editor = K::Flag,
                              .group = justificativa,
                              .objectName = "cbCorrValor",
                              .enabled = ErroDeAliquotaOuValor,
                              .visible = ComDocumentosNaLinha},
                             {.field = "cpdValCorreto",
                              .caption = "Valor correto",
                              .editor = K::Money,
                              .group = justificativa,
                              .objectName = "edValCorreto",
                              .enabled = CorrigeValor,
                              .visible = ComDocumentosNaLinha},
                             {.field = "cpdCompet",
                              .caption = "Competência",
                              .editor = K::PickList,
                              .group = competencia,
                              .objectName = "dblcCompet",
                              .postsAtOnce = true,
                              .visible = ComDocumentosNaLinha,
                              .startsColumn = true,
                              .choices = EscolhasCompetencia},
                             {.field = "cpdMotivo",
                              .caption = "Justificativa",
                              .editor = K::PickList,
                              .group = outras,
                              .objectName = "dblcMotivo",
                              .enabled = Outras,
                              .startsColumn = true,
                              .choices = EscolhasMotivo},
                             {.field = "cpdMes",
                              .caption = "Competência (Mês -  Ano)",
                              .editor = K::PickList,
                              .group = outras,
                              .objectName = "cbMes",
                              .enabled = Outras,
                              .choices = EscolhasMes},
                             {.field = "cpdAno",
                              .caption = "Ano",
                              .editor = K::PickList,
                              .group = outras,
                              .objectName = "cbAno",
                              .enabled = Outras,
                              .choices = EscolhasAno},
                             {.field = "cpdPago",
                              .caption = "Imposto Pago",
                              .editor = K::Money,
                              .group = outras,
                              .objectName = "edImpPago",
                              .enabled = Outras},
                             {.field = "cpdDevido",
                              .caption = "Imposto Devido",
                              .editor = K::Money,
                              .group = outras,
                              .objectName = "edImpDevido",
                              .enabled = DevidoInformado}},
                 .canInsert = false});
    // The documents of the competence chosen: the ones ticked are compensated.
    f.push_back(
        {.name = "TfrDclMensCompImpDoc",
         .table = "CompImpDocumento",
         .rules = FrameRules<CompImpTelaRules>,
         .columns =
             {{.field = "cdcCompensar", .caption = "Compensar", .editor = K::Flag, .width = 9},
              Documento("cdcDtDoc", "Data", K::Date, 10),
              Documento("cdcEspDoc", "Espécie", K::PickList, 14, true, "DOCFISCAUT"),
              Documento("cdcSerie", "Série", K::Code, 5),
              Documento("cdcNumDoc", "Número", K::Code, 10),
              Documento("cdcValor", "Valor", K::Money, 12),
              Documento("cdcAliq", "Alíq.", K::Money, 6),
              Documento("cdcImposto", "Imposto", K::Money, 12)},
         .canInsert = false,
         .shownFor = ComDocumentos});
    // A document of a month before the first one declared here, typed by hand.
    f.push_back(
        {.name = "TfrDclMensCompImpManual",
         .table = "CompImpManual",
         .rules = FrameRules<CompImpTelaRules>,
         .columns = {Documento("cmnDtDoc", "Data", K::Date, 10, false),
                     Documento("cmnEspDoc", " Espécie", K::PickList, 14, false, "DOCFISCAUT"),
                     Documento("cmnSerie", " Série", K::Code, 5, false),
                     Documento("cmnNumDoc", "Número ", K::Digits, 8, false),
                     Documento("cmnValor", "Valor ", K::Money, 12, false),
                     Documento("cmnAliq", "Alíq. ", K::RateList, 6, false, "ALIQISS"),
                     Documento("cmnImposto", "Imposto  ", K::Money, 12, false)},
         .canInsert = false,
         .shownFor = ComDocumentos});
    // The CompImp grid comes first, then its three sections in the order its sections list names
    // them: Pedido, Doc, Manual.
    return f;
}

}  // namespace vardo
