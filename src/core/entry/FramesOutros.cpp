/*
 * Defines nine assorted entry frames, which FramesOutros returns in a fixed order: payroll
 * expenses, professionals, vehicles, other revenue, disqualification, estimate, amounts paid in
 * other vouchers with their list of other declarations, and other deductions. Forms bind one row's
 * fields to named widgets, and grids list rows. Computed columns and labels derive totals from the
 * dataset row by row or over all rows. Several frames share the UFM label, which queries the
 * declaration's UFM value from the database. Enter hooks and condition functions from the rules
 * headers shape which rows exist or appear when a frame is opened.
 */
#include "entry/FramesOutros.h"

#include "entry/FrameRules.h"

#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "model/Bookkeeping.h"
#include "rules/DesenqMERules.h"
#include "rules/FormatFloat.h"
#include "rules/HigSegRules.h"
#include "rules/IdProfRules.h"
#include "rules/OutRecMicEmpRules.h"
#include "rules/OutrasDeducRules.h"
#include "rules/RegEstRules.h"
#include "rules/VeiculoRules.h"
#include "rules/VlPgOutrGuiasRules.h"

namespace vardo {

namespace {

using K = EditorKind;

double Num(const Dataset& ds, int row, const char* field) {
    return ds.valueAt(row, ds.column(QLatin1String(field))).toDouble();
}

// "Valor da UFM no mês": the declaration's, with its four decimals.
FrameLabel ValorUFMDoMes() {
    // Queries dcmValUFM for the declaration the key belongs to, not for the bookkeeping itself,
    // and formats it with the pattern #,0.0000. A null result converts to 0.
    return {.name = "laValUFM",
            .text = [](Database& db, const BookkeepingKey& key, const Dataset&) -> QString {
                const double ufm =
                    db.scalar(QStringLiteral("select dcmValUFM from DclMensal where ") +
                              key.declaration().condition())
                        .toDouble();
                return QStringLiteral("Valor da UFM no mês: ") +
                       FormatFloat(QStringLiteral("#,0.0000"), ufm);
            }};
}

// Payroll form over HigSeg: six items under group I, their total, items II and III, and the grand
// total. Both totals are computed, never typed.
EntryFrameDef GastosComPessoalDef() {
    const char* const pessoal = "I - Despesas com pessoal";
    auto gasto = [&](const char* field, const char* caption, const char* name, const char* group) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Money,
                           .group = group,
                           .objectName = name};
    };
    return {
        .kind = FrameKind::Form,
        .code = Tela::HigSegDed,
        .name = "TfrDclMensHigSegDed",
        .table = "HigSeg",
        .rules = FrameRules<HigSegRules>,
        .columns = {gasto("gcpTotFolha", "a) Total da folha de pagamentos", "dbedTotFolha",
                          pessoal),
                    gasto("gcpDecTerc", "b) Um doze avos do 13º salário", "dbedDecTerc", pessoal),
                    gasto("gcpFerias", "c) Um doze avos das férias", "dbedFerias", pessoal),
                    gasto("gcpValeTransp", "d) Vale transporte - parcela suportada pela empresa",
                          "dbedValeTransp", pessoal),
                    gasto("gcpValeRef", "e) Vale refeição - parcela suportada pela empresa",
                          "dbedValeRef", pessoal),
                    gasto("gcpRescCTrab", "f) Valores relativos à rescisão do contrato de trabalho",
                          "dbedRescCTrab", pessoal),
                    {.caption = "Total I",
                     .editor = K::Money,
                     .group = pessoal,
                     .readOnly = true,
                     .compute = [](const Dataset& ds, int row) -> QVariant {
                         return TotalGastosI(ds, row);
                     },
                     .objectName = "edTotalI"},
                    gasto("gcpEncPrevSoc", "II - Encargos de Previdência Social", "dbedEncPrevSoc",
                          nullptr),
                    gasto("gcpEncFGTS", "III - Encargos com FGTS", "dbedEncFGTS", nullptr),
                    {.caption = "Total (I + II + III)",
                     .editor = K::Money,
                     .readOnly = true,
                     .compute = [](const Dataset& ds, int row) -> QVariant {
                         // The grand total is computed by TotalGastos on the same row.
                         return TotalGastos(ds, row);
                     },
                     .objectName = "edTotal"}},
        .enter = [](const FrameContext& ctx) {
            // Only an editable frame calls CriaGastosComPessoal for the bookkeeping key, so a
            // read-only view writes nothing. The hook returns -1 either way.
            if (ctx.editable) CriaGastosComPessoal(ctx.session.db(), ctx.key);
            return -1;
        }};
}

// Grid of professionals over IdProf, with a count label and the UFM label. The partner column's
// lock ignores the row and looks only at SocioEditavel for the key, so it locks every row or none.
EntryFrameDef ProfissionaisDef() {
    auto texto = [](const char* field, const char* caption, int width) {
        return EntryColumn{.field = field, .caption = caption, .width = width};
    };
    return {
        .code = Tela::AlFxProf,
        .name = "TfrDclMensAlFxProf",
        .table = "IdProf",
        .rules = FrameRules<IdProfRules>,
        .columns = {{.field = "prfCNPJCPF", .caption = "CPF", .editor = K::Digits, .width = 18},
                    texto("prfNome", "Nome", 40),
                    {.field = "prfNumReg", .caption = "Número", .editor = K::Code, .width = 15},
                    texto("prfOrgao", "Órgão (Sigla)", 10),
                    texto("prfForm", "Formação", 30),
                    // Partners come from the declarant's register.
                    {.field = "prfSocio",
                     .caption = "Sócio",
                     .editor = K::PickList,
                     .width = 5,
                     .list = "VF",
                     .lockedIn = [](const Dataset&, int,
                                    const BookkeepingKey& key) { return !SocioEditavel(key); }}},
        .labels = {{.name = "laNumProf",
                    .text =
                        [](Database&, const BookkeepingKey&, const Dataset& rows) {
                            // The count is the dataset's rowCount at the moment the label text is
                            // built.
                            return QStringLiteral("Nº de Profissionais: %1").arg(rows.rowCount());
                        }},
                   ValorUFMDoMes()}};
}

// Vehicle grid with a single typed column, the prefix, plus a vehicle count and the UFM label.
EntryFrameDef VeiculosDef() {
    return {.code = Tela::AlFxTxTrEsc,
            .name = "TfrDclMensAlFxTxTrEsc",
            .table = "Veiculo",
            .rules = FrameRules<VeiculoRules>,
            .columns = {{.field = "vclPrefixo", .caption = "Prefixo", .width = 10}},
            .labels = {{.name = "laNumVeic",
                        .text =
                            [](Database&, const BookkeepingKey&, const Dataset& rows) {
                                return QStringLiteral("Nº de Veículos: %1").arg(rows.rowCount());
                            }},
                       ValorUFMDoMes()}};
}

// Revenue grid keyed by declarant, each row carrying its competence in the read-only dcmCompet.
// CondicaoOutrasReceitas and ownRowOnly narrow what it offers. Serviço is the one revenue column
// built read-only.
EntryFrameDef OutrasReceitasDef() {
    auto receita = [](const char* field, const char* caption, bool readOnly = false) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Money,
                           .width = 14,
                           .readOnly = readOnly};
    };
    return {.code = Tela::OutRecME,
            .name = "TfrDclMensOutRecME",
            .table = "OutRecMicEmp",
            .key = FrameKey::Declarant,
            .rules = FrameRules<OutRecMicEmpRules>,
            .columns = {{.field = "dcmCompet",
                         .caption = "Competência",
                         .editor = K::Digits,
                         .width = 9,
                         .readOnly = true},
                        {.field = "micValUFM", .caption = "UFM", .editor = K::Money, .width = 10},
                        receita("micRecServ", "Serviço", true),
                        receita("micRecCom", "Comércio"),
                        receita("micRecInd", "Indústria"),
                        receita("micRecFin", "Financ."),
                        receita("micOutRec", "Outros"),
                        {.caption = "Total",
                         .editor = K::Money,
                         .width = 14,
                         .readOnly = true,
                         .compute = [](const Dataset& ds, int row) -> QVariant {
                             // Row total computed by TotalReceitas from that row's revenue fields.
                             return TotalReceitas(ds, row);
                         }},
                        {.caption = "Total UFM",
                         .editor = K::Money,
                         .width = 12,
                         .readOnly = true,
                         .compute = [](const Dataset& ds, int row) -> QVariant {
                             // Converts the row total into UFM using that row's own micValUFM, so
                             // each competence is measured by its own UFM rather than the
                             // declaration's.
                             return TotalEmUFM(TotalReceitas(ds, row), Num(ds, row, "micValUFM"));
                         }}},
            .warning = {"Se ultrapassado o limite, informar o desenquadramento na tela seguinte"},
            .labels = {{.name = "laUFMAcumulada",
                        .text =
                            [](Database&, const BookkeepingKey&, const Dataset& rows) {
                                // Accumulated UFM is taken over the whole dataset by UFMAcumulada,
                                // not just the current row.
                                return QStringLiteral("Total de UFM acumulada: ") +
                                       FormatFloat(QStringLiteral("###,###,###,###,##0.00"),
                                                   UFMAcumulada(rows));
                            }}},
            .enter =
                [](const FrameContext& ctx) {
                    // EntraOutrasReceitas receives the database, the UI, the key and the editable
                    // flag, so it decides for itself what a read-only frame allows. -1 is returned
                    // as in the other hooks.
                    EntraOutrasReceitas(ctx.session.db(), ctx.ui, ctx.key, ctx.editable);
                    return -1;
                },
            .condition = CondicaoOutrasReceitas,
            .ownRowOnly = true};
}

// Disqualification form on the declaration's own DclMensal row. The flag has no enabled predicate,
// while the four fields after it are enabled through Desenquadrada.
EntryFrameDef DesenquadramentoDef() {
    return {.kind = FrameKind::Form,
            .code = Tela::DesenqME,
            .name = "TfrDclMensDesenqME",
            .table = "DclMensal",
            .key = FrameKey::Declaration,
            .rules = FrameRules<DesenqMERules>,
            .columns = {{.field = "dcmDesenqME",
                         .caption = "Desenquadramento efetuado",
                         .editor = K::Flag,
                         .objectName = "dbcbDesenqME"},
                        {.field = "dcmDtDesenqME",
                         .caption = "Data da ocorrência",
                         .editor = K::Date,
                         .objectName = "dbedDtDesenqME",
                         .enabled = Desenquadrada},
                        {.field = "dcmMotDesenqME",
                         .caption = "Motivo",
                         .editor = K::PickList,
                         .group = " Motivo do desenquadramento ",
                         .list = "MOTDESENQ",
                         .objectName = "dbrgMotDesenqME",
                         .enabled = Desenquadrada},
                        {.field = "dcmRecTribME",
                         .caption = "Receita tributável de serviços a partir do desenquadramento",
                         .editor = K::Money,
                         .objectName = "dbedRecTribME",
                         .enabled = Desenquadrada},
                        {.field = "dcmAliqME",
                         .caption = "Alíquota",
                         .editor = K::RateList,
                         .list = "ALIQISS",
                         .objectName = "dbedAliqME",
                         .enabled = Desenquadrada}},
            .canInsert = false};
}

// Estimate form on the Escrit row. Estimated revenue and rate are typed, tax due is computed, and
// the warning lines point to the menus for the next steps.
EntryFrameDef EstimativaDef() {
    return {.kind = FrameKind::Form,
            .code = Tela::RegEst,
            .name = "TfrDclMensRegEst",
            .table = "Escrit",
            .rules = FrameRules<RegEstRules>,
            .columns = {{.field = "escValRecEst",
                         .caption = "Valor Estimado",
                         .editor = K::Money,
                         .objectName = "dbedValRecEst"},
                        {.field = "escAliqEst",
                         .caption = "Alíquota",
                         .editor = K::RateList,
                         .list = "ALIQISS",
                         .objectName = "dbedAliqEst"},
                        {.caption = "Imposto Devido",
                         .editor = K::Money,
                         .readOnly = true,
                         .compute = [](const Dataset& ds, int row) -> QVariant {
                             // ImpostoEstimado takes revenue first and rate second. Either field
                             // left empty counts as 0.
                             return ImpostoEstimado(Num(ds, row, "escValRecEst"),
                                                    Num(ds, row, "escAliqEst"));
                         },
                         .objectName = "edImpDevido"}},
            .canInsert = false,
            .warning = {"Para preparar a declaração, use o menu \"Declaração\" / \"Resumo\".",
                        "Para enviar a declaração, use o menu \"Declaração\" / \"Enviar\".",
                        "Para imprimir a guia de pagamento, use o menu \"Ferramentas\" / "
                        "\"Imprimir\" / \"Guia de pagamento\"."}};
}

// Form with one typed amount on the declaration row. Its detail is the list frame looked up by
// name, which is defined just below.
EntryFrameDef ValoresPagosDef() {
    return {
        .kind = FrameKind::Form,
        .code = Tela::VlPgOutrGuias,
        .name = "TfrDclMensVlPgOutrGuias",
        .table = "DclMensal",
        .key = FrameKey::Declaration,
        .rules = FrameRules<VlPgOutrGuiasRules>,
        .columns = {{.field = "dcmValRecOutGuias",
                     .caption = "Valor de imposto recolhido em outras guias:",
                     .editor = K::Money,
                     .objectName = "dbedValRecOutGuias"}},
        .canInsert = false,
        .detail = [] { return EntryFrameByName(QStringLiteral("TfrDclMensVlPgOutrGuiasLista")); }};
}

// The competence's other declarations, under the value paid with their vouchers.
EntryFrameDef OutrasDeclaracoesDef() {
    // Read-only list of the declarant's DclMensal rows, filtered by CondicaoOutrasDeclaracoes and
    // bound to no rules class. Sequence and situation are text built from dcmSeq and dcmSituacao,
    // and only the total is a real field.
    return {
        .name = "TfrDclMensVlPgOutrGuiasLista",
        .table = "DclMensal",
        .key = FrameKey::Declarant,
        .columns = {{.caption = "Sequência",
                     .width = 16,
                     .compute = [](const Dataset& ds, int row) -> QVariant {
                         return SequenceText(
                             ds.valueAt(row, ds.column(QStringLiteral("dcmSeq"))).toInt());
                     }},
                    {.caption = "Situação",
                     .width = 12,
                     .compute = [](const Dataset& ds, int row) -> QVariant {
                         return StateText(
                             ds.valueAt(row, ds.column(QStringLiteral("dcmSituacao"))).toString());
                     }},
                    {.field = "dcmTotRec",
                     .caption = "Total a Recolher",
                     .editor = K::Money,
                     .width = 14,
                     .readOnly = true}},
        .canInsert = false,
        .condition = CondicaoOutrasDeclaracoes};
}

// Each predicate compares the integer escTipoEsc with one bookkeeping type, and so decides which
// deduction fields the form shows.
bool PlanoDeSaude(const Dataset& escrit) {
    return escrit.value(QStringLiteral("escTipoEsc")).toInt() == TipoEsc::PlanoSau;
}

bool SalaoDeBeleza(const Dataset& escrit) {
    return escrit.value(QStringLiteral("escTipoEsc")).toInt() == TipoEsc::SalBel;
}

// Every deduction field is a Digits editor that also accepts a comma. The cooperative act allows
// up to 15 characters and the other two up to 14, and each field shows only for the type its
// predicate checks.
EntryFrameDef OutrasDeducoesDef() {
    auto deducao = [](const char* field, const char* caption, int length, const char* name,
                      bool (*visible)(const Dataset&)) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Digits,
                           .extraChars = ",",
                           .maxLength = length,
                           .objectName = name,
                           .visible = visible};
    };
    return {.kind = FrameKind::Form,
            .code = Tela::OutrasDeduc,
            .name = "TfrDclMensOutrasDeduc",
            .table = "Escrit",
            .rules = FrameRules<OutrasDeducRules>,
            .columns = {deducao("escAtoCooper", "Ato cooperativo principal", 15, "dbedAtoCooper",
                                PlanoDeSaude),
                        deducao("escDedMateriais", "Total deduzido em materiais", 14,
                                "edDedMateriais", SalaoDeBeleza),
                        deducao("escDedProfissionais", "Repasse para profissionais", 14,
                                "edDedProfissionais", SalaoDeBeleza)},
            .canInsert = false};
}

}  // namespace

// Push order is the order of the returned vector, so ValoresPagosDef comes just before
// OutrasDeclaracoesDef, its detail frame.
std::vector<EntryFrameDef> FramesOutros() {
    std::vector<EntryFrameDef> f;
    f.push_back(GastosComPessoalDef());
    f.push_back(ProfissionaisDef());
    f.push_back(VeiculosDef());
    f.push_back(OutrasReceitasDef());
    f.push_back(DesenquadramentoDef());
    f.push_back(EstimativaDef());
    f.push_back(ValoresPagosDef());
    f.push_back(OutrasDeclaracoesDef());
    f.push_back(OutrasDeducoesDef());
    return f;
}

}  // namespace vardo
