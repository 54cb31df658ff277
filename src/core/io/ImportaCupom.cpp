/*
 * Replaces the daily counter values of a bookkeeping's equipment with those of a fixed-position
 * Windows-1252 text file, where the first line is a header and every later line is one equipment's
 * day. Each counter of a line goes into the matching EquipDia row, and that row's discount and
 * cancellation counters are set to zero. All lines are stored in one transaction and the
 * declaration is then reopened. ImportaCupomNaTela asks for confirmation and a file, then runs the
 * import.
 */
#include "io/ImportaCupom.h"

#include "CodePage.h"
#include "Interaction.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "model/Reopen.h"
#include "rules/EquipRules.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace vardo {

namespace {

const char* const kIncompativel =
    "O Arquivo selecionado se mostrou incompativel ao sistema, verifique se o layout dele possui "
    "as mesmas caracteristicas especificadas pelo sistema.";
const char* const kNaoSalvou =
    "Não foi possivel salvar os registros.\nUm dos registros do arquivo possui valores "
    "incompativeis com o sistema.";
const char* const kValoresInvalidos =
    "Não foi possível importar o arquivo, um ou mais valores não são válidos.";

// A line's field at positions counted from 1.
QString Posicoes(const QString& line, int from, int to) {
    // Positions count from 1 and include both ends: Posicoes(line, 92, 93) is mid(91, 2). A line
    // too short for the field gives shorter or empty text.
    return line.mid(from - 1, to - from + 1);
}

// One reading of a line, or the refusal of the whole file: nothing missing
// is taken for a zero, and no sale is negative.
double Valor(const QString& text) {
    const std::optional<double> v = LerNumero(text.trimmed());
    // Empty text is refused even where LerNumero might read it.
    if (text.trimmed().isEmpty() || !v || !std::isfinite(*v) || *v < 0 || *v >= kMaiorValor)
        Rejeitar(QString::fromUtf8(kValoresInvalidos));
    return *v;
}

int Dia(const QString& text) {
    bool whole = false;
    const int dia = text.trimmed().toInt(&whole);
    if (!whole) Rejeitar(QString::fromUtf8(kValoresInvalidos));
    return dia;
}

}  // namespace

int ImportaCupom(Database& db, Interaction& ui, const BookkeepingKey& key, const QString& path) {
    ExigeEditavel(db, key);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Rejeitar(QString::fromUtf8("Não foi possível abrir o arquivo selecionado."));
    QStringList lines = CodePage::windows1252().decode(file.readAll()).split(QLatin1Char('\n'));
    // The line break that ends the last line starts no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (lines.isEmpty()) Rejeitar(QString::fromUtf8("O arquivo selecionado esta vazio."));
    const QString& header = lines.first();
    // Characters 34–37 followed by 31–32 of the header must spell the competence number exactly as
    // QString::number writes it.
    if (Posicoes(header, 34, 37) + Posicoes(header, 31, 32) != QString::number(key.compet))
        Rejeitar(
            QString::fromUtf8("A Competência do arquivo é diferente da competência do sistema."));

    QStringList sets;
    for (int i = 1; i <= kContadores; ++i) sets << QStringLiteral("mqdValCtd%1 = ?").arg(i);
    for (const char* prefix : {"mqdDesc", "mqdCanc"})
        for (int i = 1; i <= kContadores; ++i)
            sets << QStringLiteral("%1%2 = 0").arg(QLatin1String(prefix)).arg(i);
    // The header is not counted, so a header-only file updates nothing and is still reopened and
    // committed.
    const int total = int(lines.size()) - 1;
    int imported = 0;
    try {
        Transaction t(db);
        QSqlQuery update = db.prepare(
            QStringLiteral("update EquipDia set %1 where %2 and rtrim(maqNum) = ? and mqdDia = ?")
                .arg(sets.join(QStringLiteral(", ")), key.condition()));
        for (int n = 1; n <= total; ++n) {
            const QString& line = lines[n];
            QVariantList binds;
            for (int i = 1; i <= kContadores; ++i) {
                // Counters sit 19 characters apart and each is 14 wide: counter 1 spans 470–483
                // and counter 2 spans 489–502.
                const int from = 470 + 19 * (i - 1);
                binds << Valor(Posicoes(line, from, from + 13));
            }
            // Binds follow the placeholders in order: the counter values, then the machine number
            // (positions 25–44) and the day (92–93).
            binds << Posicoes(line, 25, 44).trimmed() << Dia(Posicoes(line, 92, 93));
            Database::run(update, binds);
            // A line that matches no row, or more than one, refuses the whole file before the
            // commit.
            if (update.numRowsAffected() != 1) Rejeitar(QString::fromUtf8(kNaoSalvou));
            ++imported;
            ui.progress(QString(), n, total);
        }
        ReopenDeclaration(db, ui, key.declaration());
        t.commit();
    } catch (const Rejection& r) {
        // The reason first, then what became of the file.
        ui.error(r.message());
        Rejeitar(QString::fromUtf8(kIncompativel));
    } catch (const DbError&) {
        ui.error(QString::fromUtf8(kNaoSalvou));
        Rejeitar(QString::fromUtf8(kIncompativel));
    }
    ui.inform(QString::fromUtf8("Importação concluída com sucesso."));
    return imported;
}

FrameOutcome ImportaCupomNaTela(const FrameContext& ctx) {
    if (!ctx.editable || !ctx.chooseFile) return {};
    if (!ctx.ui.confirm(QString::fromUtf8("A importação deste arquivo irá substituir valores ja "
                                          "cadastrados, deseja continuar ?"),
                        Interaction::Buttons::OkCancel))
        return {};
    const std::optional<QString> chosen = ctx.chooseFile();
    if (!chosen || chosen->isEmpty()) return {};
    QString path = *chosen;
    // Quotes around a chosen path are dropped before the file is opened.
    path.remove(QLatin1Char('"'));
    ImportaCupom(ctx.session.db(), ctx.ui, ctx.key, path);
    return {.stored = true};
}

}  // namespace vardo
