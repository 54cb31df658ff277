/*
 * Defines the frames of the annual declaration and the helpers that read a declarant's activities
 * from a register row. MakeAnnualFrames builds one list of forms and grids, all keyed by the
 * annual declaration: its base year in key.compet and its sequence in key.seq. The header, period,
 * financial and miscellaneous forms edit DclAnual through DclAnualRules, and the revenue grid
 * edits InfEcoFin through InfEcoFinRules. The register snapshot (CadContribAnual, partners,
 * representatives, accountant) is only shown, with no rules. None of the frames takes new rows.
 * AnnualFrames hands out the list, AnnualFrame finds an entry by name, and the activity helpers
 * read any column lookup, such as the one ColunasDaLinha makes.
 */
#include "entry/FramesAnual.h"

#include "db/Dataset.h"
#include "db/TableDef.h"
#include "entry/FrameRules.h"
#include "rules/Competencia.h"
#include "rules/DclAnualRules.h"
#include "rules/FormatFloat.h"

namespace vardo {

namespace {

using K = EditorKind;

// Sums, for one row, the revenue columns that ReceitasAnuais names, each read as a double, so a
// null value adds 0. The grid's Total column and the laTotalGeral label both call it, so the two
// figures always agree.
double TotalDoMes(const Dataset& ds, int row) {
    double total = 0;
    for (const QString& c : ReceitasAnuais()) total += ds.valueAt(row, ds.column(c)).toDouble();
    return total;
}

// Makes a read-only field of the register snapshot, sized to its contents (width 0). startsColumn
// moves its group to a new column of groups at the right, as the address group does from ctrEndRua
// on.
EntryColumn Mostra(const char* field, const char* caption, const char* objectName,
                   K editor = K::Text, const char* group = nullptr, const char* list = nullptr,
                   bool startsColumn = false) {
    return {.field = field,
            .caption = caption,
            .editor = editor,
            .width = 0,
            .group = group,
            .list = list,
            .readOnly = true,
            .objectName = objectName,
            .startsColumn = startsColumn};
}

// Makes a read-only field with no table column behind it. Its value is computed from the row each
// time it shows; here that is an activity that AtividadePrincipal or AtividadePreponderante
// derives.
EntryColumn Atividade(const char* caption, const char* objectName, const char* group,
                      QVariant (*compute)(const Dataset&, int)) {
    return {.caption = caption,
            .width = 0,
            .group = group,
            .readOnly = true,
            .compute = compute,
            .objectName = objectName};
}

// Makes an editable amount field 16 characters wide. It types as the Money kind allows: digits and
// the decimal comma, never a sign.
EntryColumn Valor(const char* field, const char* caption, const char* objectName,
                  const char* group = nullptr) {
    return {.field = field,
            .caption = caption,
            .editor = K::Money,
            .width = 16,
            .group = group,
            .objectName = objectName};
}

// Makes a count typed as digits only, at most 5 characters in a box 6 wide, so the largest count
// it takes is 99999.
EntryColumn Numero(const char* field, const char* caption, const char* objectName,
                   const char* group) {
    return {.field = field,
            .caption = caption,
            .editor = K::Digits,
            .width = 6,
            .group = group,
            .maxLength = 5,
            .objectName = objectName};
}

// Builds the annual frames in the order listed. Every frame sets canInsert false, so each one
// shows or changes only the rows already stored under the annual key.
std::vector<EntryFrameDef> MakeAnnualFrames() {
    std::vector<EntryFrameDef> f;
    // One factory serves the four DclAnual forms. Each frame calls it over its own dataset, so
    // each gets its own DclAnualRules, made from the context's interaction and key and attached to
    // that dataset.
    const auto regras = FrameRules<DclAnualRules>;

    // The exercise is typed, four digits at most. The base year only shows, since it is part of
    // the annual key that chose these rows.
    f.push_back({.kind = FrameKind::Form,
                 .name = "frDclAnualCabecalho",
                 .table = "DclAnual",
                 .key = FrameKey::Annual,
                 .rules = regras,
                 .columns = {{.field = "dcaExerc",
                              .caption = "Exercício",
                              .editor = K::Digits,
                              .width = 5,
                              .maxLength = 4,
                              .objectName = "dbedExerc"},
                             {.field = "dcaAnoBase",
                              .caption = "Ano Base",
                              .editor = K::Digits,
                              .width = 5,
                              .readOnly = true,
                              .objectName = "dbedAnoBase"}},
                 .canInsert = false});

    // "Dados Cadastrais": the register as the snapshot froze it.
    const char* const ident = " Identificação ";
    const char* const endereco = " Endereço ";
    const char* const ativ = " Atividades ";
    // This frame has no rules, so nothing here is stored, and every field is read-only. The four
    // activity fields have no column of their own; they are computed from the row through
    // ColunasDaLinha.
    f.push_back(
        {.kind = FrameKind::Form,
         .name = "frCadContribAnual",
         .table = "CadContribAnual",
         .key = FrameKey::Annual,
         .columns = {Mostra("ctrNome", "Nome Empresarial / Nome", "dbedNome", K::Text, ident),
                     Mostra("ctrCNPJCPF", "CNPJ / CPF", "dbedCNPJCPF", K::Digits, ident),
                     Mostra("ctrInscMun", "Inscrição Municipal", "dbedInscMun", K::Digits, ident),
                     Mostra("ctrNatJur", "Natureza Jurídica", "dbcbNatJur", K::PickList, ident,
                            "NATJUR"),
                     Mostra("ctrOrgReg", "Órgão de Registro", "dbcbOrgReg", K::PickList, ident,
                            "ORGREG"),
                     Mostra("ctrSitEstab", "Situação do Estabelecimento", "dbcbSitEstab",
                            K::PickList, ident, "SITESTAB"),
                     Mostra("ctrEndRua", "Rua, Av., Praça, etc.", "dbedRua", K::Text, endereco,
                            nullptr, true),
                     Mostra("ctrEndNum", "Número", "dbedNum", K::Text, endereco),
                     Mostra("ctrEndCompl", "Complemento", "dbedCompl", K::Text, endereco),
                     Mostra("ctrEndBairro", "Bairro ou Distrito", "dbedBairro", K::Text, endereco),
                     Mostra("ctrEndCEP", "CEP", "dbedCEP", K::Cep, endereco),
                     Mostra("ctrEndMun", "Município", "dbedMun", K::Text, endereco),
                     Mostra("ctrEndUF", "UF", "dbedUF", K::Text, endereco),
                     Mostra("ctrEndFone", "Telefone", "dbedFone", K::Text, endereco),
                     Mostra("ctrEndEMail", "Correio Eletrônico", "dbedEMail", K::Text, endereco),
                     Atividade("Atividade principal de serviço", "edAtivServ", ativ,
                               [](const Dataset& ds, int row) -> QVariant {
                                   // Main service activity: the ctrAtivEco column numbered by
                                   // ctrAtivServ, so ctrAtivServ 2 shows ctrAtivEco2. The
                                   // description beside it reads ctrDescAtiv of the same number.
                                   return AtividadePrincipal(ColunasDaLinha(ds, row), false);
                               }),
                     Atividade("Descrição", "edDescAtivServ", ativ,
                               [](const Dataset& ds, int row) -> QVariant {
                                   return AtividadePrincipal(ColunasDaLinha(ds, row), true);
                               }),
                     Atividade("Atividade econômica preponderante", "edAtivEco", ativ,
                               [](const Dataset& ds, int row) -> QVariant {
                                   // Preponderant activity: always slot 4 (ctrAtivEco4, with
                                   // ctrDescAtiv4 as its description), shown only while
                                   // ctrAtivServ holds a value.
                                   return AtividadePreponderante(ColunasDaLinha(ds, row), false);
                               }),
                     Atividade("Descrição", "edDescAtivEco", ativ,
                               [](const Dataset& ds, int row) -> QVariant {
                                   return AtividadePreponderante(ColunasDaLinha(ds, row), true);
                               })},
         .canInsert = false});

    const char* const periodo = " Período declarado ";
    // Purpose, classification and tax base are chosen from stored lists, and the purpose begins
    // the first column of groups. The period's start and end dates follow in a group of their own.
    f.push_back({.kind = FrameKind::Form,
                 .name = "frDclAnualDados",
                 .table = "DclAnual",
                 .key = FrameKey::Annual,
                 .rules = regras,
                 .columns = {{.field = "dcaFinalidade",
                              .caption = "Finalidade",
                              .editor = K::PickList,
                              .width = 30,
                              .group = " Declaração ",
                              .list = "DCAFINALID",
                              .objectName = "dbcbFinalidade",
                              .startsColumn = true},
                             {.field = "dcaEnquadContr",
                              .caption = "Enquadramento do declarante",
                              .editor = K::PickList,
                              .width = 30,
                              .group = " Declaração ",
                              .list = "DCAENQUAD",
                              .objectName = "dbcbEnquadContr"},
                             {.field = "dcaBaseCalc",
                              .caption = "Base de cálculo do imposto",
                              .editor = K::PickList,
                              .width = 30,
                              .group = " Declaração ",
                              .list = "DCABASEIMP",
                              .objectName = "dbcbBaseCalc"},
                             {.field = "dcaPerIni",
                              .caption = "Início do período",
                              .editor = K::Date,
                              .width = 11,
                              .group = periodo,
                              .objectName = "dbedPerIni"},
                             {.field = "dcaPerFin",
                              .caption = "Fim do período",
                              .editor = K::Date,
                              .width = 11,
                              .group = periodo,
                              .objectName = "dbedPerFin"}},
                 .canInsert = false});

    // "Informações Econômico-Financeiras".
    auto receita = [](const char* field, const char* caption) {
        // A month's revenue of one kind: an amount 15 wide, summed on the grid's totals line.
        return EntryColumn{
            .field = field, .caption = caption, .editor = K::Money, .width = 15, .total = true};
    };
    // Monthly revenue grid over the rows already stored under the annual key, each named by its
    // month and edited through InfEcoFinRules.
    f.push_back({.name = "dbgInfEcoFin",
                 .table = "InfEcoFin",
                 .key = FrameKey::Annual,
                 .rules = FrameRules<InfEcoFinRules>,
                 .columns = {{.caption = "Mês",
                              .width = 10,
                              .readOnly = true,
                              .compute = [](const Dataset& ds, int row) -> QVariant {
                                  // Shows the month's name, which NomeMes gives from the stored
                                  // iefMes number, in place of the number itself.
                                  return NomeMes(
                                      ds.valueAt(row, ds.column(QStringLiteral("iefMes"))).toInt());
                              }},
                             receita("iefValServ", "Serviços"),
                             receita("iefValCom", "Comércio"),
                             receita("iefValInd", "Indústria"),
                             receita("iefValFin", "Financeiras"),
                             receita("iefValOut", "Outras"),
                             {.caption = "Total",
                              .editor = K::Money,
                              .width = 16,
                              .readOnly = true,
                              .total = true,
                              .compute = [](const Dataset& ds, int row) -> QVariant {
                                  // The row total is computed, not stored. Because it is marked
                                  // total and the frame has no skipField, the totals line sums
                                  // every row's total, the same figure laTotalGeral shows.
                                  return TotalDoMes(ds, row);
                              }}},
                 .canInsert = false,
                 .labels = {{.name = "laTotalGeral",
                             .text = [](Database&, const BookkeepingKey&, const Dataset& rows) {
                                 // Adds every row's TotalDoMes. For example, months totalling
                                 // 1000.5 and 250 give 1250.5, which the pattern shows with
                                 // thousands grouping and two decimals after "Total geral: ".
                                 double total = 0;
                                 for (int r = 0; r < rows.rowCount(); ++r)
                                     total += TotalDoMes(rows, r);
                                 return QStringLiteral("Total geral: ") +
                                        FormatFloat(QStringLiteral("###,###,###,###,##0.00"),
                                                    total);
                             }}}});
    const char* const contabil = " Informações contábeis ";
    // Four accounting amounts are typed as Money. The inactive-company flag stores the row as soon
    // as it is ticked or cleared, so what the other tabs show follows it at once.
    f.push_back(
        {.kind = FrameKind::Form,
         .name = "frDclAnualFinanceiro",
         .table = "DclAnual",
         .key = FrameKey::Annual,
         .rules = regras,
         .columns = {Valor("dcaValDespGerAdm", "Despesas gerais e administrativas",
                           "dbedValDespGerAdm", contabil),
                     Valor("dcaValDespPess", "Despesas com pessoal", "dbedValDespPess", contabil),
                     Valor("dcaValAtivoPerm", "Ativo permanente", "dbedValAtivoPerm", contabil),
                     Valor("dcaValCapSoc", "Capital social", "dbedValCapSoc", contabil),
                     {.field = "dcaEmpInativa",
                      .caption = "Empresa esteve inativa durante todo o período",
                      .editor = K::Flag,
                      .objectName = "dbcbEmpInativa",
                      .postsAtOnce = true}},
         .canInsert = false});

    // "Informações Diversas".
    const char* const empregados = " Empregados ";
    const char* const estab = " Estabelecimentos ";
    const char* const pais = " No país ";
    // Employee and establishment counts use Numero, five digits at most. The headquarters' state
    // is chosen from SIGLASUF, which offers the 27 states and not abroad.
    f.push_back(
        {.kind = FrameKind::Form,
         .name = "frDclAnualDiversas",
         .table = "DclAnual",
         .key = FrameKey::Annual,
         .rules = regras,
         .columns =
             {Numero("dcaNumEmpIni", "Empregados no início do período", "dbedNumEmpIni",
                     empregados),
              Numero("dcaNumEmpFin", "Empregados no final do período", "dbedNumEmpFin", empregados),
              Numero("dcaNumUnidQLM", "Estabelecimentos em Quelmar", "dbedNumUnidQLM", estab),
              Numero("dcaNumUnidIntRGS", "Estabelecimentos no restante do estado",
                     "dbedNumUnidIntRGS", estab),
              Numero("dcaNumUnidPais", "Estabelecimentos no restante do país", "dbedNumUnidPais",
                     estab),
              Valor("dcaValFatGlobPais", "Faturamento global no país", "dbedValFatGlobPais", pais),
              Numero("dcaNumEmpPais", "Total de empregados no país", "dbedNumEmpPais", pais),
              {.field = "dcaCidSedeMatriz",
               .caption = "Cidade da sede da matriz",
               .width = 30,
               .group = pais,
               .objectName = "dbedCidSedeMatriz"},
              {.field = "dcaUFSedeMatriz",
               .caption = "UF da sede da matriz",
               .editor = K::PickList,
               .width = 6,
               .group = pais,
               .list = "SIGLASUF",
               .objectName = "dbcbUFSedeMatriz"}},
         .canInsert = false});
    const char* const imovel = " Imóvel ocupado ";
    // The occupied premises as the snapshot holds them. The characteristic (own, rented or lent,
    // from list CARIMVOCUP) and the area both only show, and the frame has no rules.
    f.push_back({.kind = FrameKind::Form,
                 .name = "frCadContribAnualImovel",
                 .table = "CadContribAnual",
                 .key = FrameKey::Annual,
                 .columns = {Mostra("ctrCarImvOcup", "Característica", "dbcbCarImvOcup",
                                    K::PickList, imovel, "CARIMVOCUP"),
                             {.field = "ctrAreaFis",
                              .caption = "Área (m2)",
                              .editor = K::Money,
                              .width = 0,
                              .group = imovel,
                              .readOnly = true,
                              .objectName = "dbedAreaFis"}},
                 .canInsert = false});

    // The partners, representatives and accountant of the snapshot.
    f.push_back({.name = "dbgQuadSocAnual",
                 .table = "QuadSocAnual",
                 .key = FrameKey::Annual,
                 .columns = {{.field = "qscCNPJCPF", .caption = "CPF / CNPJ", .width = 0},
                             {.field = "qscNome", .caption = "Nome / Razão Social", .width = 0},
                             {.field = "qscPartic", .caption = "Participação (%)", .width = 0},
                             {.field = "qscNumReg", .caption = "Número", .width = 0},
                             {.field = "qscOrgao", .caption = "Órgão (Sigla)", .width = 0},
                             {.field = "qscForm", .caption = "Formação", .width = 0}},
                 .canInsert = false});
    // Like the partners grid, the representatives and accountant grids have no rules. Their
    // columns fit their contents and default to Text, so they only show the snapshot's rows.
    f.push_back({.name = "dbgRepresOrgFazAnual",
                 .table = "RepresOrgFazAnual",
                 .key = FrameKey::Annual,
                 .columns = {{.field = "repCPF", .caption = "CPF", .width = 0},
                             {.field = "repNome", .caption = "Nome", .width = 0},
                             {.field = "repCargo", .caption = "Cargo", .width = 0}},
                 .canInsert = false});
    f.push_back({.name = "dbgContRespAnual",
                 .table = "ContRespAnual",
                 .key = FrameKey::Annual,
                 .columns = {{.field = "ctdNome", .caption = "Nome / Nome Empresarial", .width = 0},
                             {.field = "ctdCNPJCPF", .caption = "CPF / CNPJ", .width = 0},
                             {.field = "ctdCRC", .caption = "CRC", .width = 0},
                             {.field = "ctdEndRua", .caption = "Endereço", .width = 0},
                             {.field = "ctdEndNum", .caption = "Número", .width = 0},
                             {.field = "ctdEndMun", .caption = "Município", .width = 0},
                             {.field = "ctdEndUF", .caption = "UF", .width = 0},
                             {.field = "ctdEndFone", .caption = "Telefone", .width = 0},
                             {.field = "ctdEndEMail", .caption = "Correio Eletrônico", .width = 0}},
                 .canInsert = false});
    return f;
}

}  // namespace

// Turns one dataset row into a lookup by column name. A name the dataset lacks gives a null
// QVariant instead of reading column -1. The lookup keeps a reference to ds, so it must not be
// called once the dataset is gone.
ColunaDoCadastro ColunasDaLinha(const Dataset& ds, int row) {
    return [&ds, row](const QString& coluna) {
        const int c = ds.column(coluna);
        return c < 0 ? QVariant() : ds.valueAt(row, c);
    };
}

// ctrAtivServ gives the number, 1 to 4, of the activity slot that is the main one.
QString AtividadePrincipal(const ColunaDoCadastro& coluna, bool descricao) {
    const QVariant ativServ = coluna(QStringLiteral("ctrAtivServ"));
    const int n = ativServ.toInt();
    // A null, out-of-range or non-numeric value gives an empty text; a non-number reads as 0
    // through toInt and fails the n < 1 test.
    if (ativServ.isNull() || n < 1 || n > 4) return {};
    // Builds the slot's column name: 3 with descricao gives ctrDescAtiv3, and without it
    // ctrAtivEco3. Blanks around the value are trimmed, and a column the lookup lacks reads as
    // null, giving an empty text.
    return coluna(QString::fromLatin1(descricao ? "ctrDescAtiv%1" : "ctrAtivEco%1").arg(n))
        .toString()
        .trimmed();
}

QString AtividadePreponderante(const ColunaDoCadastro& coluna, bool descricao) {
    if (coluna(QStringLiteral("ctrAtivServ")).isNull()) return {};
    // The preponderant activity is slot 4 whatever number ctrAtivServ holds. Only a null
    // ctrAtivServ empties it, as a null does in AtividadePrincipal.
    return coluna(QLatin1String(descricao ? "ctrDescAtiv4" : "ctrAtivEco4")).toString().trimmed();
}

// The list is built once, on the first call, as a function-local static, which C++ initialises
// once even across threads. The pointers AnnualFrame returns therefore stay valid for the rest of
// the program.
const std::vector<EntryFrameDef>& AnnualFrames() {
    static const std::vector<EntryFrameDef> frames = MakeAnnualFrames();
    return frames;
}

// Finds a frame by name, ignoring case, so dbginfecofin finds dbgInfEcoFin. The first match in
// list order wins, and nullptr comes back when no frame has the name.
const EntryFrameDef* AnnualFrame(const QString& name) {
    for (const EntryFrameDef& d : AnnualFrames())
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

}  // namespace vardo
