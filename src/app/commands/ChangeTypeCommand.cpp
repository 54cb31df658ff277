/*
 * Parses and runs change-type. ChangeTypeArgs separates --from from the positional words.
 * ChangeType then, when no source type was given, reads the distinct bookkeeping types of the
 * declaration from Escrit and uses the only one. It hands the source and the destination to
 * AlteraTipoEscrituracao and prints one summary line only when that reports the change as done. It
 * returns 2 for bad arguments, 1 for a refusal or failure, and 0 on success.
 */
#include "ChangeTypeCommand.h"

#include "Arguments.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Session.h"
#include "declaration/AlteraTipoEscrituracao.h"
#include "rules/FormatFloat.h"

#include <QSqlQuery>

namespace vardo {

std::optional<ChangeTypeRequest> ChangeTypeArgs(const QStringList& params, QString* why) {
    const QString usage =
        QStringLiteral("uso: change-type INSCMUN AAAAMM SEQ NOVO_TIPO [--from TIPO]");
    QStringList positional;
    ChangeTypeRequest r;
    for (int i = 0; i < params.size(); ++i) {
        // Only the separate "--from TIPO" form is read. "--from=5", like any other "--" word here,
        // becomes a positional word and upsets the count. A --from at the end reads an empty value
        // and fails.
        if (params[i] == QLatin1String("--from")) {
            r.origem = TipoEscArg(params.value(++i));
            if (!r.origem) {
                *why = QStringLiteral("--from precisa de um tipo de escrituração de 1 a 20");
                return std::nullopt;
            }
        } else {
            positional << params[i];
        }
    }
    QString unused;
    // Only the first three words go to the declaration parser. The size test then demands exactly
    // four, so a fifth word is still refused.
    const auto decl = DeclarationArgs(QString(), positional.mid(0, 3), &unused);
    const auto destino = TipoEscArg(positional.value(3));
    if (positional.size() != 4 || !decl || !destino) {
        *why = usage;
        return std::nullopt;
    }
    r.declaracao = *decl;
    r.destino = *destino;
    return r;
}

int ChangeType(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto r = ChangeTypeArgs(params, &why);
    if (!r) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    // Type 0 stands in for the source type until the lookup below fills it in when --from was left
    // out.
    OrigemAlteracao origem{r->declaracao, r->origem.value_or(0)};
    if (!r->origem) {
        // Without --from, the line is the declaration's only type.
        QStringList tipos;
        try {
            // The types come back in ascending order, so the message below lists them sorted, for
            // example "1, 5".
            QSqlQuery q = s.db().exec(
                QStringLiteral("select distinct escTipoEsc from Escrit where %1 order by "
                               "escTipoEsc")
                    .arg(r->declaracao.condition()));
            while (q.next()) tipos << q.value(0).toString();
        } catch (const DbError& e) {
            s.ui().error(DatabaseErrorText(e, s.db().params().databaseName));
            return 1;
        }
        if (tipos.size() > 1) {
            s.ui().error(QString::fromUtf8("A declaração tem escriturações de mais de um tipo "
                                           "(%1): indique qual alterar com --from TIPO.")
                             .arg(tipos.join(QStringLiteral(", "))));
            return 1;
        }
        // None: the core refuses a bookkeeping that does not exist.
        origem.tipoEsc = tipos.isEmpty() ? 0 : tipos.first().toInt();
    }
    // Any result other than Alterada ends with 1 and prints nothing here.
    if (AlteraTipoEscrituracao(s.db(), s.ui(), origem, r->destino) != ResultadoAlteracao::Alterada)
        return 1;
    out << "bookkeeping: "
        << FormatFloat(QStringLiteral("000000'-'0'-'0"), origem.declaracao.inscMun) << " "
        << origem.declaracao.compet << " " << origem.declaracao.seq << " type " << origem.tipoEsc
        << " -> " << r->destino << Qt::endl;
    return 0;
}

}  // namespace vardo
