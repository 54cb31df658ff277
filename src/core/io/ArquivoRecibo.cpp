/*
 * Handles delivery receipts kept in the Recibo table. LoadRecibosEnviados and LocalizaRecibos list
 * a declarant's monthly receipts. ExportaRecibo writes exactly one receipt row as a text table and
 * zips it. ImportaRecibos extracts such an archive, reads every row, checks each against the
 * declaration it names, and stores it with GravaRecibo while marking that declaration delivered.
 * Export and import both use the ProgramHome working folder, preparing it first and emptying it on
 * each exit after that, and report everything through Interaction.
 */
#include "ArquivoRecibo.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Rejection.h"
#include "db/Database.h"
#include "db/TextTable.h"
#include "model/Declaration.h"
#include "transmit/DialogoRecepcao.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace vardo {

namespace {

// Texts shown to the user; their %1 and %2 placeholders are filled with QString::arg where they
// are used.
const char* const kInformeInscricao = "Informe a inscrição desejada";
const char* const kNenhumaEnviada = "Nenhuma declaração enviada para a inscrição pesquisada";
const char* const kNenhumSelecionado = "Nenhum registro foi selecionado para exportação";
const char* const kSemNome = "Você não informou o nome do arquivo.";
const char* const kSubstituir = "O arquivo informado já existe, deseja substituí-lo ?";
const char* const kApenasUm = "Selecione apenas um recibo.";
const char* const kErroLimparPasta =
    "Não foi possível limpar a pasta de trabalho (%1). %2 cancelada.";
const char* const kErroExportar = "Não foi possível exportar o recibo de entrega.";
const char* const kErroCompactacao =
    "Atenção! Ocorreu um erro na compactação dos arquivos. A exportação foi cancelada.";
const char* const kExportacaoConcluida = "Exportação concluída com sucesso.";
const char* const kErroExpandir =
    "Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Importação cancelada.";
const char* const kSemTabelaRecibo = "O arquivo não traz a tabela Recibo.";
const char* const kAnualNaoEncontrada = "Não foi possível encontrar a declaração anual.";
const char* const kMensalNaoEncontrada = "Não foi possível encontrar a declaração mensal.";
const char* const kPedidoNaoEncontrado = "Não foi possível encontrar o pedido de estiumativa.";
const char* const kNaoImportado = "Não foi possível importar o recibo.";
const char* const kImportacaoConcluida = "Importação concluída com sucesso.";

// kCr separates the parts of the import report; kCrLf separates a message from its detail.
const QString kCr = QStringLiteral("\r");
const QString kCrLf = QStringLiteral("\r\n");
// kOrigemDigitada is the dcmOrigem value LoadRecibosEnviados requires; kNaoEntregue is the
// delivered-flag value ImportaRecibos requires before storing a receipt.
const QString kOrigemDigitada = QStringLiteral("D");
const QString kNaoEntregue = QStringLiteral("F");

QString U(const char* text) {
    return QString::fromUtf8(text);
}

QString ArquivoTexto(const QString& arquivo) {
    return QStringLiteral("Arquivo: %1").arg(QDir::toNativeSeparators(arquivo));
}

// The file in the folder whose name is `name` in any case; empty when none.
QString ArquivoNaPasta(const QString& folder, const QString& name) {
    // Returns the first case-insensitive match, so a file written as RECIBO.TXT is still found.
    for (const QString& n : QDir(folder).entryList(QDir::Files))
        if (n.compare(name, Qt::CaseInsensitive) == 0) return folder + QLatin1Char('/') + n;
    return {};
}

// A receipt row as read from the file, checked; `problema` when it could
// not be.
struct LinhaLida {
    // Filled from the row even when checking fails (registration and type only), so the report can
    // still name the line.
    ChaveRecibo chave;
    QVariantList valores;  // the columns stored, in kColunasGravadas order
    QString problema;
};

// What a receipt brings here; its due date is not taken.
const char* const kColunasGravadas[] = {"rcbValRecBruta", "rcbValImp",     "rcbAut",    "rcbNome",
                                        "rcbEndRua",      "rcbEndComplem", "rcbDtHrRec"};

// The state of the declaration a receipt names; nothing when there is none.
struct EstadoDeclaracao {
    QString entregue;
    QString situacao;
};

std::optional<EstadoDeclaracao> Estado(Database& db, const ChaveRecibo& k) {
    QString sql;
    // Monthly and annual receipts read the delivered flag and situation of the declaration with
    // the key's registration, competence and sequence. For an estimate request, any PedEst row for
    // the registration is enough, whatever compet and seq the receipt carries, and the state
    // returned always passes the storing test in ImportaRecibos.
    if (k.tipo == TipoDeclaracao::Anual)
        sql = QStringLiteral(
            "select dcaEntregue, dcaSituacao from DclAnual where ctrInscMun = %1 and "
            "dcaAnoBase = %2 and dcaSeq = %3");
    else if (k.tipo == TipoDeclaracao::Mensal)
        sql = QStringLiteral(
            "select dcmEntregue, dcmSituacao from DclMensal where ctrInscMun = %1 and "
            "dcmCompet = %2 and dcmSeq = %3");
    else
        // An estimate request waiting for its receipt counts as prepared and
        // not delivered.
        return db.count(QStringLiteral("select count(*) from PedEst where ctrInscMun = %1")
                            .arg(k.inscMun)) > 0
                   ? std::optional<EstadoDeclaracao>(
                         EstadoDeclaracao{kNaoEntregue, Situacao::Preparada})
                   : std::nullopt;
    // Both results are trimmed of blanks before the comparisons in ImportaRecibos; no row means
    // not found.
    QSqlQuery q = db.exec(sql.arg(k.inscMun).arg(k.compet).arg(k.seq));
    if (!q.next()) return std::nullopt;
    return EstadoDeclaracao{q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
}

QString NaoEncontrada(const ChaveRecibo& k) {
    if (k.tipo == TipoDeclaracao::Anual) return U(kAnualNaoEncontrada);
    if (k.tipo == TipoDeclaracao::Mensal) return U(kMensalNaoEncontrada);
    return U(kPedidoNaoEncontrado);
}

// Stores the receipt and marks its declaration delivered, one unit of work.
void GravaRecibo(Database& db, const LinhaLida& l) {
    const ChaveRecibo& k = l.chave;
    QStringList cols;
    for (const char* c : kColunasGravadas) cols << QLatin1String(c);
    QVariantList binds = l.valores;
    Transaction t(db);
    // The key condition binds rcbTipo as a placeholder and formats only the numeric parts into the
    // SQL.
    const QString chaveSql = QStringLiteral(
                                 "ctrInscMun = %1 and rcbTipo = ? and rcbCompet = %2 "
                                 "and rcbDclSeq = %3")
                                 .arg(k.inscMun)
                                 .arg(k.compet)
                                 .arg(k.seq);
    bool atualizado = false;
    // Only an estimate request's receipt tries to update an existing row first; monthly and annual
    // receipts always insert.
    if (k.tipo == TipoDeclaracao::Estimativa) {
        QStringList sets;
        for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
        // The update binds the seven column values and then the type, matching the placeholders,
        // since the SET list precedes the key's rcbTipo = ?.
        QVariantList b = binds;
        b << k.tipo;
        const QSqlQuery q = db.exec(QStringLiteral("update Recibo set %1 where %2")
                                        .arg(sets.join(QStringLiteral(", ")), chaveSql),
                                    b);
        // No row affected means there is no earlier receipt with this key, so the receipt is
        // inserted instead.
        atualizado = q.numRowsAffected() > 0;
    }
    if (!atualizado) {
        // Here the type comes first, for rcbTipo, followed by one ", ?" per stored column: for key
        // 1234/202403/1 the values read (1234, ?, 202403, 1, ?, ?, ?, ?, ?, ?, ?).
        QVariantList b{k.tipo};
        b += binds;
        db.exec(QStringLiteral("insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, %1) "
                               "values (%2, ?, %3, %4%5)")
                    .arg(cols.join(QStringLiteral(", ")))
                    .arg(k.inscMun)
                    .arg(k.compet)
                    .arg(k.seq)
                    .arg(QStringLiteral(", ?").repeated(int(cols.size()))),
                b);
    }
    // Marking delivered sits in the same transaction as the receipt, so a failure in either leaves
    // t uncommitted and the exception reaches the caller.
    MarcaEntregue(db, k);
    t.commit();
}

}  // namespace

// A type outside the three known ones is shown as stored.
QString TipoReciboTexto(const QString& tipo) {
    if (tipo == TipoDeclaracao::Mensal) return QStringLiteral("Mensal");
    if (tipo == TipoDeclaracao::Anual) return QStringLiteral("Anual");
    if (tipo == TipoDeclaracao::Estimativa) return QStringLiteral("Ped. Est.");
    return tipo;
}

// Rearranges a year-month number by position: 202403 gives "03/2024", taking the first four digits
// as the year and the next two as the month.
QString CompetReciboTexto(qint64 compet) {
    const QString c = QString::number(compet);
    return c.mid(4, 2) + QLatin1Char('/') + c.left(4);
}

std::vector<ReciboEnviado> LoadRecibosEnviados(Database& db, int inscMun) {
    // Only a monthly receipt names a declaration of DclMensal: an estimate
    // request's receipt carries the month it was sent in and sequence 0.
    QSqlQuery q = db.exec(
        QStringLiteral(
            "select r.ctrInscMun, r.rcbTipo, r.rcbCompet, r.rcbDclSeq, r.rcbNome from Recibo r "
            "join DclMensal d on d.ctrInscMun = r.ctrInscMun and d.dcmCompet = r.rcbCompet and "
            "d.dcmSeq = r.rcbDclSeq where r.ctrInscMun = %1 and r.rcbTipo = ? and "
            "d.dcmOrigem = ? order by r.rcbCompet desc, r.rcbDclSeq desc")
            .arg(inscMun),
        {QString(TipoDeclaracao::Mensal), QString(kOrigemDigitada)});
    // The two bound values fill rcbTipo and dcmOrigem in that order; rows come newest competence
    // first, then highest sequence, each as its key followed by rcbNome.
    std::vector<ReciboEnviado> out;
    while (q.next())
        out.push_back({{q.value(0).toLongLong(), q.value(1).toString().trimmed(),
                        q.value(2).toLongLong(), q.value(3).toLongLong()},
                       q.value(4).toString().trimmed()});
    return out;
}

std::vector<ReciboEnviado> LocalizaRecibos(Database& db, Interaction& ui, const QString& texto) {
    std::vector<ReciboEnviado> out;
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    // The trimmed text must be a positive number that fits in an int; a valid number with no
    // receipts gets its own message, after which the empty list is returned.
    if (texto.trimmed().isEmpty() || !ok || n <= 0 || n > std::numeric_limits<int>::max()) {
        ui.error(U(kInformeInscricao));
        return out;
    }
    out = LoadRecibosEnviados(db, int(n));
    if (out.empty()) ui.error(U(kNenhumaEnviada));
    return out;
}

QString NomeArquivoRecibo(const QString& escolhido) {
    const QFileInfo info(TiraAspas(escolhido));
    // Cut in the file's own name: a folder with a dot in its name stays whole.
    const QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    // "C:/dados.2024/recibo.txt" gives "C:/dados.2024/recibo.zip" and "a.b.c" gives "a.zip"; a
    // name beginning with a dot has an empty base, so the result is an empty path.
    if (base.isEmpty()) return {};
    return QDir(info.path()).filePath(base + QStringLiteral(".zip"));
}

QString ExportaRecibo(Database& db, const ProgramHome& home, Interaction& ui,
                      const std::vector<ChaveRecibo>& selecionados, const QString& escolhido) {
    // Checks run in this order: a selection, a usable name, permission to replace an existing
    // archive, then a single selection; each refusal returns an empty path without touching the
    // working folder.
    if (selecionados.empty()) {
        ui.error(U(kNenhumSelecionado));
        return {};
    }
    const QString arquivo = NomeArquivoRecibo(escolhido);
    if (arquivo.isEmpty()) {
        ui.error(U(kSemNome));
        return {};
    }
    // The archive is what gets replaced, whatever extension was typed: a
    // chosen "recibo.txt" of some other program is never touched.
    if (QFileInfo::exists(arquivo)) {
        if (!ui.confirm(U(kSubstituir), Interaction::Buttons::OkCancel)) return {};
    }
    if (selecionados.size() > 1) {
        ui.error(U(kApenasUm));
        return {};
    }
    const auto fail = [&](const QString& message) {
        EmptyTempFolder(home);
        ui.progress(QString(), 0, 0);
        ui.error(message);
        return QString();
    };
    if (!PrepareTempFolder(home))
        return fail(
            U(kErroLimparPasta).arg(QDir::toNativeSeparators(home.temp()), U("Exportação")));
    const ChaveRecibo& k = selecionados.front();
    // Progress has three steps: 1 while exporting, 2 while zipping, then the display is cleared.
    ui.progress(QStringLiteral("Exportando tabela Recibo"), 1, 3);
    try {
        // Only the selected receipt is written, to Recibo.txt; rcbTipo is bound and the numbers
        // are formatted into the SQL.
        const TextTableResult done = ExportTableToText(
            db, QStringLiteral("Recibo.txt"), home.temp(),
            QStringLiteral("select * from Recibo where ctrInscMun = %1 and rcbTipo = ? and "
                           "rcbCompet = %2 and rcbDclSeq = %3")
                .arg(k.inscMun)
                .arg(k.compet)
                .arg(k.seq),
            {k.tipo});
        if (!done) return fail(U(kErroExportar) + kCrLf + done.message);
        // Exactly one row must match the key; none, or more than one, cancels with the plain
        // message.
        if (done.rows != 1) return fail(U(kErroExportar));
    } catch (const DbError& e) {
        return fail(U(kErroExportar) + kCrLf + e.engineText());
    }
    // An existing archive that cannot be removed cancels the export before zipping starts.
    if (QFileInfo::exists(arquivo) && !QFile::remove(arquivo))
        return fail(U(kErroCompactacao) + kCrLf + ArquivoTexto(arquivo));
    const ArchiveResult zipped = ZipFiles(
        ListFiles(home.temp() + QStringLiteral("/*")), arquivo, true,
        [&](const QString& file, qint64, qint64) {
            ui.progress(QStringLiteral("Compactando tabela %1").arg(file.section(u'.', 0, 0)), 2,
                        3);
        });
    if (!zipped) return fail(U(kErroCompactacao) + kCrLf + zipped.message);
    EmptyTempFolder(home);
    ui.progress(QString(), 0, 0);
    ui.inform(U(kExportacaoConcluida));
    // The path written is the only non-empty result this function returns.
    return arquivo;
}

ImportacaoRecibo ImportaRecibos(Database& db, const ProgramHome& home, Interaction& ui,
                                const QString& arquivo) {
    ImportacaoRecibo r;
    const QString source = TiraAspas(arquivo);
    const QString temp = home.temp();
    const auto fail = [&](const QString& message) {
        EmptyTempFolder(home);
        ui.progress(QString(), 0, 0);
        ui.error(message);
        return r;
    };
    if (!PrepareTempFolder(home))
        return fail(U(kErroLimparPasta).arg(QDir::toNativeSeparators(temp), U("Importação")));
    if (const ArchiveResult x = ExtractArchive(source, temp); !x)
        return fail(U(kErroExpandir) + kCrLf + ArquivoTexto(source) + kCrLf + x.message);
    const QString txt = ArquivoNaPasta(temp, QStringLiteral("Recibo.txt"));
    const QString sch = ArquivoNaPasta(temp, QStringLiteral("Recibo.sch"));
    // Both the data file and the schema file are required, each found in any case.
    if (txt.isEmpty() || sch.isEmpty())
        return fail(U(kErroExpandir) + kCrLf + ArquivoTexto(source) + kCrLf + U(kSemTabelaRecibo));
    // The schema's CharSet entry for the Recibo section is set before the table is read.
    if (const TextTableResult e =
            SetTextTableSchemaEntry(sch, QStringLiteral("Recibo"), QStringLiteral("CharSet"),
                                    QStringLiteral("\"ANSII850\""));
        !e)
        return fail(U(kErroExpandir) + kCrLf + ArquivoTexto(source) + kCrLf + e.message);

    // The whole file is read first: a malformed line refuses the file before
    // any of its receipts is stored.
    std::vector<LinhaLida> linhas;
    const TextTableResult read =
        ReadTextTable(txt, QStringLiteral("Recibo"), [&](const TextRecord& row) {
            LinhaLida l;
            try {
                // ConfereReciboDeArquivo throws Rejection for a row it refuses; the catch keeps
                // its message, along with the raw registration and type, for the report.
                l.chave = ConfereReciboDeArquivo(row);
                // valores follows kColunasGravadas, so index 1 is rcbValImp; a null value also
                // reads as 0 and is stored as 0.0.
                for (const char* c : kColunasGravadas) l.valores << row.value(QLatin1String(c));
                // A receipt that declares no tax keeps a zero, never a negative.
                if (l.valores[1].toDouble() <= 0) l.valores[1] = 0.0;
            } catch (const Rejection& e) {
                l.problema = e.message();
                const QVariant insc = row.value(QStringLiteral("ctrInscMun"));
                l.chave.inscMun = insc.toLongLong();
                l.chave.tipo = row.value(QStringLiteral("rcbTipo")).toString().trimmed();
            }
            linhas.push_back(std::move(l));
            // Always returns true, so every line is collected, refused ones included.
            return true;
        });
    if (!read) return fail(U(kErroExpandir) + kCrLf + ArquivoTexto(source) + kCrLf + read.message);

    // Each line has three progress steps: one at its start, one after the state lookup, and a jump
    // to the line's end. For the second of four lines this ends at 6 of 12.
    const int total = int(linhas.size()) * 3;
    int passo = 0;
    for (const LinhaLida& l : linhas) {
        ReciboImportado out;
        out.chave = l.chave;
        ui.progress(QString(), ++passo, total);
        const QString insc = QString::number(l.chave.inscMun);
        // Marks this line as a problem; the detail goes only to out.texto, while r.relatorio is
        // set to the message and the registration separated by carriage returns.
        const auto problema = [&](const QString& texto, const QString& detalhe = {}) {
            out.desfecho = ReciboImportado::Desfecho::Problema;
            out.texto = detalhe.isEmpty() ? texto : texto + kCrLf + detalhe;
            r.relatorio = texto + kCr + insc + kCr;
        };
        // A type outside the three known ones is reported as not imported, without a lookup.
        const bool tipoConhecido = l.chave.tipo == TipoDeclaracao::Mensal ||
                                   l.chave.tipo == TipoDeclaracao::Anual ||
                                   l.chave.tipo == TipoDeclaracao::Estimativa;
        if (!l.problema.isEmpty() || !tipoConhecido) {
            problema(U(kNaoImportado), l.problema);
        } else {
            try {
                const std::optional<EstadoDeclaracao> estado = Estado(db, l.chave);
                ui.progress(QString(), ++passo, total);
                // When no declaration has the key, the type's own not-found message is reported.
                if (!estado) {
                    problema(NaoEncontrada(l.chave));
                } else if (estado->entregue == kNaoEntregue &&
                           (estado->situacao == Situacao::Fechada ||
                            estado->situacao == Situacao::Preparada)) {
                    GravaRecibo(db, l);
                    out.desfecho = ReciboImportado::Desfecho::Importado;
                } else {
                    out.desfecho = ReciboImportado::Desfecho::Ignorado;
                }
            } catch (const DbError& e) {
                // A database error affects only this line; the loop goes on with the next one.
                problema(U(kNaoImportado), e.engineText());
            }
        }
        // Sets progress to the end of this line whatever path it took, so lines that skip the
        // lookup reach the same count.
        passo = int(r.linhas.size() + 1) * 3;
        ui.progress(QString(), passo, total);
        r.linhas.push_back(out);
    }

    EmptyTempFolder(home);
    ui.progress(QString(), 0, 0);
    // ok is true once the file was read, even if some lines had problems; a non-empty relatorio is
    // shown instead of the success text.
    r.ok = true;
    if (r.relatorio.isEmpty())
        ui.inform(U(kImportacaoConcluida));
    else
        ui.inform(r.relatorio);
    return r;
}

}  // namespace vardo
