/*
 * Manages a declarant's estimate request for each activity. A request is a PedEst row with
 * description lines (InfRegEst) and price lines (ValRegEst). It is created from the activity's
 * lists in ListCache, flagged in pdeAlt for the next remittance, and deleted together with its
 * lines. The per-activity rules, the questions shown to the person and the tax at Config's rate
 * are kept here as well.
 */
#include "PedidoEstimativa.h"

#include "Interaction.h"
#include "db/Database.h"
#include "db/ListCache.h"
#include "rules/RegEstRules.h"

#include <QSqlQuery>

#include <algorithm>

namespace vardo {

bool TotalDigitadoRegEst(int tipoAtiv) {
    return tipoAtiv == kAtividadeMotel;
}
bool IncluiLinhasRegEst(int tipoAtiv) {
    return tipoAtiv == kAtividadeTaxiLotacao;
}
bool ValoresInteirosRegEst(int tipoAtiv) {
    return tipoAtiv == kAtividadeTaxiLotacao;
}

QString ListaRegEst(int tipoAtiv, const char* parte) {
    // Two digits with '0' fill: activity 3 with "CAB" gives "REGEST03CAB". The width is only a
    // minimum, so activity 100 would give three digits.
    return QStringLiteral("REGEST%1%2")
        .arg(tipoAtiv, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(parte));
}

QString PerguntaPedidoEstimativa() {
    const QString q = QStringLiteral("\"");
    // The paragraphs are separated by CR LF, LF and CR in a row, and a lone CR comes before the
    // final question.
    return QStringLiteral(
               "Caso confirme esta solicitação, será gerado um pedido de estimativa "
               "ou revisão de estimativa para o tipo de atividade selecionado.") +
           QStringLiteral("\r\n") + QStringLiteral("\n") + QStringLiteral("\r") +
           QStringLiteral("Para enviar esta solicitação à Prefeitura, acesse ") + q +
           QStringLiteral("Declaração") + q + QStringLiteral("-") + q +
           QStringLiteral("Enviar Declaração à Prefeitura") + q + QStringLiteral(". ") +
           QStringLiteral("\r") + QStringLiteral("Confirma o pedido ?");
}

QString PerguntaRemessaPedidoEstimativa() {
    return QStringLiteral(
        "Deseja adicionar este Pedido de Estimativa na Remessa de Declarações "
        "para que ele possa ser enviado a prefeitura ?");
}

QString PerguntaExclusaoPedidoEstimativa() {
    return QStringLiteral(
               "Atenção! Se você excluir seu pedido de estimativa, todas as "
               "informações referentes a este pedido serão apagadas, sendo necessário "
               "digitá-las novamente se você quiser recuperá-las.") +
           QStringLiteral("\r\n") + QStringLiteral("\n") +
           QStringLiteral("Confirma a exclusão do pedido de estimativa atual?");
}

std::vector<int> AtividadesComPedido(Database& db, int inscMun) {
    std::vector<int> out;
    QSqlQuery q = db.exec(
        QStringLiteral("select pdeTipoAtiv from PedEst where ctrInscMun = %1 order by pdeTipoAtiv")
            .arg(inscMun));
    while (q.next()) out.push_back(q.value(0).toInt());
    return out;
}

bool ExistePedidoEstimativa(Database& db, int inscMun, int tipoAtiv) {
    return db.scalar(QStringLiteral("select count(*) from PedEst where ctrInscMun = %1 and "
                                    "pdeTipoAtiv = %2")
                         .arg(inscMun)
                         .arg(tipoAtiv))
               .toInt() > 0;
}

bool EscolheAtividadeRegEst(Database& db, Interaction& ui, const ListCache& lists, int inscMun,
                            int tipoAtiv) {
    // An existing request is taken as it is, without the question and without touching its lines.
    if (ExistePedidoEstimativa(db, inscMun, tipoAtiv)) return true;
    if (!ui.confirm(PerguntaPedidoEstimativa())) return false;

    Transaction tx(db);
    // A new request starts flagged for the next remittance.
    db.exec(QStringLiteral("insert into PedEst (ctrInscMun, pdeTipoAtiv, pdeAlt) values "
                           "(%1, %2, '%3')")
                .arg(inscMun)
                .arg(tipoAtiv)
                .arg(QLatin1String(PedidoAlterado::Sim)));
    QStringList codes, texts;
    lists.GetList(ListaRegEst(tipoAtiv, "DADOS"), &codes, &texts);
    QSqlQuery inf = db.prepare(QStringLiteral(
        "insert into InfRegEst (ctrInscMun, pdeTipoAtiv, ireSeq, ireDesc) values (?, ?, ?, ?)"));
    // Each description line's code becomes its ireSeq; a code that is not a number gives 0.
    for (int i = 0; i < codes.size(); ++i)
        Database::run(inf, {inscMun, tipoAtiv, codes[i].toInt(), texts[i]});

    QSqlQuery val = db.prepare(
        QStringLiteral("insert into ValRegEst (ctrInscMun, pdeTipoAtiv, vreSeq, vreDesc, "
                       "vreTipoReg) values (?, ?, ?, ?, ?)"));
    lists.GetList(ListaRegEst(tipoAtiv, "TABVAL"), &codes, &texts);
    int seq = 0;
    for (int i = 0; i < codes.size(); ++i) {
        // seq keeps the highest table code, not the row count: codes 1, 2, 5 leave 5, so two
        // footer lines become 6 and 7.
        seq = std::max(seq, codes[i].toInt());
        Database::run(val, {inscMun, tipoAtiv, codes[i].toInt(), texts[i],
                            QLatin1String(TipoRegEst::Tabela)});
    }
    // The footer rows share the lines' key: they are numbered after the table's.
    lists.GetList(ListaRegEst(tipoAtiv, "RODAPE"), &codes, &texts);
    // With no table rows, seq is still 0 and the footer lines start at 1.
    for (int i = 0; i < codes.size(); ++i)
        Database::run(val, {inscMun, tipoAtiv, ++seq, texts[i], QLatin1String(TipoRegEst::Rodape)});
    // A throw from any insert skips the commit, so the request and its lines are stored together
    // or not at all.
    tx.commit();
    return true;
}

QStringList CabecalhoRegEst(const ListCache& lists, int tipoAtiv) {
    QStringList codes, texts;
    lists.GetList(ListaRegEst(tipoAtiv, "CAB"), &codes, &texts);
    // Only the captions are returned; the codes are read and dropped.
    return texts;
}

void PerguntaRemessaPedido(Database& db, Interaction& ui, int inscMun, int tipoAtiv) {
    const bool remeter =
        ui.confirm(PerguntaRemessaPedidoEstimativa(), Interaction::Buttons::OkCancel);
    // The flag is written on either answer, so Cancel also clears an earlier Sim.
    db.exec(QStringLiteral("update PedEst set pdeAlt = '%1' where ctrInscMun = %2 and "
                           "pdeTipoAtiv = %3")
                .arg(QLatin1String(remeter ? PedidoAlterado::Sim : PedidoAlterado::Nao))
                .arg(inscMun)
                .arg(tipoAtiv));
}

bool ExcluiPedidoEstimativa(Database& db, Interaction& ui, int inscMun, int tipoAtiv) {
    if (!ui.confirm(PerguntaExclusaoPedidoEstimativa())) return false;
    const QString where =
        QStringLiteral(" where ctrInscMun = %1 and pdeTipoAtiv = %2").arg(inscMun).arg(tipoAtiv);
    Transaction tx(db);
    // The lines are deleted before the PedEst row they belong to, all inside one transaction.
    db.exec(QStringLiteral("delete from ValRegEst") + where);
    db.exec(QStringLiteral("delete from InfRegEst") + where);
    db.exec(QStringLiteral("delete from PedEst") + where);
    tx.commit();
    return true;
}

double ImpostoPedidoEstimativa(Database& db, double valRecEst) {
    const double aliquota =
        db.scalar(QStringLiteral("select cfgAliqRegEst from Config")).toDouble();
    return ImpostoEstimado(valRecEst, aliquota);
}

}  // namespace vardo
