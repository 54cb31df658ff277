/*
 * Loads, refreshes and stores a declaration's NFSE row, the one of type 20 and sub-declaration 0,
 * behind the NFS-e values tab. EntraValoresNFSE reads the row into a TelaNFSE; when the
 * declaration is editable, it recomputes the tax to pay and the voucher and writes back any
 * change. Without a row it creates one from the type-20 bookkeeping's totals, or tells the caller
 * to fetch the values. BuscarValores fetches the month's totals, checks that the declaration may
 * change, and updates or inserts the row in one transaction. Each write reopens the declaration
 * before committing, and amounts are compared to the cent.
 */
#include "ValoresNFSE.h"

#include "Interaction.h"
#include "Rejection.h"
#include "calc/CalculaEscrituracao.h"
#include "db/Database.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vardo {

const char* const kValoresNFSEAtualizados =
    "Valores referentes a Serviços Prestados/Tomados através de NFSE foram atualizados";

namespace {

const char* const kAviso =
    "AVISO: o sistema VARDODEC será desativado em 1º/10/2017. A partir desta data as\r\n"
    "declarações eletrônicas somente poderão ser realizadas através do sistema NETDCL.\r\n"
    "INFORMAÇÃO: O sistema NETDCL permite visualizar as NFSE que compõem a apuração\r\n"
    "do imposto devido por serviços prestados e tomados.";
const char* const kFimDoMes =
    "Os Valores de NFSE deverão ser atualizados a partir do banco da Nota após o final do mês.";

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// True when the two amounts differ once rounded to cents. Used to tell whether a stored or typed
// amount was changed.
bool Difere(double a, double b) {
    return !MesmoValorNFSE(a, b);
}

// Flags are stored as text 'V' or 'F', possibly padded, so the value is trimmed. Anything other
// than 'V', including null, reads as false.
bool Sim(const QVariant& v) {
    return v.toString().trimmed() == QLatin1String("V");
}

QString Flag(bool on) {
    return on ? QStringLiteral("V") : QStringLiteral("F");
}

// The NFSE row of a declaration: type 20, sub-declaration 0.
QString RowWhere(const DeclarationKey& key) {
    return BookkeepingKey{key.inscMun, key.compet, key.seq, 20, 0}.condition();
}

// Counts rows under the declaration's condition, across every bookkeeping type and
// sub-declaration, not only the type-20 row.
int RowCount(Database& db, const DeclarationKey& key) {
    return db.scalar(QStringLiteral("select count(*) from NFSE where ") + key.condition()).toInt();
}

// Unreadable or negative text counts as 0, and empty text gives 0 too, so callers here always get
// a number.
double Val(const QString& text) {
    return LeValorNFSE(text).value_or(0.0);
}

// Column order matters because EntraValoresNFSE reads these by index 0 to 18. Amounts are
// coalesced to 0, while the deduction boxes, flags and justification stay nullable, so an empty
// box can be told from a zero.
const char* const kRowColumns =
    "coalesce(nfsValServPrest, 0), coalesce(nfsValTributMun, 0), coalesce(nfsDeducoes, 0), "
    "coalesce(nfsDescIncond, 0), coalesce(nfsIssRetido, 0), coalesce(nfsImpProprioNFSE, 0), "
    "coalesce(nfsIssRespPropria, 0), coalesce(nfsValTotServTom, 0), "
    "coalesce(nfsIssRetidoTerc, 0), nfsItemPlanoSaude, nfsItemSalaoBeleza, nfsRepasseMedico, "
    "nfsRepasseHosp, nfsMateriais, nfsAutonomos, nfsPagoSIAF, coalesce(nfsIssRecolher, 0), "
    "coalesce(nfsValorGuia, 0), nfsJustificativa";

// The type-20 bookkeeping's own totals as the tab shows them; none without
// the bookkeeping. Throws DbError.
std::optional<TelaNFSE> TotaisDaEscrituracao(Database& db, const DeclarationKey& key) {
    QSqlQuery e =
        db.exec(QStringLiteral("select coalesce(escValRecBruta, 0), coalesce(escValDedLeg, 0), "
                               "coalesce(escImpST, 0), coalesce(escImpRespProp, 0), "
                               "coalesce(escSubTotARec, 0), coalesce(escImpRetSubst, 0), "
                               "coalesce(escTotRec, 0) from Escrit where escTipoEsc = %1 and ")
                    .arg(TipoEsc::NFSE) +
                key.condition());
    if (!e.next()) return std::nullopt;
    TelaNFSE t;
    // The bookkeeping stores a single gross revenue, so it fills both the service value and the
    // municipal taxable value. Likewise, the own tax fills both proprioTotal and impProprioNFSE.
    t.valServPrest = t.valTributMun = e.value(0).toDouble();
    t.deducoes = e.value(1).toDouble();
    t.issRetido = e.value(2).toDouble();
    t.proprioTotal = t.impProprioNFSE = e.value(3).toDouble();
    t.issRespPropria = e.value(4).toDouble();
    t.issRetidoTerc = e.value(5).toDouble();
    t.issRecolher = e.value(6).toDouble();
    // The voucher box starts equal to the tax to pay, formatted as the tab shows amounts.
    t.valorGuia = FormataValorNFSE(t.issRecolher);
    return t;
}

// Inserts the row from the type-20 bookkeeping's own totals, when the
// declaration has services provided in it. Throws DbError.
bool CreateFromBookkeeping(Database& db, Interaction& ui, const DeclarationKey& key) {
    // Only a declaration with type-20 services gets a row built from the totals. Otherwise the
    // caller falls back to asking for a fetch.
    const int services =
        db.scalar(QStringLiteral("select count(*) from ServPrest where escTipoEsc = %1 and ")
                      .arg(TipoEsc::NFSE) +
                  key.condition())
            .toInt();
    const std::optional<TelaNFSE> e = services > 0 ? TotaisDaEscrituracao(db, key) : std::nullopt;
    if (!e) return false;
    Transaction t(db);
    // Key values are formatted into the text and amounts are bound. The voucher gets the same
    // value as the tax to pay, and every flag starts as 'F'.
    db.exec(QStringLiteral(
                "insert into NFSE (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                "nfsValServPrest, nfsValTributMun, nfsDeducoes, nfsIssRetido, nfsImpProprioNFSE, "
                "nfsIssRetidoTerc, nfsIssRespPropria, nfsIssRecolher, nfsValorGuia, "
                "nfsItemPlanoSaude, nfsItemSalaoBeleza, nfsRegimeEspecial, nfsEstimativa, nfsPH, "
                "nfsPagoSIAF) values (%1, %2, %3, 20, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'F', 'F', "
                "'F', 'F', 'F', 'F')")
                .arg(key.inscMun)
                .arg(key.compet)
                .arg(key.seq),
            {e->valServPrest, e->valTributMun, e->deducoes, e->issRetido, e->impProprioNFSE,
             e->issRetidoTerc, e->issRespPropria, e->issRecolher, e->issRecolher});
    // Reopening runs before commit, so the new row and the reopened declaration are committed
    // together.
    ReopenDeclaration(db, ui, key);
    t.commit();
    return true;
}

}  // namespace

QString FormataValorNFSE(double value) {
    return FormatFloat(QStringLiteral("###,###,###,###,##0.00"), value);
}

bool MesmoValorNFSE(double a, double b) {
    // Compares rounded cents. For example, 10.004 and 9.996 both become 1000 and count as equal,
    // while 10.01 and 10.00 become 1001 and 1000 and differ.
    return std::llround(a * 100) == std::llround(b * 100);
}

QVariant ValorDaCaixaNFSE(const QString& text) {
    // An empty box is stored as a null double, not 0, so TextoDaCaixaNFSE gives back an empty box.
    // Unreadable text is stored as 0 through Val.
    if (text.trimmed().isEmpty()) return QVariant(QMetaType(QMetaType::Double));
    return Val(text);
}

QString TextoDaCaixaNFSE(const QVariant& value) {
    return value.isNull() ? QString() : FormataValorNFSE(value.toDouble());
}

double ImpostoDeducoesDaTela(Database& db, int compet, const TelaNFSE& t) {
    // The salon kind reads the self-employed and materials boxes. Any other kind, Nenhuma
    // included, reads the physician and hospital transfers, and ImpostoDeducoes then returns 0 for
    // Nenhuma.
    const double a =
        t.deducao == DeducaoNFSE::SalaoBeleza ? Val(t.autonomos) : Val(t.repasseMedico);
    const double b = t.deducao == DeducaoNFSE::SalaoBeleza ? Val(t.materiais) : Val(t.repasseHosp);
    // Skips the rate lookup when both boxes are zero or empty.
    return a + b > 0 ? ImpostoDeducoes(db, compet, t.deducao, a, b) : 0.0;
}

std::optional<double> LeValorNFSE(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    const std::optional<double> v = LerNumero(text);
    // A negative deduction would raise the tax and a negative voucher value
    // cannot be paid: neither is an amount of this tab.
    if (!v || *v < 0) return std::nullopt;
    return v;
}

bool TemAdmPub(Database& db, const DeclarationKey& key) {
    return db.scalar(QStringLiteral("select count(*) from Escrit where escTipoEsc = %1 and ")
                         .arg(TipoEsc::AdmMun) +
                     key.condition())
               .toInt() > 0;
}

double ImpostoDeducoes(Database& db, int compet, DeducaoNFSE kind, double a, double b) {
    if (kind == DeducaoNFSE::Nenhuma) return 0.0;
    // Any kind other than PlanoSaude that gets here is SalaoBeleza. For example, a = 1000 and b =
    // 500 at a rate of 5 give 1500 * 5 / 100 = 75.
    const int tipo = kind == DeducaoNFSE::PlanoSaude ? 17 : 18;
    return (a + b) * AliquotaDoTipo(db, tipo, compet) / 100;
}

EntradaNFSE EntraValoresNFSE(Database& db, Interaction& ui, const DeclarationKey& key,
                             bool editable, const QDate& today) {
    EntradaNFSE out;
    TelaNFSE& t = out.tela;
    QSqlQuery n =
        db.exec(QStringLiteral("select %1 from NFSE where ").arg(U(kRowColumns)) + RowWhere(key));
    if (n.next()) {
        out.temLinha = true;
        t.valServPrest = n.value(0).toDouble();
        t.valTributMun = n.value(1).toDouble();
        t.deducoes = n.value(2).toDouble();
        t.descIncond = n.value(3).toDouble();
        t.issRetido = n.value(4).toDouble();
        t.impProprioNFSE = n.value(5).toDouble();
        t.issRespPropria = n.value(6).toDouble();
        t.valTotServTom = n.value(7).toDouble();
        t.issRetidoTerc = n.value(8).toDouble();
        // The total own tax is not stored; it is the own tax to pay plus the retained tax.
        t.proprioTotal = t.issRespPropria + t.issRetido;
        // When both item flags are set, health plans win.
        t.deducao = Sim(n.value(9))    ? DeducaoNFSE::PlanoSaude
                    : Sim(n.value(10)) ? DeducaoNFSE::SalaoBeleza
                                       : DeducaoNFSE::Nenhuma;
        t.repasseMedico = TextoDaCaixaNFSE(n.value(11));
        t.repasseHosp = TextoDaCaixaNFSE(n.value(12));
        t.materiais = TextoDaCaixaNFSE(n.value(13));
        t.autonomos = TextoDaCaixaNFSE(n.value(14));
        t.pagoSiaf = Sim(n.value(15));
        // The stored tax to pay and voucher are kept so that the changes below can be detected.
        const double recolher = n.value(16).toDouble();
        const double guia = n.value(17).toDouble();
        t.justificativa = n.value(18).toString().trimmed();
        t.issRecolher = recolher;
        double voucher = guia;
        if (editable) {
            // For example, with 300 own tax to pay and 50 retained from third parties, the tax to
            // pay is 350. It is 300 when the tax is paid through SIAF or the declaration has a
            // public-administration bookkeeping.
            t.issRecolher = !TemAdmPub(db, key) && !t.pagoSiaf ? t.issRespPropria + t.issRetidoTerc
                                                               : t.issRespPropria;
            // The voucher follows the new tax only when the stored voucher equalled the stored
            // tax. With 350 stored for both and a new tax of 300, the voucher becomes 300; a
            // voucher stored as 400 stays 400.
            if (!Difere(guia, recolher)) voucher = t.issRecolher;
            // Writes only when a figure changed to the cent, so entering an unchanged tab neither
            // writes nor reopens the declaration.
            if (Difere(t.issRecolher, recolher) || Difere(voucher, guia)) {
                Transaction tx(db);
                db.exec(QStringLiteral("update NFSE set nfsIssRecolher = ?, nfsValorGuia = ? "
                                       "where ") +
                            RowWhere(key),
                        {t.issRecolher, voucher});
                ReopenDeclaration(db, ui, key);
                tx.commit();
            }
        }
        t.valorGuia = FormataValorNFSE(voucher);
        return out;
    }
    if (editable) {
        // After the row is inserted, the call repeats itself to load that row through the branch
        // above.
        if (CreateFromBookkeeping(db, ui, key)) return EntraValoresNFSE(db, ui, key, true, today);
        // compet is year * 100 + month, compared with the current month on the same scale. A past
        // competence asks the caller to fetch the values; the current or a later one only shows
        // the end-of-month message.
        if (key.compet < today.year() * 100 + today.month())
            out.buscar = true;
        else
            ui.inform(U(kFimDoMes));
        return out;
    }
    // A declaration that may not change and has no row shows the bookkeeping's totals without
    // writing. If the bookkeeping is missing too, the tab is empty.
    if (const std::optional<TelaNFSE> e = TotaisDaEscrituracao(db, key)) out.tela = *e;
    return out;
}

namespace {
// The values of a declaration closed, sent or rectified stay as they were,
// whoever asks to change them.
bool AceitaAlteracao(Database& db, Interaction& ui, const DeclarationKey& key) {
    // ExigeEditavel refuses by throwing a Rejection, which becomes an error message and false
    // here. A DbError still propagates.
    try {
        ExigeEditavel(db, BookkeepingKey{key.inscMun, key.compet, key.seq, TipoEsc::NFSE, 0});
        return true;
    } catch (const Rejection& r) {
        ui.error(r.message());
        return false;
    }
}
}  // namespace

BuscaNFSE BuscarValores(Database& db, const ProgramHome& home, const Settings& settings,
                        Interaction& ui, const DeclarationKey& key, const TelaNFSE& tela) {
    BuscaNFSE out;
    // The notice is shown before every fetch, including one that then fails.
    ui.warn(U(kAviso));
    out.busca = BuscaValoresNFSE(db, home, settings, ui, key);
    // Nothing is stored when the request failed or the declaration may not change, but the
    // request's outcome is still returned.
    if (!out.busca.ok || !AceitaAlteracao(db, ui, key)) return out;
    const ValoresNFSE& v = out.busca.valores;
    const bool admPub = TemAdmPub(db, key);
    Transaction t(db);
    const int rows = RowCount(db, key);
    if (rows == 1) {
        // The deductions' tax comes off the fetched own tax, floored at zero. For example, 200 -
        // 75 gives 125, and 50 - 75 gives 0.
        const double propria =
            std::max(0.0, v.impProprioNFSE - ImpostoDeducoesDaTela(db, key.compet, tela));
        // Tax retained from third parties is added only when the tax is not paid through SIAF and
        // there is no public-administration bookkeeping.
        const double recolher = tela.pagoSiaf || admPub ? propria : propria + v.issRetidoTerc;
        const double guiaTela = Val(tela.valorGuia);
        // A voucher the user had set apart from the tax to pay is kept; otherwise the voucher
        // follows the new tax. With a tab tax of 350 and a voucher of 400, 400 stays.
        const double guia = Difere(tela.issRecolher, guiaTela) ? guiaTela : recolher;
        db.exec(QStringLiteral(
                    "update NFSE set nfsValServPrest = ?, nfsImpProprioNFSE = ?, nfsDeducoes = ?, "
                    "nfsIssRetido = ?, nfsIssRetidoTerc = ?, nfsValTributMun = ?, "
                    "nfsDescIncond = ?, nfsValTotServTom = ?, nfsPH = ?, nfsEstimativa = ?, "
                    "nfsRegimeEspecial = ?, nfsValPlanoSaude = ?, nfsValSalaoBeleza = ?, "
                    "nfsIssRespPropria = ?, nfsIssRecolher = ?, nfsValorGuia = ? where ") +
                    key.condition(),
                {v.valServPrest, v.impProprioNFSE, v.deducoes, v.issRetido, v.issRetidoTerc,
                 v.valTributMun, v.descIncond, v.valTotServTom, v.ph, v.estimativa,
                 v.regimeEspecial, v.valPlanoSaude, v.valSalaoBeleza, propria, recolher, guia});
    } else if (rows == 0) {
        // A new row has no deductions or SIAF choice yet, so the own tax to pay is the invoices'
        // own tax, and the voucher equals the tax to pay.
        const double recolher = admPub ? v.impProprioNFSE : v.impProprioNFSE + v.issRetidoTerc;
        // The plan and salon item flags are set to 'V' when the fetched amounts for them are
        // positive.
        db.exec(QStringLiteral(
                    "insert into NFSE (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                    "nfsValServPrest, nfsImpProprioNFSE, nfsDeducoes, nfsIssRetido, "
                    "nfsIssRetidoTerc, nfsValTributMun, nfsDescIncond, nfsValTotServTom, nfsPH, "
                    "nfsEstimativa, nfsRegimeEspecial, nfsValPlanoSaude, nfsValSalaoBeleza, "
                    "nfsItemPlanoSaude, nfsItemSalaoBeleza, nfsJustificativa, nfsPagoSIAF, "
                    "nfsIssRespPropria, nfsIssRecolher, nfsValorGuia) values (%1, %2, %3, 20, 0, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', 'F', ?, ?, ?)")
                    .arg(key.inscMun)
                    .arg(key.compet)
                    .arg(key.seq),
                {v.valServPrest, v.impProprioNFSE, v.deducoes, v.issRetido, v.issRetidoTerc,
                 v.valTributMun, v.descIncond, v.valTotServTom, v.ph, v.estimativa,
                 v.regimeEspecial, v.valPlanoSaude, v.valSalaoBeleza, Flag(v.valPlanoSaude > 0),
                 Flag(v.valSalaoBeleza > 0), v.impProprioNFSE, recolher, recolher});
    } else {
        // With more than one row, neither branch applies: nothing is written or committed, and
        // gravado stays false.
        return out;
    }
    ReopenDeclaration(db, ui, key);
    t.commit();
    out.gravado = true;
    ui.inform(U(kValoresNFSEAtualizados));
    return out;
}

void ExigeBuscaValoresNFSE(Database& db, const DeclarationKey& key) {
    // A blank situation counts as the declaration not existing.
    const bool existe =
        !db.scalar(QStringLiteral("select dcmSituacao from DclMensal where ") + key.condition())
             .toString()
             .trimmed()
             .isEmpty();
    if (!existe)
        throw Rejection(QStringLiteral("A declaração %1 %2 %3 não existe.")
                            .arg(key.inscMun)
                            .arg(key.compet)
                            .arg(key.seq));
    // Checks run in a fixed order: existence, then the NFSE bookkeeping, then editability. The
    // first one that fails throws.
    if (db.scalar(QStringLiteral("select count(*) from Escrit where escTipoEsc = %1 and ")
                      .arg(TipoEsc::NFSE) +
                  key.condition())
            .toInt() == 0)
        throw Rejection(
            QStringLiteral("Esta declaração não tem escrituração NFSE (tipo 20): os "
                           "valores de NFSE só são buscados para ela."));
    ExigeDeclaracaoEditavel(db, key);
}

bool TemLinhaNFSE(Database& db, const DeclarationKey& key) {
    return RowCount(db, key) > 0;
}

std::vector<std::pair<QString, QString>> ValoresGravadosNFSE(Database& db,
                                                             const DeclarationKey& key) {
    // The amounts come first in the column list, so an index below their count selects money
    // formatting; the flags after them are shown as trimmed text.
    static const char* const kAmounts[] = {
        "nfsValServPrest",  "nfsValTributMun",   "nfsDeducoes",       "nfsDescIncond",
        "nfsIssRetido",     "nfsImpProprioNFSE", "nfsIssRespPropria", "nfsValTotServTom",
        "nfsIssRetidoTerc", "nfsValPlanoSaude",  "nfsValSalaoBeleza", "nfsIssRecolher",
        "nfsValorGuia"};
    static const char* const kFlags[] = {"nfsPH", "nfsEstimativa", "nfsRegimeEspecial"};
    QStringList columns;
    for (const char* c : kAmounts) columns << QLatin1String(c);
    for (const char* c : kFlags) columns << QLatin1String(c);
    QSqlQuery q = db.exec(QStringLiteral("select %1 from NFSE where ").arg(columns.join(", ")) +
                          key.condition());
    std::vector<std::pair<QString, QString>> out;
    if (!q.next()) return out;
    const int amounts = int(std::size(kAmounts));
    for (int i = 0; i < columns.size(); ++i)
        out.emplace_back(columns[i], i < amounts ? FormataValorNFSE(q.value(i).toDouble())
                                                 : q.value(i).toString().trimmed());
    return out;
}

}  // namespace vardo
