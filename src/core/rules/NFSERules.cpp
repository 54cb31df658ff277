/*
 * Rules and screen actions of the declaration's NFSE values tab. A TelaNFSE is built from the
 * dataset row, changed by a field's new text, recomputed by RecalculaNFSE, and its derived amounts
 * are written back. This way the deduction boxes, the deduction-kind flags and the SIAFI flag
 * update the tax to pay and the voucher value as they are set. beforePost checks editability, the
 * boxes, the voucher against the withheld tax and the tax to pay, and the deductions against the
 * municipal figure, then marks the row as typed; afterPost reopens the declaration.
 */
#include "rules/NFSERules.h"

#include "Clock.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Schema.h"
#include "model/Reopen.h"

#include <algorithm>

namespace vardo {

const char* const kPerguntaGravarNFSE =
    "Os valores informados em \"Valores de NFSE\" ainda não foram gravados. Deseja gravá-los?";

namespace {

// The message shown when storing is asked for with no row yet.
const char* const kBusque = "Busque os valores na base de dados da NFSE";

QString U(const char* text) {
    return QString::fromUtf8(text);
}

QString Flag(bool on) {
    return on ? QStringLiteral("V") : QStringLiteral("F");
}

bool Sim(const QVariant& v) {
    return v.toString().trimmed() == QLatin1String("V");
}

// Unreadable text counts as 0.
double Val(const QString& text) {
    return LeValorNFSE(text).value_or(0.0);
}

// The column of the NFSE row a refusal puts the keyboard in.
int Coluna(const char* name) {
    // ColumnRejection takes a column index, found here as the position of the column within the
    // NFSE table definition by pointer difference.
    const TableDef* table = FindTable(QStringLiteral("NFSE"));
    const ColumnDef* c = FindColumn(*table, QLatin1String(name));
    return int(c - table->columns.data());
}

[[noreturn]] void Recusa(const char* message, const char* column) {
    throw ColumnRejection(U(message), Coluna(column));
}

// A deduction box of the tab: its column, the text it has on the tab, and
// what an unreadable amount in it says when it is left.
struct Caixa {
    const char* column;
    // A pointer to the TelaNFSE member holding the box's text, so one loop serves all four boxes.
    QString TelaNFSE::*text;
    const char* invalid;
};

// Order matters: indexes 0 and 1 are the health-plan boxes and 2 and 3 the beauty-salon boxes, and
// RecalculaNFSE and beforePost pick them by index.
const Caixa kCaixas[] = {
    {"nfsRepasseMedico", &TelaNFSE::repasseMedico,
     "Valor inválido informado em Repasse para Medicos"},
    {"nfsRepasseHosp", &TelaNFSE::repasseHosp,
     "Valor inválido informado em Repasse para Hospitais"},
    {"nfsMateriais", &TelaNFSE::materiais, "Valor inválido informado em Materiais"},
    {"nfsAutonomos", &TelaNFSE::autonomos, "Valor inválido informado em Autônomos"},
};

// The first box of the list that does not read as an amount refuses.
void ExigeLegiveis(const TelaNFSE& tela, std::initializer_list<const Caixa*> boxes) {
    // Stops at the first unreadable box in the given order, so only one message appears.
    for (const Caixa* b : boxes)
        if (!LeValorNFSE(tela.*(b->text))) Recusa(b->invalid, b->column);
}

}  // namespace

void EscolheDeducaoNFSE(TelaNFSE& tela, DeducaoNFSE kind) {
    tela.deducao = kind;
    // Any kind but beauty salon clears the materials and autonomous boxes; the health-plan boxes
    // keep their text whichever kind is chosen.
    if (kind != DeducaoNFSE::SalaoBeleza) tela.materiais = tela.autonomos = QString();
}

void RecalculaNFSE(Database& db, int compet, bool temAdmPub, TelaNFSE& tela) {
    // Only the chosen kind's boxes are checked here; the other kind's boxes wait for beforePost.
    if (tela.deducao == DeducaoNFSE::PlanoSaude) ExigeLegiveis(tela, {&kCaixas[0], &kCaixas[1]});
    if (tela.deducao == DeducaoNFSE::SalaoBeleza) ExigeLegiveis(tela, {&kCaixas[2], &kCaixas[3]});
    // Own tax less the deductions' tax, floored at 0: an own tax of 100 against 120 of deductions
    // gives 0, not -20.
    tela.issRespPropria =
        std::max(0.0, tela.impProprioNFSE - ImpostoDeducoesDaTela(db, compet, tela));
    tela.proprioTotal = tela.issRespPropria + tela.issRetido;

    // The old tax to pay tells whether the voucher value was still following it.
    const double anterior = tela.issRecolher;
    // With public administration or payment through SIAFI, the tax withheld by third parties is
    // left out of the tax to pay.
    tela.issRecolher =
        temAdmPub || tela.pagoSiaf ? tela.issRespPropria : tela.issRespPropria + tela.issRetidoTerc;
    // A voucher value the user chose stays while the tax to pay still covers it.
    const std::optional<double> guia = LeValorNFSE(tela.valorGuia);
    // The voucher is kept when it is readable, differs from the old tax to pay and is not above
    // the new one. With an old tax of 80, a voucher of 50 stays at 50 under a new tax of 60 and
    // drops to 40 under a new tax of 40. A voucher of 80, equal to the old tax, follows to 60.
    const bool escolhido = guia && !MesmoValorNFSE(*guia, anterior) &&
                           MesmoValorNFSE(std::min(*guia, tela.issRecolher), *guia);
    tela.valorGuia = FormataValorNFSE(escolhido ? *guia : tela.issRecolher);
}

TelaNFSE TelaDaLinhaNFSE(const Dataset& row) {
    auto num = [&](const char* c) { return row.value(QLatin1String(c)).toDouble(); };
    auto box = [&](const char* c) { return TextoDaCaixaNFSE(row.value(QLatin1String(c))); };
    TelaNFSE t;
    t.valServPrest = num("nfsValServPrest");
    t.valTributMun = num("nfsValTributMun");
    t.deducoes = num("nfsDeducoes");
    t.descIncond = num("nfsDescIncond");
    t.issRetido = num("nfsIssRetido");
    t.impProprioNFSE = num("nfsImpProprioNFSE");
    t.valTotServTom = num("nfsValTotServTom");
    t.issRespPropria = num("nfsIssRespPropria");
    // Not read from the row: the own total is always the own tax plus the withheld tax.
    t.proprioTotal = t.issRespPropria + t.issRetido;
    t.issRetidoTerc = num("nfsIssRetidoTerc");
    t.issRecolher = num("nfsIssRecolher");
    // When both flags read "V", health plan wins.
    t.deducao = Sim(row.value(QStringLiteral("nfsItemPlanoSaude")))    ? DeducaoNFSE::PlanoSaude
                : Sim(row.value(QStringLiteral("nfsItemSalaoBeleza"))) ? DeducaoNFSE::SalaoBeleza
                                                                       : DeducaoNFSE::Nenhuma;
    t.repasseMedico = box("nfsRepasseMedico");
    t.repasseHosp = box("nfsRepasseHosp");
    t.materiais = box("nfsMateriais");
    t.autonomos = box("nfsAutonomos");
    t.pagoSiaf = Sim(row.value(QStringLiteral("nfsPagoSIAF")));
    // The voucher is held as the tab's text, so RecalculaNFSE reads it back like a typed value.
    t.valorGuia = FormataValorNFSE(num("nfsValorGuia"));
    t.justificativa = row.value(QStringLiteral("nfsJustificativa")).toString().trimmed();
    return t;
}

void NFSERules::recompute(Dataset& ds, const std::function<void(TelaNFSE&)>& change) {
    // Starts from the stored row; the field's new text is not in the dataset yet, so `change` puts
    // it in first.
    TelaNFSE t = TelaDaLinhaNFSE(ds);
    change(t);
    RecalculaNFSE(ds.db(), m_key.compet, TemAdmPub(ds.db(), m_key.declaration()), t);
    // The materials and autonomous boxes are written back because a change of kind may have
    // cleared them; the health boxes never change here.
    ds.setValue(QStringLiteral("nfsMateriais"), ValorDaCaixaNFSE(t.materiais));
    ds.setValue(QStringLiteral("nfsAutonomos"), ValorDaCaixaNFSE(t.autonomos));
    ds.setValue(QStringLiteral("nfsIssRespPropria"), t.issRespPropria);
    ds.setValue(QStringLiteral("nfsIssRecolher"), t.issRecolher);
    // The voucher text is parsed back to a number, and unreadable text would store 0.
    ds.setValue(QStringLiteral("nfsValorGuia"), Val(t.valorGuia));
}

void NFSERules::attach(Dataset& ds) {
    ds.setRules(this);
    // Every amount shows as the tab shows amounts, typed or not.
    const auto shown = [](const QVariant& v, bool) { return TextoDaCaixaNFSE(v); };
    // Every numeric column shows through TextoDaCaixaNFSE, and only the display is set for these.
    for (const ColumnDef& c : ds.table().columns)
        if (c.type == ColType::Numeric)
            ds.setFieldHandler(QLatin1String(c.name), FieldHandler{.getText = shown});

    for (const Caixa& b : kCaixas)
        ds.setFieldHandler(QLatin1String(b.column),
                           FieldHandler{.setText =
                                            [this, &ds, &b](const QString& text) {
                                                // Refuses before recomputing, so nothing changes.
                                                // The recompute then checks the chosen kind's boxes
                                                // with this box's new text already in place.
                                                if (!LeValorNFSE(text)) Recusa(b.invalid, b.column);
                                                recompute(ds,
                                                          [&](TelaNFSE& t) { t.*(b.text) = text; });
                                                return ValorDaCaixaNFSE(text);
                                            },
                                        .getText = shown});

    // The options of the deduction kind: the kind the row has once the flag is set.
    for (const char* column : {"nfsItemPlanoSaude", "nfsItemSalaoBeleza"})
        ds.setFieldHandler(
            QLatin1String(column),
            FieldHandler{.setText = [this, &ds, column](const QString& text) {
                // Only "V", after trimming, sets the flag; any other text clears it.
                const bool on = text.trimmed() == QLatin1String("V");
                const bool saude = qstrcmp(column, "nfsItemPlanoSaude") == 0;
                recompute(ds, [&](TelaNFSE& t) {
                    const bool outra =
                        t.deducao == (saude ? DeducaoNFSE::SalaoBeleza : DeducaoNFSE::PlanoSaude);
                    // Setting a flag picks its own kind. Clearing it keeps the other kind if that
                    // one was chosen, and otherwise gives none. Example: with salon chosen,
                    // clearing health keeps salon; with health chosen, clearing health gives none.
                    const DeducaoNFSE kind =
                        on      ? (saude ? DeducaoNFSE::PlanoSaude : DeducaoNFSE::SalaoBeleza)
                        : outra ? t.deducao
                                : DeducaoNFSE::Nenhuma;
                    EscolheDeducaoNFSE(t, kind);
                });
                // The flag column stores "V" or "F".
                return QVariant(Flag(on));
            }});

    ds.setFieldHandler(QStringLiteral("nfsPagoSIAF"),
                       FieldHandler{.setText = [this, &ds](const QString& text) {
                           const bool on = text.trimmed() == QLatin1String("V");
                           recompute(ds, [&](TelaNFSE& t) { t.pagoSiaf = on; });
                           return QVariant(Flag(on));
                       }});

    ds.setFieldHandler(QStringLiteral("nfsValorGuia"),
                       FieldHandler{.setText =
                                        [](const QString& text) {
                                            // Only readability is checked here; the comparisons
                                            // with the withheld tax and the tax to pay wait for
                                            // beforePost.
                                            const std::optional<double> v = LeValorNFSE(text);
                                            if (!v)
                                                Recusa("Valor a ser considerado na guia inválido!",
                                                       "nfsValorGuia");
                                            return QVariant(*v);
                                        },
                                    .getText = shown});
}

void NFSERules::beforePost(Dataset& ds) {
    // The values of a declaration closed, sent or rectified stay as they
    // were, whoever asks to change them.
    ExigeEditavel(ds.db(), m_key);
    const TelaNFSE t = TelaDaLinhaNFSE(ds);
    // All four boxes must read as amounts, whatever the kind.
    ExigeLegiveis(t, {&kCaixas[0], &kCaixas[1], &kCaixas[2], &kCaixas[3]});
    const double guia = ds.value(QStringLiteral("nfsValorGuia")).toDouble();
    // max(withheld, voucher) equals the voucher only when the voucher is at least the withheld
    // tax. Withheld 30 with a voucher of 25 refuses, unless there is public administration or
    // payment through SIAFI.
    if (!MesmoValorNFSE(std::max(t.issRetidoTerc, guia), guia) &&
        !TemAdmPub(ds.db(), m_key.declaration()) && !t.pagoSiaf)
        Recusa(
            "Valor a ser considerado na guia não pode ser inferior ao valor total do imposto "
            "retido!",
            "nfsValorGuia");
    // Any difference between the voucher and the tax to pay, as MesmoValorNFSE judges it, needs a
    // justification.
    if (!MesmoValorNFSE(t.issRecolher, guia) && t.justificativa.isEmpty())
        Recusa(
            "Informar uma justificativa para gerar guia de pagamento com valor menor que o "
            "imposto a recolher!",
            "nfsValorGuia");
    const char* const kDeducoesAcima =
        "Valor de deduções não pode ser maior que o total de serviços prestados no municipio!";
    const double salao = Val(t.materiais) + Val(t.autonomos);
    // min(sum, municipal) equals the sum only when the sum is not above the municipal value.
    // Materials 60 and autonomous 50 against 100 refuses on materials.
    if (!MesmoValorNFSE(std::min(salao, t.valTributMun), salao))
        Recusa(kDeducoesAcima, "nfsMateriais");
    const double saude = Val(t.repasseMedico) + Val(t.repasseHosp);
    if (!MesmoValorNFSE(std::min(saude, t.valTributMun), saude))
        Recusa(kDeducoesAcima, "nfsRepasseMedico");

    // What the tab stores says the values were typed here, not fetched.
    for (const char* flag : {"nfsRegimeEspecial", "nfsEstimativa", "nfsPH"})
        ds.setValue(QLatin1String(flag), QStringLiteral("F"));
    // The fetched totals become null doubles, so the row no longer carries fetched values.
    for (const char* fetched : {"nfsValPlanoSaude", "nfsValSalaoBeleza"})
        ds.setValue(QLatin1String(fetched), QVariant(QMetaType(QMetaType::Double)));
    // The justification is stored trimmed, as TelaDaLinhaNFSE read it.
    ds.setValue(QStringLiteral("nfsJustificativa"), t.justificativa);
}

void NFSERules::afterPost(Dataset& ds) {
    // Runs after a successful post only, so a refused post leaves the declaration's state as it
    // was.
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

int EntraTelaNFSE(const FrameContext& ctx) {
    const EntradaNFSE e = EntraValoresNFSE(ctx.session.db(), ctx.ui, ctx.key.declaration(),
                                           ctx.editable, Clock::today());
    // 0 is the index of the fetch action to run.
    return e.buscar ? 0 : -1;
}

FrameOutcome BuscaValoresTelaNFSE(const FrameContext& ctx) {
    if (!ctx.editable) return {};
    Dataset& ds = ctx.rows;
    // Pending edits are stored through beforePost's checks, or dropped, before the fetch reads the
    // row.
    if (ds.isEditing()) {
        if (ctx.ui.confirm(U(kPerguntaGravarNFSE)))
            ds.post();
        else
            ds.cancel();
    }
    // Without a current row, the fetch starts from an empty tab.
    const TelaNFSE tela = ds.current() >= 0 ? TelaDaLinhaNFSE(ds) : TelaNFSE{};
    const BuscaNFSE r = BuscarValores(ctx.session.db(), ctx.session.home(), ctx.session.settings(),
                                      ctx.ui, ctx.key.declaration(), tela);
    // The outcome counts as stored only when the fetch stored values, and it carries the fetch's
    // notice.
    return {.stored = r.gravado, .notice = r.busca.aviso};
}

FrameOutcome GravaValoresTelaNFSE(const FrameContext& ctx) {
    if (!ctx.editable) return {};
    Dataset& ds = ctx.rows;
    // Without a row there is nothing to store; the user is told to fetch first.
    if (ds.current() < 0) {
        ctx.ui.inform(U(kBusque));
        return {};
    }
    // edit followed by post runs beforePost even when nothing was typed, so the checks and flags
    // apply and afterPost reopens the declaration.
    ds.edit();
    ds.post();
    ctx.ui.inform(U(kValoresNFSEAtualizados));
    return {.stored = true};
}

}  // namespace vardo
