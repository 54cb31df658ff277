/*
 * Builds the display lines of two summary tabs from stored figures. LoadSummary reads the
 * bookkeeping's Escrit row once, then walks the letter keys that SummaryLineKeys gives for its
 * type, turning each letter into a heading or captioned figures. A few of those figures come from
 * DclMensal, ServTom or CCivObra, or are summed here. LoadGeneralSummary reads the declaration's
 * DclMensal totals, adds one total per bookkeeping type summed from Escrit, then the compensation
 * block under its heading. Both return an empty list when their base row is missing, and neither
 * writes to the database.
 */
#include "declaration/Summary.h"

#include "db/Database.h"
#include "declaration/DeclarationList.h"
#include "model/Bookkeeping.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace vardo {

namespace {
// Default pattern for money figures: thousands separators and two decimals. Counts and UFM values
// pass their own patterns instead.
const QString kMoney = QStringLiteral("#,0.00");
}  // namespace

std::vector<SummaryLine> LoadSummary(Database& db, const BookkeepingKey& key) {
    std::vector<SummaryLine> out;
    // The bookkeeping's SQL condition, appended to every bookkeeping query so each one reads only
    // this bookkeeping's rows.
    const QString bk = key.condition();
    // The bookkeeping's figures are read once for all the lines.
    QSqlRecord escrit;
    {
        QSqlQuery q = db.exec(QStringLiteral("select * from Escrit where ") + bk);
        // Without an Escrit row there are no figures at all, so the tab gets no lines, not even
        // headings.
        if (!q.next()) return out;
        escrit = q.record();
    }
    // Reads a column of the single Escrit row as a number. A null value or an unknown column name
    // gives 0.
    auto field = [&](const char* name) { return escrit.value(QLatin1String(name)).toDouble(); };
    // Runs one scalar query against another table under the same bookkeeping condition, so that
    // table must carry the bookkeeping's key columns.
    auto value = [&](const QString& table, const QString& expr) {
        return db.scalar(QStringLiteral("select %1 from %2 where ").arg(expr, table) + bk)
            .toDouble();
    };
    // Lines keep the money pattern unless another is given. The name is the source column or, for
    // a computed figure, a name of its own for the label.
    auto line = [&](const QString& caption, const QString& name, double v,
                    const QString& pattern = kMoney) {
        out.push_back({false, caption, name, v, pattern});
    };
    // The common case: a caption and an Escrit column shown under the column's own name.
    auto esc = [&](const QString& caption, const char* name) {
        line(caption, QLatin1String(name), field(name));
    };
    auto title = [&](const QString& text) { out.push_back({true, text, {}, 0, {}}); };

    // Letters are handled in the order SummaryLineKeys returns them, which becomes the display
    // order. A letter with no case adds nothing.
    for (const QChar k : SummaryLineKeys(key.tipoEsc)) {
        switch (k.toLatin1()) {
            case 'A':
                title(QStringLiteral("Base de cálculo"));
                break;
            case 'B':
                esc(QStringLiteral("Receita Bruta"), "escValRecBruta");
                break;
            case 'C':
            case 'P':
                esc(QStringLiteral("Deduções Legais"), "escValDedLeg");
                break;
            case 'D':
            case 'Q':
                esc(QStringLiteral("Base de cálculo"), "escValBaseCalc");
                break;
            case 'E':
                esc(QStringLiteral("Gastos com Pessoal"), "escGastosPes");
                break;
            case 'F':
            case 'G': {
                // F and G show the same stored columns; only the captions differ between
                // professionals and vehicles. The count uses pattern "0", so it has no decimals.
                const bool prof = k == QLatin1Char('F');
                line(
                    prof ? QStringLiteral("Nº de Profissionais") : QStringLiteral("Nº de Veiculos"),
                    QStringLiteral("escNumVeicProf"), field("escNumVeicProf"), QStringLiteral("0"));
                line(prof ? QStringLiteral("Quantidade UFM por Profissional")
                          : QStringLiteral("Quantidade UFM por Veiculo"),
                     QStringLiteral("escQtdUFM"), field("escQtdUFM"));
                // The UFM value belongs to the monthly declaration. It is read from DclMensal
                // under the declaration's condition, not the bookkeeping's, and is shown with four
                // decimals.
                line(QStringLiteral("Valor da UFM no mês"), QStringLiteral("dcmValUFM"),
                     db.scalar(QStringLiteral("select dcmValUFM from DclMensal where ") +
                               key.declaration().condition())
                         .toDouble(),
                     QStringLiteral("#,0.0000"));
                break;
            }
            case 'H':
            case 'M':
                title(QStringLiteral("Imposto devido - Serviços Prestados"));
                esc(QStringLiteral("Imposto de responsabilidade própria"), "escImpRespProp");
                esc(QStringLiteral("Imposto retido por substituição tributária"), "escImpST");
                // M adds the compensated tax before the subtotal and the compensation balance
                // after it.
                if (k == QLatin1Char('M')) esc(QStringLiteral("Imposto compensado"), "escImpComp");
                esc(QStringLiteral("Subtotal"), "escSubTotARec");
                if (k == QLatin1Char('M'))
                    esc(QStringLiteral("Saldo da compensação"), "escSaldoTranf");
                break;
            case 'I':
            case 'N':
                title(QStringLiteral("Imposto devido - Serviços Tomados"));
                esc(QStringLiteral("Imposto retido de contribuinte substituído"), "escImpRetSubst");
                esc(QStringLiteral("Imposto retido por responsabilidade solidária"),
                    "escImpRetRespSol");
                if (k == QLatin1Char('N')) {
                    // N sums the subcontractors' retention over every ServTom row of the
                    // bookkeeping. The coalesce makes a bookkeeping without rows give 0 instead of
                    // null.
                    line(QStringLiteral("Imposto retido de subempreiteiros"),
                         QStringLiteral("svtValST"),
                         value(QStringLiteral("ServTom"),
                               QStringLiteral("coalesce(sum(svtValST), 0)")));
                } else {
                    line(QStringLiteral("Subtotal"), QStringLiteral("subtotalTomados"),
                         field("escImpRetSubst") + field("escImpRetRespSol"));
                }
                // The CPOM retention exists only since April 2009.
                if (key.compet > 200903)
                    esc(QStringLiteral("Imposto retido por falta de inscrição no CPOM"),
                        "escImpRetCPOM");
                esc(QStringLiteral("Total do Imposto Devido"), "escTotRec");
                break;
            case 'J':
                title(QStringLiteral("Imposto devido"));
                break;
            case 'L':
                esc(QStringLiteral("Receita Mensal Estimada"), "escValRecEst");
                esc(QStringLiteral("Aliquota"), "escAliqEst");
                esc(QStringLiteral("Imposto de responsabilidade própria"), "escImpRespProp");
                esc(QStringLiteral("Total a recolher"), "escTotRec");
                break;
            case 'R':
                // The previous competence's construction balance is read from CCivObra rather than
                // Escrit.
                line(QStringLiteral("Saldo da obra da competência anterior"),
                     QStringLiteral("obrCredMesAnt"),
                     value(QStringLiteral("CCivObra"), QStringLiteral("obrCredMesAnt")));
                break;
            case 'S':
                esc(QStringLiteral("Saldo da obra para próxima competência"), "escCreditoObra");
                break;
            default:
                break;
        }
    }
    return out;
}

std::vector<SummaryLine> LoadGeneralSummary(Database& db, const DeclarationKey& key) {
    std::vector<SummaryLine> out;
    const QString decl = key.condition();
    QSqlQuery d = db.exec(
        QStringLiteral("select dcmTotRec, dcmSaldoAtual, dcmImpAComp, dcmImpComp, dcmSaldoFinal, "
                       "dcmValRecOutGuias from DclMensal where ") +
        decl);
    // A declaration without a DclMensal row gives an empty list. Indices 0 to 5 below follow the
    // select's column order.
    if (!d.next()) return out;
    auto add = [&](const QString& caption, const QString& name, const QVariant& v) {
        out.push_back({false, caption, name, v.toDouble(), kMoney});
    };
    add(QStringLiteral("Total a recolher"), QStringLiteral("dcmTotRec"), d.value(0));
    // One line per bookkeeping type present in the declaration, ordered by type code, each holding
    // the sum of that type's totals. The name is left empty because no single column holds the
    // figure.
    QSqlQuery e = db.exec(QStringLiteral("select escTipoEsc, sum(escTotRec) from Escrit where ") +
                          decl + QStringLiteral(" group by escTipoEsc order by escTipoEsc"));
    while (e.next())
        add(QString::fromUtf8(Escrit(TypeByCode(e.value(0).toInt())).description), {}, e.value(1));
    // The compensation block follows the per-type totals under its own heading.
    out.push_back(
        {true, QStringLiteral("Resumo da Compensação (exceto Construção Civil)"), {}, 0, {}});
    add(QStringLiteral("Saldo Transferido do mês anterior"), QStringLiteral("dcmSaldoAtual"),
        d.value(1));
    add(QStringLiteral("Imposto a Compensar"), QStringLiteral("dcmImpAComp"), d.value(2));
    add(QStringLiteral("Imposto compensado"), QStringLiteral("dcmImpComp"), d.value(3));
    add(QStringLiteral("Saldo a transferir"), QStringLiteral("dcmSaldoFinal"), d.value(4));
    add(QStringLiteral("Valor recolhido em outras guias"), QStringLiteral("dcmValRecOutGuias"),
        d.value(5));
    return out;
}

}  // namespace vardo
