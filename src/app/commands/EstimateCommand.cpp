/*
 * Runs the estimate-request command. EstimateArgs reads the declarant, a one- or two-digit
 * activity and an optional file. EstimateRequest checks that the activity is in the
 * ATIVIDADEREGEST list, then creates the request, applies the file and asks the remittance
 * question, all in one transaction. Mostra then reads back the PedEst, InfRegEst and ValRegEst
 * rows of that declarant and activity and prints them. Each database step runs through
 * WritesTelling, so a rejection or a database failure ends the command with exit 1.
 */
#include "EstimateCommand.h"

#include "Arguments.h"

#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "declaration/PedidoEstimativa.h"
#include "io/ImportaPlanoContas.h"
#include "io/PedidoEstimativaFile.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace vardo {

namespace {

// Formats a stored number for printing: a null column shows as "-"; otherwise the value is read as
// a double and formatted with the pattern "0" when inteiro is set, or "0.00" when it is not.
QString Valor(const QVariant& v, bool inteiro) {
    if (v.isNull()) return QStringLiteral("-");
    return FormatFloat(inteiro ? QStringLiteral("0") : QStringLiteral("0.00"), v.toDouble());
}

// What the request holds now, one line for it and one for each of its lines.
void Mostra(Database& db, int inscMun, int tipoAtiv, QTextStream& out) {
    // One filter serves all three queries, and its two values are the ints taken from the parsed
    // arguments.
    const QString where =
        QStringLiteral(" where ctrInscMun = %1 and pdeTipoAtiv = %2").arg(inscMun).arg(tipoAtiv);
    QSqlQuery p = db.exec(QStringLiteral("select pdeValRecEst, pdeAlt from PedEst") + where);
    // Without a PedEst row nothing is printed, and the line tables are not read either.
    if (!p.next()) return;
    // The tax is computed from the revenue only when the revenue is not null. pdeAlt is printed as
    // the remittance value.
    out << "pedido: " << InscMunGetText(inscMun) << " atividade " << tipoAtiv << " receita "
        << Valor(p.value(0), false) << " imposto "
        << (p.value(0).isNull() ? QStringLiteral("-")
                                : FormatFloat(QStringLiteral("0.00"),
                                              ImpostoPedidoEstimativa(db, p.value(0).toDouble())))
        << " remessa " << p.value(1).toString() << Qt::endl;
    QSqlQuery i = db.exec(QStringLiteral("select ireSeq, ireDesc, ireValor from InfRegEst") +
                          where + QStringLiteral(" order by ireSeq"));
    while (i.next())
        out << "InfRegEst." << i.value(0).toInt() << ' ' << i.value(1).toString() << ": "
            << i.value(2).toString() << Qt::endl;
    // Whether quantities and values print as whole numbers or with two decimals depends on the
    // activity.
    const bool inteiro = ValoresInteirosRegEst(tipoAtiv);
    QSqlQuery v = db.exec(
        QStringLiteral("select vreSeq, vreTipoReg, vreDesc, vreQuant, vreValUnit, vreValTot "
                       "from ValRegEst") +
        where + QStringLiteral(" order by vreSeq"));
    while (v.next())
        out << "ValRegEst." << v.value(0).toInt() << ' ' << v.value(1).toString() << ' '
            << v.value(2).toString() << ": " << Valor(v.value(3), inteiro) << " x "
            << Valor(v.value(4), inteiro) << " = " << Valor(v.value(5), inteiro) << Qt::endl;
}

}  // namespace

std::optional<EstimateRequestArgs> EstimateArgs(const QStringList& params, QString* why) {
    // The pattern only requires one or two digits. Whether the activity exists is checked later
    // against the list, once the program is open.
    static const QRegularExpression atividade(QStringLiteral("^[0-9]{1,2}$"));
    const auto insc = InscMunArg(params.value(0));
    // Two or three arguments are accepted. When the file is absent, params.value(2) gives an empty
    // string, and the request then skips the file step.
    if ((params.size() != 2 && params.size() != 3) || !insc ||
        !atividade.match(params.value(1)).hasMatch()) {
        *why = QStringLiteral("uso: estimate-request INSCMUN ATIVIDADE [ARQUIVO]");
        return std::nullopt;
    }
    return EstimateRequestArgs{*insc, params[1].toInt(), params.value(2)};
}

int EstimateRequest(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto r = EstimateArgs(params, &why);
    if (!r) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    QStringList atividades;
    s.lists().GetList(QStringLiteral("ATIVIDADEREGEST"), &atividades);
    // The list is compared as decimal text of the parsed number, so an argument "07" becomes 7 and
    // matches the entry "7".
    if (!atividades.contains(QString::number(r->tipoAtiv))) {
        s.ui().error(QStringLiteral("Atividade inválida: %1 (as atividades são %2)")
                         .arg(r->tipoAtiv)
                         .arg(atividades.join(QStringLiteral(", "))));
        return 1;
    }
    bool criado = false;
    const bool ok = WritesTelling(s, [&] {
        // This is checked before the transaction opens. An unregistered declarant throws a
        // Rejection, which fails the lambda, and nothing is written.
        if (!DeclaranteCadastrado(s.db(), r->inscMun))
            throw Rejection(QStringLiteral("Inscrição Municipal não cadastrada: %1")
                                .arg(InscMunGetText(r->inscMun)));
        // The request, its values and the remittance answer go in together.
        Transaction tx(s.db());
        // False when the creation question is refused. The lambda then returns before commit, and
        // criado stays false for the check below.
        criado = EscolheAtividadeRegEst(s.db(), s.ui(), s.lists(), r->inscMun, r->tipoAtiv);
        if (!criado) return;
        if (!r->arquivo.isEmpty())
            AplicaArquivoPedidoEstimativa(s.db(), r->inscMun, r->tipoAtiv, r->arquivo);
        PerguntaRemessaPedido(s.db(), s.ui(), r->inscMun, r->tipoAtiv);
        tx.commit();
    });
    if (!ok) return 1;
    // A refused creation still passes WritesTelling, so it is reported here as its own error with
    // exit 1.
    if (!criado) {
        s.ui().error(QStringLiteral("Pedido de estimativa não confirmado: nada foi gravado."));
        return 1;
    }
    // The read-back runs in a separate WritesTelling call after the commit, so a failure here
    // gives exit 1 while the stored request stays.
    return WritesTelling(s, [&] { Mostra(s.db(), r->inscMun, r->tipoAtiv, out); }) ? 0 : 1;
}

}  // namespace vardo
