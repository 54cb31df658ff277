/*
 * Moves a sent monthly declaration between installations as a pair of archives: the declaration
 * package named by its key, and the receipt package KEY_rec.zip beside it. Export builds the
 * declaration package with MontaPacote and copies it into the chosen folder, then exports the
 * Recibo rows to text, zips them and copies that archive too. Import checks that the two names
 * pair up, that the competence's situation allows it and whether a copy already exists. It unpacks
 * both archives into the working folder, then in one transaction replaces the declaration's
 * monthly rows, loads each table after checking every row's key, and stores the receipt. Both
 * directions report only through Interaction, and a scope guard empties the working folder on the
 * way out.
 */
#include "DeclaracaoEnviada.h"

#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Rejection.h"
#include "db/Database.h"
#include "db/TableCatalogue.h"
#include "db/TextTable.h"
#include "rules/Competencia.h"
#include "rules/ReciboRules.h"
#include "transmit/RemessaDeclaracao.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vardo {

// The program's messages are written in UTF-8 and turned into QString by U where they are shown.
// kErroImportarArquivo takes the file's path in %1.
const char* const kInformeInscricao = "Informe a inscrição desejada";
const char* const kNenhumaEnviada = "Nenhuma declaração enviada para a inscrição pesquisada";
const char* const kNenhumaDeclaracaoSelecionada = "Nenhuma declaração selecionada.";
const char* const kSelecioneApenasUma = "Selecione apenas uma declaração.";
const char* const kInformeDiretorio = "Informe o diretório de destino.";
const char* const kDiretorioDestinoNaoExiste = "Diretório de destino não existe.";
const char* const kReciboJaExiste = "O arquivo informado já existe, deseja substituí-lo ?";
const char* const kErroExportRecibo = "Não foi possível exportar o recibo de entrega.";
const char* const kExportacaoRealizada = "Exportação realizada com sucesso";
const char* const kSelecioneArquivo = "Selecione um arquivo com a Declaração enviada.";
const char* const kReciboIncorreto = "Arquivo de Recibo de Entrega não está correto.";
const char* const kArquivoInvalido = "Selecione um Arquivo de Declaração Valido.";
const char* const kReciboAusente =
    "O recibo de entega correspondente a esta declaração deve estar no mesmo diretório para que "
    "ela possa ser importada.";
const char* const kSituacaoNaoPermite = "A situação da ultima declaração nao permite importar!";
const char* const kDeclaracaoJaExiste =
    "Declaração já existe no banco de dados!\r\nDeseja substituir a declaração existente?";
const char* const kErroExpandirDeclaracao =
    "Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Importação cancelada.";
const char* const kErroApagar = "Erro ao apagar dados da competência.";
const char* const kErroImportarArquivo =
    "Não foi possível importar o arquivo %1. Importação cancelada.";
const char* const kErroImportarRecibo = "Não foi possível importar o recibo.";
const char* const kImportacaoConcluida = "Importação concluída com sucesso.";

namespace {

const char* const kErroExportTabelasEnviada = "Não foi possível exportar as tabelas do sistema";
const char* const kErroCompactacaoEnviada =
    "Atenção! Ocorreu um erro na compactação dos arquivos. A exportação foi cancelada.";
// Joins a message to its detail in every text shown through ui.
const QString kCrLf = QStringLiteral("\r\n");

QString U(const char* text) {
    return QString::fromUtf8(text);
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Empties the working folder when it leaves scope, so an early return or an exception out of
// export or import leaves nothing there.
struct PastaTrabalhoScope {
    const ProgramHome& home;
    ~PastaTrabalhoScope() { EmptyTempFolder(home); }
};

// Pairs ui.busy(true) with ui.busy(false) on every way out of the scope.
struct BusyScope {
    Interaction& ui;
    explicit BusyScope(Interaction& i) : ui(i) { ui.busy(true); }
    ~BusyScope() { ui.busy(false); }
};

// An archive of the working folder copied into the chosen folder as `nome`.
QString GravaNaPasta(const QString& archive, const QString& nome, const QString& pasta) {
    PacoteRemessa p;
    p.chave = nome;
    p.path = archive;
    try {
        // A failed copy is thrown again with the compaction message, and its detail is kept.
        return GravaPacote(p, pasta);
    } catch (const ErroExport& e) {
        throw ErroExport(U(kErroCompactacaoEnviada), e.detail());
    }
}

// The name a declaration file must have: registration, competence and
// sequence digits and the monthly letter.
bool ChaveMensalValida(const QString& chave) {
    // The key is 16 digits then M. For example, "1234567820240301M" is registration 12345678,
    // competence 202403 and sequence 01, the same positions ImportaDeclaracaoEnviada reads into
    // its DeclarationKey.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{16}M$"));
    if (!shape.match(chave).hasMatch()) return false;
    // The competence's last two digits are the month, so "1234567820241301M" is refused.
    const int mes = chave.mid(12, 2).toInt();
    return mes >= 1 && mes <= 12;
}

// The receipt package beside the declaration file: KEY_rec.zip or KEY_Rec.zip,
// as an export or a sending from a file wrote it, in any letter case.
QString ReciboAoLado(const QFileInfo& arquivo, const QString& chave) {
    // The two usual spellings are tried directly first, so the folder is listed only for other
    // letter cases. An empty result means no receipt was found.
    const QDir dir = arquivo.absoluteDir();
    for (const QString& nome :
         {chave + QStringLiteral("_rec.zip"), chave + QStringLiteral("_Rec.zip")})
        if (QFileInfo(dir.filePath(nome)).isFile()) return dir.filePath(nome);
    const QString procurado = chave + QStringLiteral("_rec.zip");
    for (const QString& nome : dir.entryList(QDir::Files))
        if (nome.compare(procurado, Qt::CaseInsensitive) == 0) return dir.filePath(nome);
    return {};
}

// A refusal of the import once it has begun: told as an error, and the
// transaction is rolled back on the way out.
struct Recusa {
    // Carries the full text that is shown to the user. The import's catch turns it into ui.error.
    QString text;
};

// The tables a declaration package may fill: the declaration's own and the
// declarant's register. `registro` tells which of the two.
const TRegDefTab* TabelaDoPacote(const QString& nome, bool* registro) {
    // The first catalogue table of that name, compared without letter case, decides. A table that
    // is neither monthly nor the declarant's register gives nullptr, and *registro is then left
    // unset.
    for (const TRegDefTab& t : TableCatalogue()) {
        if (nome.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0) continue;
        if (!t.monthly && !t.declarantRegister) return nullptr;
        *registro = !t.monthly;
        return &t;
    }
    return nullptr;
}

// Stores the receipt that was unpacked into `pasta`, checking each row against `key`. It runs
// inside the import's transaction, so when it throws Recusa its deletion of an older receipt goes
// back out with everything else.
void ImportaRecibo(Database& db, const QString& pasta, const QString& arquivo,
                   const DeclarationKey& key) {
    const auto recusa = [&](const QString& why) {
        return Recusa{U(kErroImportarRecibo) + kCrLf + Native(arquivo) + QStringLiteral(": ") +
                      why};
    };
    // The schema is looked for without letter case, and the last matching name wins. Without it
    // the receipt is refused before anything is deleted.
    QString sch;
    for (const QString& nome : QDir(pasta).entryList(QDir::Files))
        if (nome.compare(QStringLiteral("Recibo.sch"), Qt::CaseInsensitive) == 0)
            sch = QDir(pasta).filePath(nome);
    if (sch.isEmpty()) throw recusa(QStringLiteral("o arquivo não contém a tabela Recibo."));
    // The CharSet entry is written into the schema before the read, so Recibo.txt is read with
    // that character set whatever the archive carried.
    if (const TextTableResult e =
            SetTextTableSchemaEntry(sch, QStringLiteral("Recibo"), QStringLiteral("CharSet"),
                                    QStringLiteral("\"ANSII850\""));
        !e)
        throw recusa(e.message);

    // ConfereRecibo checks each row against this declaration's registration, monthly type,
    // competence and sequence. A Rejection out of it refuses the whole receipt.
    const ChaveRecibo esperada{key.inscMun, QString(TipoDeclaracao::Mensal), key.compet, key.seq};
    // The receipt arrives whole with the declaration: an older one of the
    // same declaration is replaced.
    db.exec(QStringLiteral("delete from Recibo where ctrInscMun = %1 and rcbTipo = ? and "
                           "rcbCompet = %2 and rcbDclSeq = %3")
                .arg(key.inscMun)
                .arg(key.compet)
                .arg(key.seq),
            {QString(TipoDeclaracao::Mensal)});
    // The due date is not carried: it is the voucher's, read from GuiaPag.
    QSqlQuery insert = db.prepare(
        QStringLiteral("insert into Recibo (ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, "
                       "rcbValRecBruta, rcbValImp, rcbAut, rcbNome, rcbEndRua, rcbEndComplem, "
                       "rcbDtHrRec) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    TextTableResult read;
    try {
        read = ReadTextTable(
            QDir(pasta).filePath(QStringLiteral("Recibo.txt")), QStringLiteral("Recibo"),
            [&](const TextRecord& row) {
                ConfereRecibo(row, esperada);
                // A zero, negative or unreadable tax amount is stored as 0.0: "-12.5" or "abc"
                // both give 0.
                const double valImp = row.value(QStringLiteral("rcbValImp")).toDouble();
                Database::run(
                    insert,
                    {row.value(QStringLiteral("ctrInscMun")), row.value(QStringLiteral("rcbTipo")),
                     row.value(QStringLiteral("rcbCompet")), row.value(QStringLiteral("rcbDclSeq")),
                     row.value(QStringLiteral("rcbValRecBruta")), valImp > 0 ? valImp : 0.0,
                     row.value(QStringLiteral("rcbAut")), row.value(QStringLiteral("rcbNome")),
                     row.value(QStringLiteral("rcbEndRua")),
                     row.value(QStringLiteral("rcbEndComplem")),
                     row.value(QStringLiteral("rcbDtHrRec"))});
                // Returning true keeps the reader going on to the next row.
                return true;
            });
    } catch (const Rejection& e) {
        throw recusa(e.message());
    } catch (const DbError& e) {
        throw recusa(e.engineText());
    }
    // A failure of the reader itself is refused with its message. An archive with no rows is
    // refused too, so the declaration never goes in without its receipt.
    if (!read) throw recusa(read.message);
    if (read.rows == 0) throw recusa(QStringLiteral("o recibo não traz nenhuma declaração."));
}

}  // namespace

// Writes the one chosen declaration and then its receipt into `pasta`, and returns the paths
// written. The list is empty after any refusal or failure. It holds only the declaration's path
// when the user keeps an existing receipt archive.
QStringList ExportaDeclaracaoEnviada(Database& db, const ProgramHome& home, Interaction& ui,
                                     const std::vector<ReciboEnviado>& marcados,
                                     const QString& pasta) {
    // The progress budget is twelve steps per selection plus ten, for example 22 for the single
    // selection allowed. avanca never passes it.
    const int total = int(marcados.size()) * 12 + 10;
    // The bar is reset before the checks, so a refusal leaves it at zero.
    ui.progress(QString(), 0, total);
    if (marcados.empty()) {
        ui.error(U(kNenhumaDeclaracaoSelecionada));
        return {};
    }
    if (marcados.size() > 1) {
        ui.error(U(kSelecioneApenasUma));
        return {};
    }
    const QString destino = TiraAspas(pasta);
    if (destino.isEmpty()) {
        ui.error(U(kInformeDiretorio));
        return {};
    }
    if (!QFileInfo(destino).isDir()) {
        ui.error(U(kDiretorioDestinoNaoExiste));
        return {};
    }

    const ReciboEnviado& escolhido = marcados.front();
    const ChaveRecibo& r = escolhido.chave;
    // Built from the receipt's numbers and the upper-cased first letter of its type, this key
    // names both copies: chave and chave + "_rec".
    const QString chave =
        ChaveRemessa(int(r.inscMun), int(r.compet), int(r.seq), r.tipo.left(1).toUpper());
    QStringList gravados;
    BusyScope busy(ui);
    // Declared after busy, so the working folder is emptied before the busy state is cleared.
    PastaTrabalhoScope clear{home};
    int passo = 0;
    const auto avanca = [&](const QString& label) {
        ui.progress(label, std::min(++passo, total), total);
    };
    try {
        LinhaRemessa line;
        line.tipo = r.tipo;
        line.nome = escolhido.nome;
        line.inscMun = int(r.inscMun);
        line.compet = int(r.compet);
        line.seq = int(r.seq);
        VariantePacote variante;
        const QVariant versao = db.scalar(QStringLiteral("select cfgVersao from Config"));
        // A NULL cfgVersao leaves variante.versao as it was built.
        if (!versao.isNull()) variante.versao = QString::number(versao.toDouble());
        variante.erroTabelas = U(kErroExportTabelasEnviada);
        variante.erroCompactacao = U(kErroCompactacaoEnviada);
        const PacoteRemessa p = MontaPacote(
            db, home, line, [&](const QString& label, qint64, qint64) { avanca(label); }, variante);
        gravados << GravaNaPasta(p.path, chave, destino);
        // Emptied here as well, so nothing of the declaration package is still in the working
        // folder when the receipt is exported and zipped there.
        EmptyTempFolder(home);

        const QString nomeRecibo = chave + QStringLiteral("_rec");
        // Declining the replacement ends here with only the declaration's path returned. No
        // success message is shown and the bar is not reset.
        if (QFileInfo::exists(QDir(destino).filePath(nomeRecibo + QStringLiteral(".zip"))) &&
            !ui.confirm(U(kReciboJaExiste), Interaction::Buttons::OkCancel))
            return gravados;
        PrepareWorkingFolder(home, QStringLiteral("Exportação"));
        avanca(QString());
        const TextTableResult exported = ExportTableToText(
            db, QStringLiteral("Recibo.txt"), home.temp(),
            QStringLiteral("select * from Recibo where ctrInscMun = %1 and rcbTipo = ? and "
                           "rcbCompet = %2 and rcbDclSeq = %3")
                .arg(r.inscMun)
                .arg(r.compet)
                .arg(r.seq),
            {r.tipo});
        if (!exported) throw ErroExport(U(kErroExportRecibo), exported.message);
        // Zero rows means the receipt is no longer stored. That is refused rather than written as
        // an empty archive.
        if (exported.rows == 0)
            throw ErroExport(U(kErroExportRecibo),
                             QStringLiteral("o recibo não está mais no banco de dados"));
        const QString zip = CompactaPastaTrabalho(
            home, nomeRecibo, [&](const QString& label, qint64, qint64) { avanca(label); },
            U(kErroCompactacaoEnviada));
        gravados << GravaNaPasta(zip, nomeRecibo, destino);
    } catch (const ErroExport& e) {
        // Any failure returns an empty list, even when the declaration archive was already copied
        // into the folder.
        ui.error(e.detail().isEmpty() ? e.message() : e.message() + kCrLf + e.detail());
        ui.progress(QString(), 0, total);
        return {};
    } catch (const DbError& e) {
        ui.error(U(kErroExportTabelasEnviada) + kCrLf + e.engineText());
        ui.progress(QString(), 0, total);
        return {};
    }
    ui.inform(U(kExportacaoRealizada));
    ui.progress(QString(), 0, total);
    return gravados;
}

// Imports a declaration package together with its receipt package from the same folder. It returns
// the declaration's key when both went in, and nullopt after a warning, an error or the user's
// refusal.
std::optional<DeclarationKey> ImportaDeclaracaoEnviada(Database& db, const ProgramHome& home,
                                                       Interaction& ui, const QString& arquivo,
                                                       const std::function<void()>& antesDeGravar) {
    const QString path = TiraAspas(arquivo);
    if (path.isEmpty()) {
        ui.warn(U(kSelecioneArquivo));
        return std::nullopt;
    }
    const QFileInfo info(path);
    const QString nome = info.fileName();
    // For example, "1234567820240301M.zip" becomes "1234567820240301M_rec.zip", then
    // "1234567820240301M_rec" once cut at its first dot. A name without ".zip" keeps its own stem,
    // and when that stem has no "_" it is refused as a wrong receipt.
    QString nomeRecibo = nome;
    if (const qsizetype at = nomeRecibo.indexOf(QLatin1String(".zip"), 0, Qt::CaseInsensitive);
        at >= 0)
        nomeRecibo.replace(at, 4, QStringLiteral("_rec.zip"));
    nomeRecibo = nomeRecibo.section(QLatin1Char('.'), 0, 0);
    if (!nomeRecibo.contains(QLatin1Char('_'))) {
        ui.warn(U(kReciboIncorreto));
        return std::nullopt;
    }
    // The key is the name cut at its first dot. For "x_y.zip" the receipt stem is "x_y_rec", whose
    // part before the first "_" is "x", not "x_y", so the pair is refused.
    const QString chave = nome.section(QLatin1Char('.'), 0, 0);
    // Beyond the pairing of the two names, the key itself must be one: its
    // digits are what every row of the package is checked against.
    if (nomeRecibo.section(QLatin1Char('_'), 0, 0) != chave || !ChaveMensalValida(chave)) {
        ui.error(U(kArquivoInvalido));
        return std::nullopt;
    }
    // The receipt's path is found beside the declaration in any letter case; it is not rebuilt
    // from nomeRecibo.
    const QString recibo = ReciboAoLado(info, chave);
    if (recibo.isEmpty()) {
        ui.warn(U(kReciboAusente));
        return std::nullopt;
    }
    // The same positions that ChaveMensalValida checked: 8 digits of registration, 6 of competence
    // and 2 of sequence.
    const DeclarationKey key{chave.mid(0, 8).toInt(), chave.mid(8, 6).toInt(),
                             chave.mid(14, 2).toInt()};

    bool existe = false;
    try {
        // A rectifying declaration comes only over a competence whose
        // bookkeepings are all sent or superseded.
        if (IsRectifying(key.seq) &&
            db.count(QStringLiteral("select count(*) from Escrit where ctrInscMun = %1 and "
                                    "dcmCompet = %2 and (escSituacao is null or escSituacao not "
                                    "in (?, ?))")
                         .arg(key.inscMun)
                         .arg(key.compet),
                     {QString(Situacao::Retificada), QString(Situacao::Enviada)}) > 0) {
            ui.warn(U(kSituacaoNaoPermite));
            return std::nullopt;
        }
        // Counted with the key's own condition, the same one the deletion of the monthly tables
        // uses below.
        existe =
            db.count(
                QStringLiteral("select count(*) from DclMensal where %1").arg(key.condition())) > 0;
    } catch (const DbError& e) {
        ui.error(U(kErroImportarArquivo).arg(Native(path)) + kCrLf + e.engineText());
        return std::nullopt;
    }
    // Declining the replacement returns before anything is unpacked or written.
    if (existe && !ui.confirm(U(kDeclaracaoJaExiste), Interaction::Buttons::YesNo))
        return std::nullopt;

    // Called only once every check has passed and the user has agreed, before the working folder
    // is touched. It runs even when the import then fails.
    if (antesDeGravar) antesDeGravar();
    BusyScope busy(ui);
    PastaTrabalhoScope clear{home};
    try {
        try {
            // A working folder that cannot be prepared refuses the import before any archive is
            // opened.
            PrepareWorkingFolder(home, QStringLiteral("Importação"));
        } catch (const ErroExport& e) {
            throw Recusa{e.message()};
        }
        const QString temp = home.temp();
        // Both archives are unpacked and checked whole before anything is written.
        if (const ArchiveResult r = ExtractArchive(path, temp); !r)
            throw Recusa{U(kErroExpandirDeclaracao) + kCrLf + Native(path) + QStringLiteral(": ") +
                         r.message};
        // The receipt goes into its own subfolder of the working folder, so its Recibo.txt is not
        // among the *.txt tables listed from the top of that folder below.
        QTemporaryDir pastaRecibo(temp + QStringLiteral("/reciboXXXXXX"));
        if (!pastaRecibo.isValid())
            throw Recusa{U(kErroExpandirDeclaracao) + kCrLf + Native(recibo) +
                         QStringLiteral(": ") + pastaRecibo.errorString()};
        if (const ArchiveResult r = ExtractArchive(recibo, pastaRecibo.path()); !r)
            throw Recusa{U(kErroExpandirDeclaracao) + kCrLf + Native(recibo) +
                         QStringLiteral(": ") + r.message};

        // Sorted by name, so the tables load in the same order each time. Only files at the top of
        // the folder are listed.
        const QStringList tabelas =
            QDir(temp).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
        const auto recusaArquivo = [&](const QString& why) {
            return Recusa{U(kErroImportarArquivo).arg(Native(path)) + kCrLf + why};
        };

        // The local copy goes and the new one comes in one unit of work: any
        // failure below brings the old rows back.
        Transaction t(db);
        // Without an existing declaration nothing is deleted, and the register tables are never
        // deleted here.
        if (existe) {
            try {
                for (const TRegDefTab& tab : TableCatalogue())
                    if (tab.monthly)
                        db.exec(QStringLiteral("delete from %1 where %2")
                                    .arg(QLatin1String(tab.name), key.condition()));
            } catch (const DbError& e) {
                throw Recusa{U(kErroApagar) + kCrLf + e.engineText()};
            }
        }
        int done = 0;
        for (const QString& file : tabelas) {
            // Progress runs from 0 to one less than the number of tables. It is reset to 0 of 100
            // on every way out.
            ui.progress(QString(), done++, int(tabelas.size()));
            bool registro = false;
            // The table is named by the file's stem up to its first dot, so "DclMensal.txt" gives
            // "DclMensal".
            const TRegDefTab* tab = TabelaDoPacote(file.section(QLatin1Char('.'), 0, 0), &registro);
            if (!tab)
                throw recusaArquivo(
                    QStringLiteral("A tabela %1 não faz parte de uma declaração mensal.")
                        .arg(file));
            const QString table = QLatin1String(tab->name);
            // Every row must be of the declaration the file's name gives;
            // a register row, of its declarant.
            QString alheio;
            const auto filter = [&](const TextRecord& row) {
                // After the first foreign row every later row is rejected too, and only that first
                // row is described.
                if (!alheio.isEmpty()) return false;
                const QVariant insc = row.value(QStringLiteral("ctrInscMun"));
                bool ok = !insc.isNull() && insc.toInt() == key.inscMun;
                // Rows of monthly tables must match the registration, competence and sequence,
                // none of them null. Rows of register tables need only match the registration.
                if (!registro) {
                    const QVariant compet = row.value(QStringLiteral("dcmCompet"));
                    const QVariant seq = row.value(QStringLiteral("dcmSeq"));
                    ok = ok && !compet.isNull() && compet.toInt() == key.compet && !seq.isNull() &&
                         seq.toInt() == key.seq;
                    if (!ok)
                        alheio =
                            QStringLiteral(
                                "Tabela %1: uma linha é de outra declaração "
                                "(inscrição %2, competência %3, sequência %4).")
                                .arg(table, insc.toString(), compet.toString(), seq.toString());
                } else if (!ok) {
                    alheio = QStringLiteral(
                                 "Tabela %1: uma linha é de outro declarante "
                                 "(inscrição %2).")
                                 .arg(table, insc.toString());
                }
                return ok;
            };
            // The declarant's register is brought up to the one the
            // declaration was sent with; the declaration's rows were just
            // deleted, so any row already there is an error.
            const ImportMode mode =
                registro || !existe ? ImportMode::AppendOrUpdate : ImportMode::Append;
            // A declaration that did not exist takes AppendOrUpdate as well. Nothing was deleted
            // in that case, so monthly rows already stored under its key are overwritten rather
            // than refused.
            const TextTableResult r = ImportTextTable(db, QDir(temp).filePath(file), table,
                                                      IsBufferedTextTable(table), filter, mode);
            if (!r) throw recusaArquivo(r.message);
            // The filter only rejects rows. The foreign row is reported once the reader has
            // returned.
            if (!alheio.isEmpty()) throw recusaArquivo(alheio);
        }
        // A package whose files held no DclMensal row for this key is refused, even when other
        // tables loaded.
        if (db.count(
                QStringLiteral("select count(*) from DclMensal where %1").arg(key.condition())) ==
            0)
            throw recusaArquivo(QStringLiteral("O arquivo não traz a declaração."));
        // The declarant may already be registered here or may arrive in the package's register
        // table; either one satisfies this count.
        if (db.count(QStringLiteral("select count(*) from CadContrib where ctrInscMun = %1")
                         .arg(key.inscMun)) == 0)
            throw recusaArquivo(
                QStringLiteral("O declarante %1 não está cadastrado e o arquivo não traz o seu "
                               "cadastro.")
                    .arg(key.inscMun));
        // The receipt is stored last, in the same transaction, so a bad receipt also undoes the
        // tables just loaded.
        ImportaRecibo(db, pastaRecibo.path(), recibo, key);
        t.commit();
    } catch (const Recusa& r) {
        ui.error(r.text);
        ui.progress(QString(), 0, 100);
        return std::nullopt;
    } catch (const DbError& e) {
        ui.error(U(kErroImportarArquivo).arg(Native(path)) + kCrLf + e.engineText());
        ui.progress(QString(), 0, 100);
        return std::nullopt;
    }
    // On success the bar is reset before the message, and the returned key tells the caller which
    // declaration came in.
    ui.progress(QString(), 0, 100);
    ui.inform(U(kImportacaoConcluida));
    return key;
}

}  // namespace vardo
