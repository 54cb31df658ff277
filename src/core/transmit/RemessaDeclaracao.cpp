/*
 * Builds, opens, stores and delivers remittance packages of declarations. ExecutaRemessa checks
 * the request and then runs one pass per declaration. Each pass either builds a package with
 * MontaPacote (tables exported to text, control file written, everything zipped) or opens a stored
 * one with AbrePacote. GravaPacote then copies the package to a folder, or DialogoRecepcao sends
 * it. Every step shares the working folder home.temp(): it is emptied before a package is built
 * and again when each pass ends, so a pass never sees files left by the previous one.
 */
#include "RemessaDeclaracao.h"

#include "CodePage.h"
#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Settings.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "db/ListCache.h"
#include "db/TableCatalogue.h"
#include "db/TableDef.h"
#include "db/TextTable.h"
#include "model/Declaration.h"
#include "rules/Competencia.h"
#include "rules/FormatFloat.h"
#include "transmit/DialogoRecepcao.h"
#include "transmit/Envelope.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSqlRecord>
#include <QStringDecoder>

#include <cstdio>

namespace vardo {

// Message texts shared with other code through the header; the %1 and %2 placeholders are filled
// with QString::arg.
const char* const kErroLimparPasta =
    "Não foi possível limpar a pasta de trabalho (%1). %2 cancelada.";
const char* const kErroExportacao = "Ocorreu o seguinte erro na exportação do arquivo: %1";
const char* const kErroExportTabelas = "não foi possível exportar as tabelas do sistema";
const char* const kErroCompactacao =
    "Atenção! Ocorreu um erro na compactação dos arquivos, e a remessa de declarações foi "
    "cancelada!";
const char* const kErroVerificaArquivo =
    "Ocorreu um erro durante a verificação do arquivo informado. Remessa cancelada.";
const char* const kNenhumaSelecionada = "Nenhuma declaração foi selecionada para o envio.";
const char* const kDiretorioNaoExiste = "O Diretório selecionado não existe.";
const char* const kRemetidaSemErros = "Declaração remetida sem erros.";
const char* const kNaoPodeSerRemetida = "Declaração não pode ser remetida.";

namespace {

// Ends in a space because TextoFalhaPasso appends the cause's own words directly; the (3.3) text
// is used when there are no words to append.
const char* const kConexaoFalhou =
    "Não foi possível conectar com o servidor VARDOnet. Remessa cancelada. (3.2) ";
const char* const kConexaoFalhouSemTexto =
    "Não foi possível conectar com o servidor VARDOnet. Remessa cancelada. (3.3)";
// The program version the reception server checks.
const char* const kVersaoRemessa = "13.0";

// The literals are UTF-8 source text with accented letters, so they must be decoded as UTF-8
// rather than Latin-1.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Char columns come back padded from some engines; the control file carries
// the values as the user typed them.
QString Stored(const QVariant& v) {
    QString s = v.toString();
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

// The sums of the control file: decimal comma, no grouping, as short as the
// value allows once the noise below 15 significant digits is gone.
QString PlainNumber(double value) {
    // Rounding through 15 significant digits drops binary noise: 0.1+0.2 (0.30000000000000004)
    // gives "0.3", then 0.3, and finally "0,3". The 'f' format never uses an exponent, and
    // QString::number never groups digits.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    return QString::number(rounded, 'f', QLocale::FloatingPointShortest)
        .replace(QLatin1Char('.'), QLatin1Char(','));
}

// Formats zero as width 15 with two decimals: 11 spaces followed by "0,00". The annual control
// file carries this in both of its sums.
QString Zero152() {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%15.2f", 0.0);
    return QString::fromLatin1(buffer).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Empties the working folder when a pass leaves it, however it leaves.
struct WorkingFolderScope {
    // A reference, so the scope must not outlive the ProgramHome it was built from.
    const ProgramHome& home;
    // Runs on a normal return and during exception unwinding alike.
    ~WorkingFolderScope() { ClearFolder(home.temp()); }
};

}  // namespace

// `operacao` fills the "%2 cancelada" part of the text; the folder is shown with the platform's
// separators.
void PrepareWorkingFolder(const ProgramHome& home, const QString& operacao) {
    if (!PrepareTempFolder(home))
        throw ErroExport(U(kErroLimparPasta).arg(QDir::toNativeSeparators(home.temp()), operacao));
}

QString CompactaPastaTrabalho(const ProgramHome& home, const QString& chave,
                              const ProgressoRemessa& progress, const QString& erro) {
    const QString temp = home.temp();
    // The archive is created inside the working folder itself. The file list is taken before
    // ZipFiles runs, so the archive cannot end up listed among its own inputs.
    const QString path = temp + QLatin1Char('/') + chave + QStringLiteral(".zip");
    const QStringList files = ListFiles(temp + QStringLiteral("/*"));
    const ArchiveResult zipped =
        ZipFiles(files, path, true, [&](const QString& file, qint64 done, qint64 total) {
            // The callback is optional. The label names the file without its extensions, so
            // "DclMensal.txt" is shown as "Compactando tabela DclMensal".
            if (progress)
                progress(
                    QStringLiteral("Compactando tabela %1").arg(QFileInfo(file).completeBaseName()),
                    done, total);
        });
    // An empty `erro` falls back to the remittance's own text; the zip library's message becomes
    // the detail.
    if (!zipped) throw ErroExport(erro.isEmpty() ? U(kErroCompactacao) : erro, zipped.message);
    return path;
}

QString TextoFalhaPasso(const std::exception& e) {
    // ErroExport is checked first because it already holds a complete text. Since it derives from
    // std::runtime_error, the generic branch below would otherwise wrap it as a connection
    // failure.
    if (const auto* x = dynamic_cast<const ErroExport*>(&e)) return x->message();
    if (const auto* x = dynamic_cast<const DbError*>(&e))
        return U(kConexaoFalhou) + x->engineText();
    if (const auto* x = dynamic_cast<const EnvelopeError*>(&e))
        return U(kConexaoFalhou) + x->message();
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? U(kConexaoFalhouSemTexto) : U(kConexaoFalhou) + text;
}

QByteArray BytesControle(const QStringList& lines) {
    const CodePage& page = CodePage::windows1252();
    QByteArray bytes;
    for (const QString& line : lines) {
        // On failure the field is named by the text before the first '=', so "rcbNome=..." is
        // reported as "rcbNome".
        if (!page.encode(line, bytes))
            throw ErroExport(
                U(kErroExportacao)
                    .arg(QStringLiteral("o campo %1 do arquivo de controle tem o "
                                        "caractere \"%2\", que não pode ser enviado "
                                        "à Prefeitura")
                             .arg(line.section(QLatin1Char('='), 0, 0), page.missing(line))));
        // CR LF follows every line, the last one included: two lines give "a\r\nb\r\n".
        bytes += "\r\n";
    }
    return bytes;
}

void GravaControle(const QString& path, const QStringList& lines) {
    const QByteArray bytes = BytesControle(lines);
    // QSaveFile writes to a temporary file and replaces `path` only on commit, so a failure leaves
    // no partial control file. The size comparison catches short writes.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ErroExport(U(kErroExportacao)
                             .arg(QStringLiteral("não foi possível gravar o arquivo "
                                                 "de controle")),
                         QStringLiteral("%1: %2").arg(path, file.errorString()));
}

std::vector<LinhaRemessa> LoadRemittanceList(Database& db, const QDate& today) {
    // Three unions: the %1 competence (the current month) stands in for estimate requests, which
    // have sequence 0 and purpose 0. Rows are ordered by registration, then type text (Anual,
    // Mensal, Ped.Est.), competence and sequence. `union` also drops identical rows.
    const QString sql =
        QStringLiteral(
            "select 'Mensal', c.ctrNome, d.dcmCompet, d.ctrInscMun, d.dcmSeq, 0 "
            "from DclMensal d join CadContrib c on c.ctrInscMun = d.ctrInscMun "
            "where d.dcmEntregue = 'F' and d.dcmSituacao in ('%2', '%3') "
            "union "
            "select 'Anual', c.ctrNome, a.dcaAnoBase, a.ctrInscMun, a.dcaSeq, a.dcaFinalidade "
            "from DclAnual a join CadContrib c on c.ctrInscMun = a.ctrInscMun "
            "where a.dcaEntregue = 'F' and a.dcaSituacao in ('%2', '%3') "
            "union "
            "select 'Ped.Est.', c.ctrNome, %1, p.ctrInscMun, 0, 0 "
            "from PedEst p join CadContrib c on c.ctrInscMun = p.ctrInscMun "
            "where p.pdeAlt = 'V' "
            "order by 4, 1, 3, 5")
            .arg(AnoMes(today))
            .arg(Situacao::Preparada, Situacao::Fechada);
    std::vector<LinhaRemessa> out;
    QSqlQuery q = db.exec(sql);
    while (q.next()) {
        LinhaRemessa l;
        // The type and name are char columns that may come back padded, so they are trimmed before
        // being compared with letra().
        l.tipo = Stored(q.value(0));
        l.nome = Stored(q.value(1));
        l.compet = q.value(2).toInt();
        l.inscMun = q.value(3).toInt();
        l.seq = q.value(4).toInt();
        l.finalidade = q.value(5).toInt();
        out.push_back(l);
    }
    return out;
}

QString RemittanceTipoText(const LinhaRemessa& line, const ListCache& lists) {
    const QString letra = line.letra();
    // Anything that is neither monthly nor annual is treated as an estimate request.
    if (letra == TipoDeclaracao::Mensal) return SequenceKindText(line.seq);
    if (letra == TipoDeclaracao::Anual) {
        QStringList codes, texts;
        lists.GetList(QStringLiteral("DCAFINALID"), &codes, &texts);
        // The purpose code is looked up as text. When it is missing, indexOf gives -1 and the
        // column shows an empty text.
        const int i = int(codes.indexOf(QString::number(line.finalidade)));
        return i >= 0 ? texts.value(i) : QString();
    }
    return QStringLiteral("Ped.Est.");
}

QString RemittanceCompetText(const LinhaRemessa& line) {
    if (line.letra() == TipoDeclaracao::Anual) return QString::number(line.compet);
    const QString text = CompetPorExtenso(line.compet);
    // CompetPorExtenso returns empty for a value it cannot read; in that case the raw number is
    // shown instead.
    return text.isEmpty() ? QString::number(line.compet) : text;
}

QString ChaveRemessa(int inscMun, int compet, int seq, const QString& letra) {
    char buffer[64];
    // Each number is zero-padded to its minimum width: 1234, 202403, 1 and "M" give
    // "0000123420240301M". Wider values are not cut, so the fixed slices used in ControlLines and
    // AbrePacote hold only while each value fits its width.
    std::snprintf(buffer, sizeof buffer, "%.8d%.6d%.2d", inscMun, compet, seq);
    return QString::fromLatin1(buffer) + letra;
}

QStringList ControlLines(Database& db, const QString& chave, const LinhaRemessa& line,
                         const QString& versao) {
    QSqlQuery c = db.exec(QStringLiteral("select ctrCNPJCPF, ctrNome, ctrEndRua, ctrEndNum, "
                                         "ctrEndBairro, ctrEndCEP, ctrEndMun, ctrEndUF "
                                         "from CadContrib where ctrInscMun = %1")
                              .arg(line.inscMun));
    // Eight empty texts. If the register row is missing, every register line is still written,
    // with an empty value.
    QStringList v(8);
    if (c.next()) {
        for (int i = 0; i < 8; ++i) {
            v[i] = Stored(c.value(i));
            // A register stored before its texts were checked as they are now
            // is refused here in the register's words, not sent garbled: a
            // line break would even cut the control file's line.
            if (const QString refusal =
                    CharacterRefusal(ColumnCaption(c.record().fieldName(i)), v[i]);
                !refusal.isEmpty())
                throw ErroExport(U(kErroExportacao).arg(refusal));
        }
    }
    const QString letra = line.letra();
    // The key's pieces are sliced from `chave` rather than formatted again, so they always match
    // the package's file names. Reception date and authentication are left empty, and the
    // complement joins district, CEP, city and UF with single spaces, even around empty values.
    QStringList lines{
        QStringLiteral("ctrInscMun=") + chave.mid(0, 8),
        QStringLiteral("rcbTipo=") + letra,
        QStringLiteral("rcbCompet=") + chave.mid(8, 6),
        QStringLiteral("rcbDclSeq=") + chave.mid(14, 2),
        QStringLiteral("rcbCNPJCPF=") + v[0],
        QStringLiteral("rcbNome=") + v[1],
        QStringLiteral("rcbEndRua=") + v[2] + QLatin1Char(' ') + v[3],
        QStringLiteral("rcbEndComplem=") +
            QStringList{v[4], v[5], v[6], v[7]}.join(QLatin1Char(' ')),
        QStringLiteral("rcbDtHrRec="),
        QStringLiteral("rcbAut="),
        QStringLiteral("rcbVersao=") + (versao.isEmpty() ? QLatin1String(kVersaoRemessa) : versao),
    };
    // All three stay empty for estimate requests.
    QString dtVenc, recBruta, valImp;
    if (letra == TipoDeclaracao::Mensal) {
        // The earliest due date alone; a row without one comes last.
        QSqlQuery g = db.exec(
            QStringLiteral("select gpgDtVenc, sum(gpgRecBruta), sum(gpgImpTot) from GuiaPag "
                           "where %1 group by gpgDtVenc "
                           "order by case when gpgDtVenc is null then 1 else 0 end, gpgDtVenc")
                .arg(DeclarationKey{line.inscMun, line.compet, line.seq}.condition()));
        if (g.next()) {
            // Only the first row is read, so the sums cover the earliest due date alone, not every
            // payment slip of the declaration.
            dtVenc = FormatDate(g.value(0).toDate());
            recBruta = PlainNumber(g.value(1).toDouble());
            valImp = PlainNumber(g.value(2).toDouble());
        }
    } else if (letra == TipoDeclaracao::Anual) {
        recBruta = valImp = Zero152();
    }
    // These three lines are appended after the fixed block, so they always close the control file.
    lines << QStringLiteral("rcbDtVenc=") + dtVenc << QStringLiteral("rcbValRecBruta=") + recBruta
          << QStringLiteral("rcbValImp=") + valImp;
    return lines;
}

std::vector<TabelaRemessa> RemittanceTables(const LinhaRemessa& line, bool dadosAlt) {
    const QString letra = line.letra();
    const QString declarant = QStringLiteral("ctrInscMun = %1").arg(line.inscMun);
    std::vector<TabelaRemessa> out;
    // Catalogue order is kept. The first branch that matches picks the filter, so a table flagged
    // both monthly and register gets the monthly filter for a monthly line. A table matching no
    // branch is left out.
    for (const TRegDefTab& t : TableCatalogue()) {
        QString where;
        if (letra == TipoDeclaracao::Mensal && t.monthly)
            where = QStringLiteral("%1 and dcmCompet = %2 and dcmSeq = %3")
                        .arg(declarant)
                        .arg(line.compet)
                        .arg(line.seq);
        else if (letra == TipoDeclaracao::Anual && t.annual)
            where = QStringLiteral("%1 and dcaAnoBase = %2 and dcaSeq = %3")
                        .arg(declarant)
                        .arg(line.compet)
                        .arg(line.seq);
        else if (letra == TipoDeclaracao::Estimativa && t.estimate)
            where = declarant;
        else if (dadosAlt && t.declarantRegister)
            where = declarant;
        else
            continue;
        const QString name = QLatin1String(t.name);
        // The numbers are written straight into the SQL text; the type letter decides which key
        // columns are used.
        out.push_back({name, QStringLiteral("select * from %1 where %2").arg(name, where)});
    }
    return out;
}

PacoteRemessa MontaPacote(Database& db, const ProgramHome& home, const LinhaRemessa& line,
                          const ProgressoRemessa& progress, const VariantePacote& variante) {
    // Runs before the try block: if the folder cannot be cleared, nothing has been written yet and
    // nothing needs cleaning.
    PrepareWorkingFolder(home);
    const QString temp = home.temp();
    try {
        PacoteRemessa p;
        p.letra = line.letra();
        p.chave = ChaveRemessa(line.inscMun, line.compet, line.seq, p.letra);
        p.inscMun = QString::number(line.inscMun);
        p.compet = QString::number(line.compet);
        p.seq = QString::number(line.seq);

        {
            // One consistent view of the declaration for every table and the control file.
            Transaction read(db, Database::Access::Read);
            // Trailing padding is trimmed, so "V " also counts. A missing register row gives an
            // empty value, which reads as unchanged.
            const bool dadosAlt =
                Stored(db.scalar(QStringLiteral("select ctrDadosAlt from CadContrib where "
                                                "ctrInscMun = %1")
                                     .arg(line.inscMun))) == QLatin1String("V");
            const std::vector<TabelaRemessa> tables = RemittanceTables(line, dadosAlt);
            qint64 done = 0;
            for (const TabelaRemessa& t : tables) {
                // Reported before each table, counting from 0: with three tables the calls are
                // (0,3), (1,3) and (2,3). The zip step then reports its own progress.
                if (progress) progress(QString(), done++, qint64(tables.size()));
                const TextTableResult r =
                    ExportTableToText(db, t.name + QStringLiteral(".txt"), temp, t.query);
                // A variant's own text replaces the default message; the exporter's message is
                // kept as the detail either way.
                if (!r)
                    throw ErroExport(variante.erroTabelas.isEmpty()
                                         ? U(kErroExportacao).arg(U(kErroExportTabelas))
                                         : variante.erroTabelas,
                                     r.message);
            }
            // Read inside the same read transaction as the tables, so the sums match the exported
            // rows.
            p.controlLines = ControlLines(db, p.chave, line, variante.versao);
        }
        const QString ctl = temp + QLatin1Char('/') + p.chave + QStringLiteral(".ctl");
        // Written after the tables and before the zip, so the archive, which takes every file in
        // the folder, includes it. The MD5 is taken from the bytes actually written.
        GravaControle(ctl, p.controlLines);
        p.controlMd5 = ResumoMD5(ctl);

        p.path = CompactaPastaTrabalho(home, p.chave, progress, variante.erroCompactacao);
        return p;
    } catch (...) {
        ClearFolder(temp);
        throw;
    }
}

PacoteRemessa AbrePacote(const ProgramHome& home, const QString& arquivo) {
    PrepareWorkingFolder(home);
    const QString temp = home.temp();
    // Empties the working folder on every exit, including the failures thrown below.
    WorkingFolderScope clear{home};
    PacoteRemessa p;
    p.path = QFileInfo(arquivo).absoluteFilePath();
    // The key is the file name up to its first dot: "0000123420240301M.zip" gives
    // "0000123420240301M". `letra` stays empty.
    p.chave = QFileInfo(arquivo).fileName().section(QLatin1Char('.'), 0, 0);
    p.inscMun = p.chave.mid(0, 8);
    p.compet = p.chave.mid(8, 6);
    p.seq = p.chave.mid(14, 2);
    const QString entry = p.chave + QStringLiteral(".ctl");
    // The whole archive is unpacked, each entry read against its checksum,
    // before anything of it goes: a package damaged since it was written is
    // refused here, not sent for the server to take or refuse.
    const QString unpacked = temp + QStringLiteral("/Pacote");
    // Declared after `clear`, so it is destroyed first: the unpack folder is removed, and then the
    // whole working folder is emptied.
    struct UnpackedScope {
        QString folder;
        ~UnpackedScope() { QDir(folder).removeRecursively(); }
    } unpackedScope{unpacked};
    const ArchiveResult r = ExtractArchive(arquivo, unpacked);
    // The archive library's message, for example a damaged entry, becomes the detail.
    if (!r) throw ErroExport(U(kErroVerificaArquivo), r.message);

    // The entry keeps the folders it had in the archive; its exact name first,
    // as a package renamed on a system that ignores case may hold another.
    QString extracted;
    QDirIterator it(unpacked, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (name == entry) {
            extracted = path;
            break;
        }
        // An exact match ends the search at once. A case-insensitive match is only remembered as a
        // fallback, and only the first one found is kept.
        if (extracted.isEmpty() && name.compare(entry, Qt::CaseInsensitive) == 0) extracted = path;
    }
    if (extracted.isEmpty())
        throw ErroExport(U(kErroVerificaArquivo),
                         QStringLiteral("O arquivo %1 não contém %2.")
                             .arg(QDir::toNativeSeparators(arquivo), entry));
    QFile file(extracted);
    if (!file.open(QIODevice::ReadOnly))
        throw ErroExport(U(kErroVerificaArquivo), file.errorString());
    // Decoded with the same code page BytesControle encodes with.
    QStringDecoder decoder("windows-1252");
    QString text = decoder.decode(file.readAll());
    file.close();
    // CR LF pairs are normalised first. After the split, the empty piece that follows the final
    // line end is dropped, so the list matches the lines that were written.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.controlLines = text.split(QLatin1Char('\n'));
    if (!p.controlLines.isEmpty() && p.controlLines.last().isEmpty()) p.controlLines.removeLast();
    // The checksum covers the control file exactly as it is stored in the archive.
    p.controlMd5 = ResumoMD5(extracted);
    return p;
}

QString GravaPacote(const PacoteRemessa& pacote, const QString& pasta) {
    const QString target = QDir(pasta).absoluteFilePath(pacote.chave + QStringLiteral(".zip"));
    // A package chosen from the destination folder is already there.
    const QString source = QFileInfo(pacote.path).canonicalFilePath();
    // The package already sits at the target, so it is returned without being copied.
    if (!source.isEmpty() && source == QFileInfo(target).canonicalFilePath()) return target;

    auto failed = [&](const QString& why) {
        return ErroExport(QStringLiteral("Não foi possível gravar o arquivo %1. Remessa cancelada.")
                              .arg(QDir::toNativeSeparators(target)),
                          why);
    };
    QFile in(pacote.path);
    if (!in.open(QIODevice::ReadOnly)) throw failed(in.errorString());
    // Written beside the target and put in its place only when whole.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw failed(out.errorString());
    while (!in.atEnd()) {
        // Reads in 1 MiB chunks (1048576 bytes), so a large package is never held whole in memory.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk with no error just means the end of the file; an empty chunk with an
        // error means the read failed.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) throw failed(in.errorString());
        if (out.write(chunk) != chunk.size()) throw failed(out.errorString());
    }
    // Until commit the target is untouched; a throw before this point discards the partial copy.
    if (!out.commit()) throw failed(out.errorString());
    return target;
}

ResultadoRemessa ExecutaRemessa(Database& db, const ProgramHome& home, const Settings& settings,
                                Interaction& ui, const PedidoRemessa& pedido) {
    using Origem = PedidoRemessa::Origem;
    using Destino = PedidoRemessa::Destino;
    ResultadoRemessa result;
    // Each check refuses before `iniciada` is set, so the caller gets a result that shows nothing
    // was done.
    if (pedido.origem == Origem::Banco && pedido.selecionadas.empty()) {
        ui.error(U(kNenhumaSelecionada));
        return result;
    }
    const QString pasta = TiraAspas(pedido.pastaDestino);
    if (pedido.destino == Destino::Arquivo && (pasta.isEmpty() || !QFileInfo(pasta).isDir())) {
        ui.error(U(kDiretorioNaoExiste));
        return result;
    }
    const QString arquivo = TiraAspas(pedido.arquivoOrigem);
    // The source must be an existing regular file, not a folder.
    if (pedido.origem == Origem::Arquivo && (arquivo.isEmpty() || !QFileInfo(arquivo).isFile())) {
        ui.error(U(kDiretorioNaoExiste));
        return result;
    }
    RegistroRemessa registro;
    registro.avisoAntes = InicioAviso(home);
    if (pedido.destino == Destino::Internet && ServidorDeTestes(settings.receptionHost))
        ui.inform(U(kServidorDeTestes));
    result.iniciada = true;

    // A file source always gives a single pass, whatever is selected.
    const size_t passes = pedido.origem == Origem::Arquivo ? 1 : pedido.selecionadas.size();
    for (size_t i = 0; i < passes; ++i) {
        PassoRemessa passo;
        if (pedido.origem == Origem::Banco) {
            const LinhaRemessa& l = pedido.selecionadas[i];
            // The key is set before the stop check, so passes that are skipped still report their
            // key.
            passo.chave = ChaveRemessa(l.inscMun, l.compet, l.seq, l.letra());
        } else {
            passo.chave = QFileInfo(arquivo).fileName().section(QLatin1Char('.'), 0, 0);
        }
        // After a stop, each remaining declaration is still recorded as not attempted, so `passos`
        // keeps one entry per pass.
        if (result.parada) {
            passo.tentada = false;
            result.passos.push_back(passo);
            continue;
        }
        QString failure;
        // Cleared after the catch block, so the busy state also ends when a pass fails.
        ui.busy(true);
        try {
            // Declared before the package, so it is destroyed after it: the archive inside the
            // working folder stays available until it has been copied or sent.
            WorkingFolderScope clear{home};
            const PacoteRemessa p =
                pedido.origem == Origem::Arquivo
                    ? AbrePacote(home, arquivo)
                    : MontaPacote(db, home, pedido.selecionadas[i],
                                  [&](const QString& label, qint64 done, qint64 total) {
                                      // Converts progress to a percentage: 2 of 8 gives 25; a
                                      // total of 0 gives 0 instead of dividing by zero.
                                      ui.progress(label, total > 0 ? int(done * 100 / total) : 0,
                                                  100);
                                  });
            if (pedido.destino == Destino::Arquivo) {
                passo.texto = GravaPacote(p, pasta);
                passo.entregue = true;
                result.gravados << passo.texto;
            } else {
                DialogoRecepcao dialogo(db, home, settings, ui, registro);
                // The dialogue receives the shared `registro`, whose error, version and notice
                // fields are read after the loop. The flag tells it whether the package came from
                // a file.
                switch (dialogo.envia(p, pedido.origem == Origem::Arquivo, &passo.texto)) {
                    case DesfechoEnvio::Entregue:
                        passo.entregue = true;
                        break;
                    case DesfechoEnvio::Recusada:
                        break;
                    // Only this outcome stops later passes; a refusal lets the loop continue with
                    // the next declaration.
                    case DesfechoEnvio::Parada:
                        result.parada = true;
                        break;
                }
            }
        } catch (const std::exception& e) {
            failure = TextoFalhaPasso(e);
            // Only an ErroExport carries a detail into `causa`.
            if (const auto* x = dynamic_cast<const ErroExport*>(&e)) result.causa = x->detail();
        }
        ui.busy(false);
        // A failure marks the run as failed, stops it and replaces the pass's text with the
        // failure message.
        if (!failure.isEmpty()) {
            registro.erro = true;
            result.parada = true;
            passo.texto = failure;
            ui.error(failure);
        }
        result.passos.push_back(passo);
    }
    result.erro = registro.erro;
    result.versao = registro.versao;
    // A notice is reported only when the run was not stopped.
    result.aviso = registro.aviso && !result.parada;
    // The bar stands full while the closing message is read.
    ui.progress(QString(), 100, 100);
    bool informacao = true;
    // MensagemFinal decides through `informacao` whether the closing text is shown as information
    // or as an error; an empty text shows nothing.
    const QString closing = MensagemFinal(registro, &informacao);
    if (!closing.isEmpty()) {
        if (informacao)
            ui.inform(closing);
        else
            ui.error(closing);
    }
    return result;
}

}  // namespace vardo
