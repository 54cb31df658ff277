/*
 * Runs the annual-new, annual-edit and annual-close commands on an opened session. Each one parses
 * its arguments again with the same parser the command table used, and stops early when
 * refuseInXalm says so. It then does its work inside WritesTelling and checks that the declarant
 * is registered first. On success it prints the "annual:" header. annual-edit also lists what the
 * declaration holds, through Mostra.
 */
#include "AnnualCommands.h"

#include "Arguments.h"

#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"
#include "declaration/DeclaracaoAnual.h"
#include "entry/FramesAnual.h"
#include "io/DeclaracaoAnualFile.h"
#include "io/ImportaPlanoContas.h"
#include "rules/DclAnualRules.h"
#include "rules/FieldHandlers.h"
#include "rules/FormatFloat.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

namespace vardo {

namespace {

// INSCMUN AAAA, then SEQ and ARQUIVO where the command takes them.
std::optional<AnnualArgs> Parse(const QStringList& params, bool seq, bool arquivo,
                                const char* usage, QString* why) {
    // params.value returns an empty string past the end, so a missing argument simply fails its
    // own parser. The expected count is computed, for example 2 + 1 + 1 = 4 for annual-edit.
    // Without SEQ the sequence is 0.
    const auto insc = InscMunArg(params.value(0));
    const auto ano = AnoArg(params.value(1));
    const auto s = seq ? SeqArg(params.value(2)) : std::optional<int>(0);
    const qsizetype count = 2 + (seq ? 1 : 0) + (arquivo ? 1 : 0);
    // The file is always the last argument, and only its emptiness is checked here.
    if (params.size() != count || !insc || !ano || !s || (arquivo && params.last().isEmpty())) {
        *why = QString::fromUtf8(usage);
        return std::nullopt;
    }
    return AnnualArgs{*insc, *ano, *s, arquivo ? params.last() : QString()};
}

DeclaracaoAnualKey Chave(const AnnualArgs& a) {
    return {.inscMun = a.inscMun, .anoBase = a.anoBase, .seq = a.seq};
}

// "annual: 001234-2-0 2023 0"
QString Cabecalho(const DeclaracaoAnualKey& k) {
    return QStringLiteral("annual: %1 %2 %3")
        .arg(InscMunGetText(k.inscMun))
        .arg(k.anoBase)
        .arg(k.seq);
}

void ExigeCadastrado(Session& s, int inscMun) {
    if (!DeclaranteCadastrado(s.db(), inscMun))
        throw Rejection(
            QStringLiteral("Inscrição Municipal não cadastrada: %1").arg(InscMunGetText(inscMun)));
}

// A stored value written the way the file takes it back: dates dd/mm/yyyy,
// amounts with the decimal comma, codes and texts as they are.
QString Texto(const QVariant& v, EditorKind editor) {
    // For example, a stored date of 2024-03-05 becomes "05/03/2024". Amounts go through
    // FormatFloat with the "0.00" pattern, and any other value is trimmed text.
    if (editor == EditorKind::Money) return FormatFloat(QStringLiteral("0.00"), v.toDouble());
    if (editor == EditorKind::Date) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v.toString().trimmed();
}

// What the declaration holds: its state, each filled field a person types
// (in the order of the page) and each month with some revenue.
void Mostra(Database& db, const DeclaracaoAnualKey& k, QTextStream& out) {
    // When no DclAnual row matches the key, nothing at all is printed, not even the header.
    QSqlQuery d = db.exec(QStringLiteral("select * from DclAnual where ") + k.condition());
    if (!d.next()) return;
    out << Cabecalho(k) << " situacao " << d.value(QStringLiteral("dcaSituacao")).toString()
        << Qt::endl;
    for (const EntryFrameDef& def : AnnualFrames()) {
        // Only frames on the DclAnual table that have rules are listed. Columns without a field,
        // read-only ones and computed ones are skipped, as are null or blank values.
        if (qstricmp(def.table, "DclAnual") != 0 || !def.rules) continue;
        for (const EntryColumn& c : def.columns) {
            if (!c.field || c.readOnly || c.compute) continue;
            const QVariant v = d.value(QLatin1String(c.field));
            if (v.isNull() || v.toString().trimmed().isEmpty()) continue;
            out << "DclAnual." << c.field << '=' << Texto(v, c.editor) << Qt::endl;
        }
    }
    // iefMes is column 0, so value(i) for i from 1 is ReceitasAnuais()[i - 1]. A month is printed
    // only if at least one revenue is non-null, with "-" in place of each null. Months come in
    // ascending order.
    QSqlQuery m =
        db.exec(QStringLiteral("select iefMes, ") + ReceitasAnuais().join(QStringLiteral(", ")) +
                QStringLiteral(" from InfEcoFin where ") + k.condition() +
                QStringLiteral(" order by iefMes"));
    while (m.next()) {
        QStringList valores;
        bool algum = false;
        for (int i = 1; i <= ReceitasAnuais().size(); ++i) {
            algum = algum || !m.value(i).isNull();
            valores << (m.value(i).isNull()
                            ? QStringLiteral("-")
                            : FormatFloat(QStringLiteral("0.00"), m.value(i).toDouble()));
        }
        if (algum)
            out << "InfEcoFin." << m.value(0).toInt() << ": " << valores.join(QLatin1Char(' '))
                << Qt::endl;
    }
}

}  // namespace

std::optional<AnnualArgs> AnnualNewArgs(const QStringList& params, QString* why) {
    return Parse(params, false, false, "uso: annual-new INSCMUN AAAA", why);
}

std::optional<AnnualArgs> AnnualEditArgs(const QStringList& params, QString* why) {
    return Parse(params, true, true, "uso: annual-edit INSCMUN AAAA SEQ ARQUIVO", why);
}

std::optional<AnnualArgs> AnnualCloseArgs(const QStringList& params, QString* why) {
    return Parse(params, true, false, "uso: annual-close INSCMUN AAAA SEQ", why);
}

int AnnualNew(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto a = AnnualNewArgs(params, &why);
    // 2 matches the wrong-usage status, although the command table has already refused such
    // arguments.
    if (!a) return 2;  // already refused before the program was opened
    if (s.refuseInXalm()) return 1;
    std::optional<DeclaracaoAnualKey> key;
    const bool ok = WritesTelling(s, [&] {
        ExigeCadastrado(s, a->inscMun);
        key = CriaDeclaracaoAnual(s.db(), s.ui(), a->inscMun, a->anoBase);
    });
    // A refused creation has told its reason already.
    if (!ok || !key) return 1;
    out << Cabecalho(*key) << Qt::endl;
    return 0;
}

int AnnualEdit(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto a = AnnualEditArgs(params, &why);
    if (!a) return 2;
    if (s.refuseInXalm()) return 1;
    const bool ok = WritesTelling(s, [&] {
        ExigeCadastrado(s, a->inscMun);
        AplicaArquivoDeclaracaoAnual(s.db(), s.ui(), Chave(*a), a->arquivo);
    });
    if (!ok) return 1;
    // The listing runs in its own WritesTelling after the edit has succeeded. A failure while
    // listing gives 1 even though the edit was already applied.
    return WritesTelling(s, [&] { Mostra(s.db(), Chave(*a), out); }) ? 0 : 1;
}

int AnnualClose(Session& s, const QStringList& params, QTextStream& out) {
    QString why;
    const auto a = AnnualCloseArgs(params, &why);
    if (!a) return 2;
    if (s.refuseInXalm()) return 1;
    bool fechada = false;
    const bool ok = WritesTelling(s, [&] {
        ExigeCadastrado(s, a->inscMun);
        fechada = FechaDeclaracaoAnual(s.db(), s.ui(), Chave(*a));
    });
    if (!ok) return 1;
    // WritesTelling succeeded but FechaDeclaracaoAnual returned false. The closing was not
    // confirmed, so the command says so and exits 1.
    if (!fechada) {
        s.ui().error(
            QStringLiteral("Fechamento não confirmado: a declaração anual não foi fechada."));
        return 1;
    }
    out << Cabecalho(Chave(*a)) << " fechada" << Qt::endl;
    return 0;
}

}  // namespace vardo
