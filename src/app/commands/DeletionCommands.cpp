#include "DeletionCommands.h"

#include "Arguments.h"
#include "Interaction.h"
#include "Session.h"
#include "declaration/DeclarationList.h"
#include "declaration/ExcluiDeclaracao.h"
#include "model/Bookkeeping.h"
#include "rules/CCivObraRules.h"
#include "rules/FormatFloat.h"

#include <functional>
#include <optional>

namespace vardo {

namespace {

// INSCMUN AAAAMM SEQ TIPO[/OBRA]: the line of the declaration list, and the
// construction work when one is named.
struct LinhaPedida {
    BookkeepingKey key;
    bool obra = false;
};

std::optional<LinhaPedida> LinhaArgs(const QStringList& params, QString* why) {
    QString unused;
    const auto key = params.size() == 4 ? BookkeepingArgs(params, &unused) : std::nullopt;
    const bool obra = params.value(3).contains(QLatin1Char('/'));
    if (!key || (obra && key->tipoEsc != TipoEsc::CCiv)) {
        *why = QStringLiteral(
            "uso: delete-declaration INSCMUN AAAAMM SEQ TIPO[/OBRA] (a obra só "
            "no tipo 11)");
        return std::nullopt;
    }
    return LinhaPedida{*key, obra};
}

struct AnualPedida {
    int inscMun = 0, anoBase = 0, seq = 0;
};

std::optional<AnualPedida> AnualArgs(const QStringList& params, QString* why) {
    const auto insc = InscMunArg(params.value(0));
    const auto ano = AnoArg(params.value(1));
    const auto seq = SeqArg(params.value(2));
    if (params.size() != 3 || !insc || !ano || !seq) {
        *why = QStringLiteral("uso: delete-annual INSCMUN AAAA SEQ");
        return std::nullopt;
    }
    return AnualPedida{*insc, *ano, *seq};
}

// The command's exit status for what became of a deletion.
int Status(Exclusao e) {
    return e == Exclusao::Excluida ? 0 : 1;
}

// Runs a deletion that asks and refuses on its own; a database failure
// (rolled back whole) is told here.
int Deleting(Session& s, const std::function<Exclusao()>& work) {
    Exclusao e = Exclusao::Recusada;
    if (!WritesTelling(s, [&] { e = work(); })) return 1;
    return Status(e);
}

}  // namespace

QString DeleteDeclarationRefusal(const QString&, const QStringList& params) {
    QString why;
    LinhaArgs(params, &why);
    return why;
}

QString DeleteAnnualRefusal(const QString&, const QStringList& params) {
    QString why;
    AnualArgs(params, &why);
    return why;
}

QString PurgeDeclarationsRefusal(const QString&, const QStringList& params) {
    if (params.isEmpty() || params == QStringList{QStringLiteral("--all")}) return {};
    return QStringLiteral("uso: purge-declarations [--all]");
}

// "&Excluir" on the declaration list; with /OBRA, "&Excluir" on the works screen.
int DeleteDeclaration(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto pedido = LinhaArgs(params, &why);
    if (!pedido) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    const BookkeepingKey& k = pedido->key;
    const int rc = Deleting(s, [&] {
        if (!pedido->obra) {
            DeclarationLine line;
            line.inscMun = k.inscMun;
            line.compet = k.compet;
            line.seq = k.seq;
            line.tipoEsc = k.tipoEsc;
            return DeleteDeclarationLine(s.db(), s.ui(), line);
        }
        ExigeObraExcluivel(s.db(), k);
        if (!s.ui().confirm(QString::fromUtf8(kConfirmaExclusaoObra))) return Exclusao::Cancelada;
        ExcluiObra(s.db(), k);
        return Exclusao::Excluida;
    });
    if (rc == 0) out << "excluída: " << params.join(QLatin1Char(' ')) << Qt::endl;
    return rc;
}

int DeleteAnnual(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto pedido = AnualArgs(params, &why);
    if (!pedido) return 2;
    if (s.refuseInXalm()) return 1;
    const int rc = Deleting(s, [&] {
        return DeleteAnnualDeclaration(s.db(), s.ui(), pedido->inscMun, pedido->anoBase,
                                       pedido->seq);
    });
    if (rc == 0) out << "excluída: " << params.join(QLatin1Char(' ')) << Qt::endl;
    return rc;
}

// "Apagar Declarações": the list the dialog offers, one line per declaration;
// with --all every one of them goes, in one transaction.
int PurgeDeclarations(Session& s, const QStringList& params, QTextStream& out) {
    std::vector<DeclaracaoAntiga> lista;
    if (!WritesTelling(s, [&] { lista = LoadPurgeList(s.db()); })) return 1;
    for (const DeclaracaoAntiga& d : lista)
        out << d.tipoText().trimmed() << ' '
            << FormatFloat(QStringLiteral("000000'-'0'-'0"), d.inscMun) << ' ' << d.periodo << ' '
            << d.seq << Qt::endl;
    if (params.isEmpty() || lista.empty()) return 0;
    const int rc = Deleting(s, [&] { return PurgeOldDeclarations(s.db(), s.ui(), lista); });
    if (rc == 0) out << "apagadas: " << lista.size() << Qt::endl;
    return rc;
}

}  // namespace vardo
