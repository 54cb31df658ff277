/*
 * Checks the units sold of a construction work and works out their figures. LeObraIncorporacao
 * reads the work's budget, CUB values, land quota and completion. ConfereUnidade checks one unit
 * against those values and fills in its sale value, land quota and the figures from
 * CalculaUnidadeAlienada. RecalculaUnidades does this for every stored unit of a work, writes the
 * results back and sums the deductions. UnidAlienRules runs the same check on the units grid
 * before each post. It also sets a new row's defaults, guards the sale date and deletes, and
 * reopens the declaration after a post or delete.
 */
#include "rules/UnidAlienRules.h"

#include "Interaction.h"
#include "model/Reopen.h"
#include "rules/Competencia.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <QSqlQuery>

namespace vardo {

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Null or blank gives no value, so "not given" differs from zero. A stored 0 counts as given and
// passes the checks in ConfereUnidade.
std::optional<double> Amount(const QVariant& v) {
    if (v.isNull() || v.toString().trimmed().isEmpty()) return std::nullopt;
    return v.toDouble();
}

// A competence holds the year times 100 plus the month: the year is the quotient and the month the
// remainder.
QDate PrimeiroDia(int compet) {
    return QDate(compet / 100, compet % 100, 1);
}

// A committed unit is dated the last day of the month before the one it was
// entered in.
QDate DiaDaCompromissada(int compet) {
    // Stepping back one day from the first of the month also crosses a year, so January gives the
    // last day of the year before.
    return PrimeiroDia(compet).addDays(-1);
}

bool Compromissada(const Dataset& ds, int row) {
    return ds.valueAt(row, ds.column(QStringLiteral("ualComprom"))).toString().trimmed() ==
           QLatin1String("V");
}

QDate DataDaLinha(const Dataset& ds, int row) {
    return ds.valueAt(row, ds.column(QStringLiteral("ualDtVenda"))).toDate();
}

// The work of the row: the units grid of the works screen follows the work
// chosen there.
BookkeepingKey ObraDaLinha(const Dataset& ds, BookkeepingKey key) {
    // A row carrying its own sub-declaration belongs to that work; a null one keeps the work that
    // is open.
    const QVariant sub = ds.value(QStringLiteral("escNumSubDecl"));
    if (!sub.isNull()) key.subDecl = sub.toInt();
    return key;
}

UnidadeObra DaLinha(const Dataset& ds) {
    UnidadeObra u;
    u.numero = ds.value(QStringLiteral("ualNumUnid")).toString();
    u.fracIdeal = Amount(ds.value(QStringLiteral("ualFracIdeal")));
    u.valVenda = Amount(ds.value(QStringLiteral("ualValVenda")));
    u.dtVenda = ds.value(QStringLiteral("ualDtVenda")).toDate();
    u.compromissada =
        ds.value(QStringLiteral("ualComprom")).toString().trimmed() == QLatin1String("V");
    return u;
}

}  // namespace

// coalesce turns null figures into zero. With no matching work row, o is returned without any
// field read.
ObraIncorporacao LeObraIncorporacao(Database& db, const BookkeepingKey& obra) {
    QSqlQuery q =
        db.exec(QStringLiteral("select coalesce(obrValOrcObra, 0), "
                               "coalesce(obrValCUBMes, 0), coalesce(obrValCUBPond, 0), "
                               "coalesce(obrQuotaTerr, 0), obrConc from CCivObra where ") +
                obra.condition());
    ObraIncorporacao o;
    if (!q.next()) return o;
    o.orcObra = q.value(0).toDouble();
    o.cubMes = q.value(1).toDouble();
    o.cubPond = q.value(2).toDouble();
    o.quotaTerr = q.value(3).toDouble();
    o.concluida = q.value(4).toString().trimmed() == QLatin1String("V");
    return o;
}

void ConfereUnidade(Database& db, const BookkeepingKey& obra, const ObraIncorporacao& dados,
                    UnidadeObra& u) {
    // Only an uncommitted unit needs a sale value, because a committed one gets its value worked
    // out below.
    if (!u.compromissada && !u.valVenda) Rejeitar(NaoInformado(U("Valor de venda")));
    if (!u.dtVenda.isValid()) Rejeitar(NaoInformado(U("Data da venda")));
    if (!u.fracIdeal) Rejeitar(NaoInformado(U("Fração ideal")));
    // The normalised number is what beforePost writes back into the row.
    u.numero = u.numero.trimmed().toUpper();
    if (u.numero.isEmpty()) Rejeitar(NaoInformado(U("Número da unidade")));

    if (u.compromissada) {
        // The budget brought to the month's CUB, the unit's fraction of it.
        const double orcAtual =
            dados.cubPond != 0 ? dados.orcObra * dados.cubMes / dados.cubPond : 0.0;
        u.valVenda = ArredValor(orcAtual * *u.fracIdeal);
        u.qtTerr = 0;
    } else {
        // quotaTerr is a percentage of the sale value: 30 on 60,000 gives 18,000. Committed units
        // carry no land quota.
        u.qtTerr = ArredValor(dados.quotaTerr * *u.valVenda / 100);
    }
    // A unit sold in the work's own competence gets empty figures, and CalculaUnidadeAlienada is
    // not called for it.
    if (AnoMes(u.dtVenda) == obra.compet) {
        u.figuras = {};
        return;
    }
    u.figuras =
        CalculaUnidadeAlienada(db, obra, dados.concluida, *u.fracIdeal, u.qtTerr, *u.valVenda);
}

double RecalculaUnidades(Database& db, const BookkeepingKey& obra) {
    const ObraIncorporacao dados = LeObraIncorporacao(db, obra);
    std::vector<UnidadeObra> unidades;
    // All units are read before any update, so the select is not walked while its rows change.
    QSqlQuery q = db.exec(QStringLiteral("select ualNumUnid, ualFracIdeal, ualValVenda, "
                                         "ualDtVenda, ualComprom from UnidAlien where ") +
                          obra.condition());
    while (q.next()) {
        UnidadeObra u;
        u.numero = q.value(0).toString();
        u.fracIdeal = Amount(q.value(1));
        u.valVenda = Amount(q.value(2));
        u.dtVenda = q.value(3).toDate();
        u.compromissada = q.value(4).toString().trimmed() == QLatin1String("V");
        unidades.push_back(u);
    }
    QSqlQuery upd = db.prepare(
        QStringLiteral("update UnidAlien set ualValVenda = ?, ualQtTerr = ?, ualEmpReal = ?, "
                       "ualEmpTotal = ?, ualDeducoes = ?, ualBaseCalc = ?, ualImpDev = ? where ") +
        obra.condition() + QStringLiteral(" and ualNumUnid = ?"));
    double deducoes = 0;
    for (UnidadeObra& u : unidades) {
        // ConfereUnidade normalises u.numero, so the untouched number is kept to match the stored
        // row in the update.
        const QString stored = u.numero;
        try {
            ConfereUnidade(db, obra, dados, u);
        } catch (const Rejection& r) {
            // The first refused unit stops the whole recalculation. Its message names the unit and
            // the work.
            Rejeitar(QStringLiteral("Unidade %1 da obra %2: %3")
                         .arg(stored.trimmed())
                         .arg(obra.subDecl)
                         .arg(r.message()));
        }
        const UnidadeAlienada& f = u.figuras;
        // The values follow the order of the placeholders, with the stored number last for
        // ualNumUnid.
        Database::run(upd, {*u.valVenda, u.qtTerr, f.EmpReal, f.EmpTotal, f.Deducoes, f.BaseCalc,
                            f.ImpDev, stored});
        deducoes += f.Deducoes;
    }
    return deducoes;
}

bool UnidadeDeOutroMes(const Dataset& ds, int row, int compet) {
    if (row < 0 || row >= ds.rowCount()) return false;
    const QDate data = DataDaLinha(ds, row);
    if (!data.isValid()) return false;
    // A committed unit is expected in the month before the competence, the same month
    // DiaDaCompromissada dates it in.
    const int mes = Compromissada(ds, row) ? CompetAnterior(compet) : compet;
    return AnoMes(data) != mes;
}

bool UnidadeCompromissadaDoMes(const Dataset& ds, int row, int compet) {
    return row >= 0 && row < ds.rowCount() && Compromissada(ds, row) &&
           !UnidadeDeOutroMes(ds, row, compet);
}

void UnidAlienRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setOrder({QStringLiteral("ualNumUnid")});
    // A fraction keeps four decimals, and shows them.
    ds.setFieldHandler(
        QStringLiteral("ualFracIdeal"),
        {.setText = fqualFracIdealSetText, .getText = [](const QVariant& v, bool) {
             // Null shows as empty text; any other value shows four decimals.
             return v.isNull() ? QString() : FormatFloat(QStringLiteral("#,0.0000"), v.toDouble());
         }});
    ds.setFieldHandler(QStringLiteral("ualValVenda"), {.setText = SetTextGlobal});
    // A sale date outside the competence month goes back to its first day.
    ds.setFieldHandler(
        QStringLiteral("ualDtVenda"), {.setText = [this, &ds](const QString& text) {
            const QVariant v = DataSetText(text);
            const QDate d = v.toDate();
            const char* refusal = nullptr;
            // Either refusal first puts the competence's first day into the row, so a valid date
            // is left behind. A text that does not parse as a date skips both checks.
            if (d.isValid() && DataAlemDoLimite(m_key.compet, 0, d))
                refusal = "Não é permitido lançar datas superiores a competência.";
            else if (d.isValid() && AnoMes(d) < m_key.compet)
                refusal =
                    "Documento de competência anterior não pode ser lançado nesta declaração. "
                    "Qualquer duvida contate a Fiscalização";
            if (refusal) {
                ds.setValue(QStringLiteral("ualDtVenda"), PrimeiroDia(m_key.compet));
                Rejeitar(U(refusal));
            }
            return v;
        }});
}

void UnidAlienRules::onNewRecord(Dataset& ds) {
    // Outside the works screen the unit belongs to the work that is open.
    if (ds.value(QStringLiteral("escNumSubDecl")).isNull())
        ds.setValue(QStringLiteral("escNumSubDecl"), m_key.subDecl);
    // The editable check runs after the sub-declaration is set, so it tests the work the row will
    // belong to.
    ExigeEditavel(ds.db(), ObraDaLinha(ds, m_key));
    ds.setValue(QStringLiteral("ualDtVenda"),
                m_compromissadas ? DiaDaCompromissada(m_key.compet) : PrimeiroDia(m_key.compet));
    // The amounts start at zero, which Amount reads as given, not as missing.
    for (const char* amount : {"ualFracIdeal", "ualQtTerr", "ualValVenda", "ualEmpReal",
                               "ualEmpTotal", "ualDeducoes", "ualBaseCalc", "ualImpDev"})
        ds.setValue(QLatin1String(amount), 0.0);
    ds.setValue(QStringLiteral("ualComprom"),
                m_compromissadas ? QStringLiteral("V") : QStringLiteral("F"));
}

void UnidAlienRules::beforePost(Dataset& ds) {
    const BookkeepingKey obra = ObraDaLinha(ds, m_key);
    ExigeEditavel(ds.db(), obra);
    UnidadeObra u = DaLinha(ds);
    // The work's values are read again on every post, so a changed budget or CUB takes effect at
    // once.
    ConfereUnidade(ds.db(), obra, LeObraIncorporacao(ds.db(), obra), u);
    ds.setValue(QStringLiteral("ualNumUnid"), u.numero);
    ds.setValue(QStringLiteral("ualValVenda"), u.valVenda ? QVariant(*u.valVenda) : QVariant());
    ds.setValue(QStringLiteral("ualQtTerr"), u.qtTerr);
    ds.setValue(QStringLiteral("ualEmpReal"), u.figuras.EmpReal);
    ds.setValue(QStringLiteral("ualEmpTotal"), u.figuras.EmpTotal);
    ds.setValue(QStringLiteral("ualDeducoes"), u.figuras.Deducoes);
    ds.setValue(QStringLiteral("ualBaseCalc"), u.figuras.BaseCalc);
    ds.setValue(QStringLiteral("ualImpDev"), u.figuras.ImpDev);
}

void UnidAlienRules::afterPost(Dataset& ds) {
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

void UnidAlienRules::beforeDelete(Dataset& ds) {
    ExigeEditavel(ds.db(), ObraDaLinha(ds, m_key));
    // The checks below use the current row, the one being deleted.
    const int row = ds.current();
    // Committed units are kept on the works screen, with the work's budget.
    if (!m_compromissadas && Compromissada(ds, row))
        Rejeitar(
            U("Esta unidade foi cadastrada como sendo compromissada pelo terreno. Para excluí-la, "
              "volte à tela de seleção da construção civil e acerte a lista de unidades "
              "compromissadas."));
    // A unit of an earlier month stays: it is carried from month to month.
    if (UnidadeDeOutroMes(ds, row, m_key.compet)) Rejeitar(QString());
}

void UnidAlienRules::afterDelete(Dataset& ds) {
    ReopenDeclaration(ds.db(), m_ui, m_key.declaration());
}

QString UnidAlienRules::onPostError(Dataset&, const DbError& e) {
    // Only a duplicate key gets a message of its own, since the unit number is part of the row's
    // key; any other error returns an empty string.
    return e.isDuplicateKey() ? U("Esta unidade já foi incluída.") : QString();
}

}  // namespace vardo
