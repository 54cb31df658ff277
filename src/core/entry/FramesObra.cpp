/*
 * Defines the entry frames of a construction work in this order: the units-sold grid, the grid of
 * units committed for the land, the works list with its detail form and expense form, and the
 * carried-over credit form. Small predicates read the current work row (obrQualif, obrTipoDed,
 * first-declaration state) or a unit row's month. From these they decide which columns are
 * enabled, visible or locked. The works list is a master-detail frame whose selected row becomes
 * the bookkeeping the other tabs show. Its detail is the work form, and the work form's detail is
 * the committed-units grid, each found by name. RecalculaAoEntrar refreshes the unit figures in
 * the database when the units grid is entered.
 */
#include "entry/FramesObra.h"

#include "entry/FrameRules.h"

#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "model/Bookkeeping.h"
#include "rules/CCivObraRules.h"
#include "rules/UnidAlienRules.h"

namespace vardo {

namespace {

using K = EditorKind;

// Locks a unit column when UnidadeDeOutroMes holds for the row against the bookkeeping's
// competence. It is used for the fraction column and for the committed unit's number.
bool DeOutroMes(const Dataset& ds, int row, const BookkeepingKey& key) {
    return UnidadeDeOutroMes(ds, row, key.compet);
}

// A committed unit of the month takes only its fraction here.
bool SoFracao(const Dataset& ds, int row, const BookkeepingKey& key) {
    // Wider than DeOutroMes. Number, sale date and sale value lock under this predicate, while the
    // fraction locks only under DeOutroMes. A committed unit of this month therefore keeps only
    // its fraction open.
    return UnidadeDeOutroMes(ds, row, key.compet) ||
           UnidadeCompromissadaDoMes(ds, row, key.compet);
}

// Entering the units of an open work puts every unit through the unit check
// again: the work's figures may have changed since they were stored.
int RecalculaAoEntrar(const FrameContext& ctx) {
    // The situation is read from the bookkeeping's own Escrit row and trimmed before comparing, so
    // trailing padding cannot hide Situacao::Aberta.
    Database& db = ctx.session.db();
    const QString state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + ctx.key.condition())
            .toString()
            .trimmed();
    // Nothing is written when the frame is read-only or the work is in any other situation. Every
    // path returns -1, the same value the other enter hooks in these files return.
    if (!ctx.editable || state != Situacao::Aberta) return -1;
    // All units are recalculated inside one transaction, which is committed only after
    // RecalculaUnidades returns.
    Transaction t(db);
    RecalculaUnidades(db, ctx.key);
    t.commit();
    return -1;
}

double Num(const Dataset& ds, int row, const char* field) {
    return ds.valueAt(row, ds.column(QLatin1String(field))).toDouble();
}

bool Incorporacao(const Dataset& obra) {
    return ObraDeIncorporacao(obra);
}

// Visibility predicate: the general-information fields of the work form show only for a work that
// ObraGeral rejects.
bool NaoGeral(const Dataset& obra) {
    return !ObraGeral(obra);
}

// The initial data of a work are typed in its first declaration only.
bool Inicial(const Dataset& obra) {
    // Gates every column built by the inicial helper, so the development details can be edited
    // only in the work's first declaration.
    return PrimeiraDeclaracaoObra(obra);
}

// The deduction kind is the declarant's choice in a work's first
// declaration, unless an administrator's or a development's.
bool DeducaoEscolhida(const Dataset& obra) {
    // A null qualification disables the choice. Otherwise the qualification must be neither
    // administrator nor developer, and the declaration must be the work's first.
    const QVariant q = obra.value(QStringLiteral("obrQualif"));
    return Inicial(obra) && !q.isNull() && q.toInt() != QualifObra::Administrador &&
           q.toInt() != QualifObra::Incorporador;
}

bool PercentualEstimado(const Dataset& obra) {
    // The percentage can be typed only when the trimmed deduction kind is the estimated one, and
    // only in the first declaration. Any other kind leaves obrPercEstim disabled.
    return Inicial(obra) &&
           obra.value(QStringLiteral("obrTipoDed")).toString().trimmed() == DeducaoObra::Estimada;
}

// Enables the two no-entries flags only when the work is not a development.
bool SemIncorporacao(const Dataset& obra) {
    return !ObraDeIncorporacao(obra);
}

// Appends the works list, the work form and the expense form. FramesDaObra places them after the
// two unit grids.
void AppendWorks(std::vector<EntryFrameDef>& f) {
    const char* const gerais = " Informações Gerais ";
    const char* const detalhe = " Detalhamento ";
    const char* const semLanc = " Quadros sem Lançamentos ";
    // The development's details stand in a column of their own, at the right.
    auto inicial = [&](const char* field, const char* caption, EditorKind kind) {
        // Every development field shares the group, the first-declaration gate and
        // development-only visibility. startsColumn is true only for obrAreaConst, the first field
        // passed in, so the right-hand column opens there.
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = kind,
                           .group = detalhe,
                           .enabled = Inicial,
                           .visible = Incorporacao,
                           .startsColumn = qstrcmp(field, "obrAreaConst") == 0};
    };
    // The works of the declaration; the selected one is the bookkeeping the
    // other tabs show.
    f.push_back({.kind = FrameKind::MasterDetail,
                 .code = Tela::CCiv,
                 .name = "TfrDclMensCCiv",
                 .table = "CCivObra",
                 .key = FrameKey::BookkeepingType,
                 .rules = FrameRules<CCivObraRules>,
                 .columns = {{.field = "escNumSubDecl",
                              .caption = "Seq",
                              .editor = K::Digits,
                              .width = 5,
                              .readOnly = true},
                             {.field = "obrMatricula",
                              .caption = "Ident.",
                              .editor = K::Code,
                              .width = 17,
                              .readOnly = true},
                             {.field = "obrEnd",
                              .caption = "Endereço",
                              .width = 50,
                              .readOnly = true}},
                 .canInsert = false,
                 .detail = [] { return EntryFrameByName(QStringLiteral("TfrDclMensCCivObra")); },
                 .links = {{"escNumSubDecl", "escNumSubDecl"}},
                 // A complementary declaration adds to the works it completes.
                 .actions = {{.caption = "&Incluir",
                              .objectName = "bbIncluirObra",
                              .run = IncluiObraNaTela,
                              .applies = [](const BookkeepingKey& k) {
                                  // Including a work is offered only when the declaration sequence
                                  // is not complementary. Excluding has no applies rule.
                                  // AlteraObra has no caption and runs when a row is activated.
                                  return !IsComplementary(k.seq);
                              }},
                             {.caption = "&Excluir",
                              .objectName = "bbExcluirObra",
                              .run = ExcluiObraNaTela},
                             {.objectName = "AlteraObra",
                              .run = AlteraObraNaTela,
                              .onRowActivated = true}},
                 .enter = EntraObras,
                 .selectsBookkeeping = true,
                 .detailEditable = ObraEditavel});
    // The work form edits the selected work's CCivObra row and inserts none. obrQualif, obrTipoDed
    // and obrPercEstim post at once. The first two are the values that DeducaoEscolhida and
    // PercentualEstimado read to enable the field after them. Leaving the form runs
    // ConfereObraAoSair. Its detail, the committed-units grid, is linked on escNumSubDecl, just as
    // the list links to this form.
    f.push_back(
        {.kind = FrameKind::Form,
         .name = "TfrDclMensCCivObra",
         .table = "CCivObra",
         .key = FrameKey::BookkeepingType,
         .rules = FrameRules<CCivObraRules>,
         .columns =
             {{.field = "obrQualif",
               .caption = "Qualificação do declarante",
               .editor = K::PickList,
               .group = gerais,
               .list = "CCIVQUALIF",
               .objectName = "dblcQualif",
               .notOffered = "4",
               .postsAtOnce = true,
               .enabled = Inicial,
               .visible = NaoGeral},
              {.field = "obrValCUBMes",
               .caption = "Valor do CUB no mês",
               .editor = K::Money,
               .group = gerais,
               .objectName = "dbedValCUBMes",
               .visible = NaoGeral},
              {.field = "obrTipoDed",
               .caption = "Dedução de material",
               .editor = K::PickList,
               .group = gerais,
               .list = "CCIVDEDUCAO",
               .objectName = "dblcTipoDed",
               .postsAtOnce = true,
               .enabled = DeducaoEscolhida,
               .visible = NaoGeral},
              {.field = "obrPercEstim",
               .caption = "Percentual de dedução:",
               .editor = K::Money,
               .group = gerais,
               .objectName = "dbedPercEstim",
               .postsAtOnce = true,
               .enabled = PercentualEstimado,
               .visible = NaoGeral},
              {.field = "obrConc",
               .caption = "Obra concluída",
               .editor = K::Flag,
               .group = gerais,
               .objectName = "dbcbConc",
               .enabled = [](const Dataset& obra) {
                   // The completion flag is editable only outside a complementary declaration,
                   // judged by the work row's own dcmSeq column.
                   return !IsComplementary(obra.value(QStringLiteral("dcmSeq")).toInt());
               },
               .visible = NaoGeral},
              {.field = "obrSemServPrest",
               .caption = "Serviços Prestados",
               .editor = K::Flag,
               .group = semLanc,
               .objectName = "dbcbSemServPrest",
               .enabled = SemIncorporacao,
               .visible = NaoGeral},
              {.field = "obrSemOutTom",
               .caption = "Outros Serviços Tomados",
               .editor = K::Flag,
               .group = semLanc,
               .objectName = "dbcbSemOutTom",
               .enabled = SemIncorporacao,
               .visible = NaoGeral},
              inicial("obrAreaConst", "Área de Construção Global (m²)", K::Money),
              inicial("obrMatRI", "Matrícula da Incorporação no R.I.", K::Code),
              inicial("obrNumUnid", "Quantidade de Unidades", K::Digits),
              inicial("obrUnidTerr", "Unidades compromissadas pelo terreno", K::Text),
              inicial("obrQuotaTerr", "Cota Terreno (%)", K::Money),
              inicial("obrDtInicio", "Data Início da Obra", K::Date),
              inicial("obrDtFim", "Data Previsão do Fim da Obra", K::Date),
              inicial("obrValOrcObra", "Valor Orçado (R$)", K::Money),
              inicial("obrValCUBPond", "Valor do CUB considerado", K::Money),
              {.caption = "Valor Orçado (CUB)",
               .editor = K::Money,
               .group = detalhe,
               .readOnly = true,
               .compute = [](const Dataset& ds, int row) -> QVariant {
                   // Expresses the budget in CUB units: obrValOrcObra divided by obrValCUBPond,
                   // e.g. 500000 / 2500 = 200.
                   const double orc = Num(ds, row, "obrValOrcObra");
                   const double cub = Num(ds, row, "obrValCUBPond");
                   // Both figures must be positive, otherwise the cell stays empty. This also
                   // keeps a zero CUB out of the division.
                   if (!(orc > 0 && cub > 0)) return {};
                   return orc / cub;
               },
               .objectName = "edValOrcCUB",
               .visible = Incorporacao}},
         .canInsert = false,
         .detail = [] { return EntryFrameByName(QStringLiteral("TfrDclMensCCivUnidCompr")); },
         .links = {{"escNumSubDecl", "escNumSubDecl"}},
         .leaving = ConfereObraAoSair});
    // The work's own expenses, summed as they are typed.
    const char* const maoDeObra = "1) Mão-de-obra própria";
    // Expense form over the same CCivObra table. It sets no key and allows no insert, and its two
    // totals are computed rather than stored.
    f.push_back(
        {.kind = FrameKind::Form,
         .code = Tela::CCivIncOutDesp,
         .name = "TfrDclMensCCivIncOutDesp",
         .table = "CCivObra",
         .rules = FrameRules<CCivObraRules>,
         .columns = {{.field = "obrSalAdic",
                      .caption = "a) Salários e adicionais",
                      .editor = K::Money,
                      .group = maoDeObra,
                      .objectName = "dbedSalAdic"},
                     {.field = "obrEncSoc",
                      .caption = "b) Encargos sociais",
                      .editor = K::Money,
                      .group = maoDeObra,
                      .objectName = "dbedEncSoc"},
                     {.caption = "Subtotal",
                      .editor = K::Money,
                      .group = maoDeObra,
                      .readOnly = true,
                      .compute = [](const Dataset& ds, int row) -> QVariant {
                          // Subtotal of item 1 only: salaries plus social charges, e.g. 1000 + 300
                          // = 1300.
                          return Num(ds, row, "obrSalAdic") + Num(ds, row, "obrEncSoc");
                      },
                      .objectName = "laSubtotal"},
                     {.field = "obrLocEqp",
                      .caption = "2) Serviços tomados de locação de equipamentos",
                      .editor = K::Money,
                      .objectName = "dbedLocEqp"},
                     {.field = "obrOutDesp",
                      .caption = "3) Outras despesas (taxas, combustível, fretes, etc.)",
                      .editor = K::Money,
                      .objectName = "dbedOutDesp"},
                     {.caption = "Total",
                      .editor = K::Money,
                      .readOnly = true,
                      .compute = [](const Dataset& ds, int row) -> QVariant {
                          // The grand total adds items 2 and 3 to the two fields of item 1, e.g.
                          // 1000 + 300 + 200 + 100 = 1600. Empty fields count as 0.
                          return Num(ds, row, "obrSalAdic") + Num(ds, row, "obrEncSoc") +
                                 Num(ds, row, "obrLocEqp") + Num(ds, row, "obrOutDesp");
                      },
                      .objectName = "laTotal"}},
         .canInsert = false});
}

}  // namespace

// Returns the work frames in display order: units grid, committed-units grid, the three frames
// from AppendWorks, then the credit form.
std::vector<EntryFrameDef> FramesDaObra() {
    const char* const empreitada = "Empreitada";
    // Read-only money column that the grid sums, for figures that are shown but not typed. The
    // group stays null unless one is given.
    auto figura = [](const char* field, const char* caption, const char* group = nullptr) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Money,
                           .width = 14,
                           .group = group,
                           .readOnly = true,
                           .total = true};
    };
    std::vector<EntryFrameDef> f;
    // Unit grid over UnidAlien, with UnidAlienRules and false as the second template argument (the
    // committed grid uses true). Quota Terreno is never typed, and the other typed columns lock
    // per row through SoFracao or DeOutroMes. Entering the grid runs RecalculaAoEntrar.
    f.push_back({.code = Tela::CCivUnidAlien,
                 .name = "TfrDclMensCCivUnidAlien",
                 .table = "UnidAlien",
                 .rules = FrameRules<UnidAlienRules, false>,
                 .columns = {{.field = "ualNumUnid",
                              .caption = "Unidade",
                              .editor = K::Code,
                              .width = 8,
                              .lockedIn = SoFracao},
                             {.field = "ualFracIdeal",
                              .caption = "Fração Ideal",
                              .editor = K::Money,
                              .width = 10,
                              .lockedIn = DeOutroMes},
                             {.field = "ualQtTerr",
                              .caption = "Quota Terreno",
                              .editor = K::Money,
                              .width = 14,
                              .readOnly = true},
                             {.field = "ualDtVenda",
                              .caption = "Data Venda",
                              .editor = K::Date,
                              .width = 10,
                              .lockedIn = SoFracao},
                             {.field = "ualValVenda",
                              .caption = "Valor Venda",
                              .editor = K::Money,
                              .width = 14,
                              .total = true,
                              .lockedIn = SoFracao},
                             figura("ualEmpTotal", "Contratada", empreitada),
                             figura("ualEmpReal", "Realiz. no Mês", empreitada),
                             figura("ualDeducoes", "Deduções"),
                             figura("ualBaseCalc", "Base Cálculo"),
                             figura("ualImpDev", "Imp. Devido")},
                 .enter = RecalculaAoEntrar});
    // The units committed for the land, on the works screen: only their
    // number is typed there; the fraction on the units tab.
    f.push_back({.name = "TfrDclMensCCivUnidCompr",
                 .table = "UnidAlien",
                 .key = FrameKey::BookkeepingType,
                 .kindField = "ualComprom",
                 .kindValue = "V",
                 .rules = FrameRules<UnidAlienRules, true>,
                 .columns = {{.field = "ualNumUnid",
                              .caption = "Número",
                              .editor = K::Code,
                              .width = 8,
                              .lockedIn = DeOutroMes}},
                 .shownWith = [](const Dataset& obra, const Dataset&) {
                     // Shown only alongside a work that is a development, judged from the first
                     // dataset passed in.
                     return ObraDeIncorporacao(obra);
                 }});
    // The works frames sit between the unit grids and the credit form.
    AppendWorks(f);
    // The credit a work carries from the month before, under its services
    // provided.
    f.push_back({.kind = FrameKind::Form,
                 .name = "TfrDclMensServPrestCredito",
                 .table = "CCivObra",
                 .rules = FrameRules<CCivObraRules>,
                 .columns = {{.field = "obrCredMesAnt",
                              .caption = "Crédito",
                              .editor = K::Credit,
                              .group = " Saldo da obra do mês anterior ",
                              .objectName = "edCredMesAnt",
                              .postsAtOnce = true,
                              .enabled = CreditoDaObraEditavel}},
                 .canInsert = false,
                 .shownWith = [](const Dataset&, const Dataset& obra) {
                     // Shown only while the second dataset has a current row and that work is not
                     // a general one. The credit field itself is further gated by
                     // CreditoDaObraEditavel.
                     return obra.current() >= 0 && !ObraGeral(obra);
                 }});
    return f;
}

}  // namespace vardo
