#include "AtualizaTabelas.h"

#include "Clock.h"
#include "FolderOps.h"
#include "Interaction.h"
#include "ProgramHome.h"
#include "Session.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "db/TableDef.h"
#include "db/TextTable.h"
#include "rules/ValoresReferencia.h"
#include "transmit/ClienteFtp.h"
#include "transmit/CopiaSeguranca.h"
#include "transmit/DialogoRecepcao.h"
#include "transmit/RemessaDeclaracao.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <stdexcept>

namespace vardo {

const char* const kArquivoAtualizacao = "AtualizacaoVARDO.zip";
const char* const kErroAcessoTabelas =
    "Não foi possível acessar as tabelas para atualização. Aguarde alguns minutos e tente "
    "novamente. Se o erro se repetir, entre em contato com o setor de informações da Prefeitura "
    "para solicitar os arquivos de atualização em disquete ou CD.";
const char* const kErroCopiaArquivo =
    "Não foi possível copiar o arquivo indicado para o diretório de atualização. Procedimento "
    "cancelado.";
const char* const kErroExpandir =
    "Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Atualização cancelada.";
// The loading is one transaction: when it fails nothing of it stays, and
// the user is told so rather than sent to restore the copy.
const char* const kErroAtualizacao =
    "Atenção! Ocorreu um erro durante a atualização de tabelas, e a atualização foi cancelada. "
    "Nenhuma tabela foi alterada: o banco de dados continua como estava antes da atualização.";
const char* const kTabelasAtualizadas = "Tabelas atualizadas sem erros.";
const char* const kTabelasRecusadas =
    "O arquivo de atualização %1 traz tabelas que a atualização não altera: %2. Só são "
    "atualizadas as tabelas %3 e o aviso (Mensagem.txt). Atualização cancelada: nenhuma tabela "
    "foi alterada.";
const char* const kNadaAtualizado =
    "Nenhuma tabela foi atualizada: %1 não traz nenhuma das tabelas %2 nem o aviso "
    "(Mensagem.txt).";

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The files the authority may publish beside the archive, in the order they
// are fetched.
const char* const kAvulsos[] = {"selic.sch", "selic.txt", "ufm.sch", "ufm.txt", "mensagem.txt"};

// What the update may load, by the name of a ".txt" file of the working
// folder up to its first dot, without regard to case: the authority's
// reference tables and its notice. The user's own tables (declarations,
// documents, receipts) never come from an update archive.
enum class Carga { Selic, Config, Ufm, Tabela, Aliquota, Aviso };
struct TabelaAtualizavel {
    const char* nome;  // as the program names it
    Carga carga;
};
const TabelaAtualizavel kAtualizaveis[] = {
    {"SELIC", Carga::Selic},   {"UFM", Carga::Ufm},           {"CONFIG", Carga::Config},
    {"LstSel", Carga::Tabela}, {"aliquota", Carga::Aliquota}, {"Mensagem", Carga::Aviso}};

const TabelaAtualizavel* Atualizavel(const QString& nome) {
    for (const TabelaAtualizavel& t : kAtualizaveis)
        if (nome.compare(QLatin1String(t.nome), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// "SELIC, UFM, CONFIG, LstSel e aliquota": the tables, without the notice.
QString NomesAtualizaveis() {
    QStringList nomes;
    for (const TabelaAtualizavel& t : kAtualizaveis)
        if (t.carga != Carga::Aviso) nomes << QLatin1String(t.nome);
    const QString last = nomes.takeLast();
    return nomes.join(QStringLiteral(", ")) + QStringLiteral(" e ") + last;
}

// The table a file of the working folder holds: its name up to the first dot.
QString NomeTabela(const QFileInfo& f) {
    return f.fileName().section(QLatin1Char('.'), 0, 0);
}

// The ".txt" files of the working folder, in the order they are loaded.
QFileInfoList ArquivosTxt(const QString& work) {
    QFileInfoList files = QDir(work).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QFileInfo& f) {
                                   return f.suffix().compare(QLatin1String("txt"),
                                                             Qt::CaseInsensitive) != 0;
                               }),
                files.end());
    return files;
}

// A run stopped before anything was loaded, with the message to show.
struct ErroAtu {
    QString message;
};

// Loading failed; `detail` names the table and the line.
struct CargaFalhou {
    QString detail;
};

// The file of the folder with this name, without regard to case; empty when none.
QString Encontra(const QString& folder, const QString& name) {
    for (const QString& e : QDir(folder).entryList(QDir::Files))
        if (e.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(e);
    return {};
}

bool MesmaPasta(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(cb, Qt::CaseInsensitive) == 0;
}

bool EhAvulso(const QString& name) {
    for (const char* a : kAvulsos)
        if (name.compare(QLatin1String(a), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Every file of the folder but `keep` goes.
void EsvaziaMenos(const QString& folder, const QString& keep) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (keep.isEmpty() || f.fileName() != keep) QFile::remove(f.absoluteFilePath());
}

// Fetches the published files from the authority's server into ArqAtu/.
void BaixaDoServidor(const Settings& settings, const QString& arqAtu, Interaction& bar) {
    ContaFtp conta;
    conta.host = settings.updateHost;
    conta.port = settings.updatePort;
    conta.user = settings.updateUser;
    conta.secret = settings.updateSecret;
    conta.waitMs = settings.updateWaitMs;
    ClienteFtp ftp(conta);
    auto falha = [&] {
        throw ErroAtu{U(kErroAcessoTabelas) + QStringLiteral("\r\n\nErro: ") + ftp.erro()};
    };
    bar.progress(QStringLiteral("Conectando ao servidor"), 0, 0);
    if (!ftp.conecta() || !ftp.conectado()) falha();
    QStringList names;
    if (!ftp.lista(QStringLiteral("*.*"), &names)) falha();
    QStringList wanted{QLatin1String(kArquivoAtualizacao)};
    for (const char* a : kAvulsos) wanted << QLatin1String(a);
    int done = 0;
    for (const QString& w : wanted) {
        const auto it = std::find_if(names.begin(), names.end(), [&](const QString& n) {
            return n.compare(w, Qt::CaseInsensitive) == 0;
        });
        if (it == names.end()) continue;
        bar.progress(QStringLiteral("Copiando arquivo %1").arg(*it), ++done, int(wanted.size()));
        if (!ftp.baixa(*it, QDir(arqAtu).filePath(*it))) falha();
    }
    ftp.desconecta();
}

// The rate of a selic.txt line: the integer part, a decimal comma and four
// decimals. Nothing when either part is no number.
std::optional<double> Taxa(const QString& inteira, const QString& decimais) {
    const QString i = inteira.trimmed();
    const QString d = decimais.trimmed();
    if (i.isEmpty() || d.size() != 4) return std::nullopt;
    for (QChar c : i + d)
        if (!c.isDigit()) return std::nullopt;
    // Read as the decimal text it is: the nearest double to the rate, as a
    // rate typed or stored elsewhere would be, not a sum of two roundings.
    return (i + QLatin1Char('.') + d).toDouble();
}

qint64 CarregaSelic(Database& db, const QString& file) {
    const QString name = QFileInfo(file).fileName();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw CargaFalhou{QStringLiteral("Tabela SELIC: o arquivo %1 não pode ser lido: %2.")
                              .arg(name, f.errorString())};
    // Later lines of a month replace earlier ones.
    QMap<QPair<int, int>, QPair<double, double>> rows;
    int lineNo = 0;
    while (!f.atEnd()) {
        QByteArray bytes = f.readLine();
        ++lineNo;
        while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
        const QString line = QString::fromLatin1(bytes);
        const auto malformed = [&](const QString& why) {
            return CargaFalhou{QStringLiteral("Tabela SELIC, linha %1 do arquivo %2: %3.")
                                   .arg(lineNo)
                                   .arg(name, why)};
        };
        const int ano = line.mid(0, 4).trimmed().toInt();
        const int mes = line.mid(4, 2).trimmed().toInt();
        if (ano == 0 || mes == 0) continue;
        if (QString wrong = ConfereAno(ano); !wrong.isEmpty()) throw malformed(wrong);
        if (QString wrong = ConfereMes(mes); !wrong.isEmpty()) throw malformed(wrong);
        const auto valMes = Taxa(line.mid(6, 5), line.mid(11, 4));
        const auto valAcum = Taxa(line.mid(15, 5), line.mid(20, 4));
        if (!valMes || !valAcum)
            throw malformed(QStringLiteral("\"%1\" não tem as taxas do mês e acumulada nas "
                                           "posições 7 a 24")
                                .arg(line));
        if (*valMes == 0 || *valAcum == 0) continue;
        // The accumulated rate sums the months since the table's start and
        // passes 100 over the years: only the month's rate is a percentage
        // that has a ceiling.
        if (QString wrong = ConfereTaxa(QStringLiteral("a taxa do mês %1"), *valMes);
            !wrong.isEmpty())
            throw malformed(wrong);
        rows[{ano, mes}] = {*valMes, *valAcum};
    }
    // A file of another kind (UTF-16, a binary, zeros) has only lines the
    // rule skips: it would empty the table and still date it.
    if (rows.isEmpty())
        throw CargaFalhou{QStringLiteral("Tabela SELIC: o arquivo %1 não tem nenhuma linha válida "
                                         "(ano, mês e as taxas do mês e acumulada nas posições "
                                         "1 a 24).")
                              .arg(name)};
    db.exec(QStringLiteral("delete from SELIC"));
    QSqlQuery insert =
        db.prepare(QStringLiteral("insert into SELIC (slcAno, slcMes, slcValMes, slcValAcum) "
                                  "values (?, ?, ?, ?)"));
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        Database::run(insert,
                      {it.key().first, it.key().second, it.value().first, it.value().second});
    db.exec(QStringLiteral("update Config set cfgDtAtuSELIC = ?"),
            {QDateTime(Clock::today(), QTime(0, 0))});
    return rows.size();
}

void CarregaConfig(Database& db, const QString& file, const QString& table) {
    QStringList sets;
    QVariantList binds;
    QString wrong;
    const TextTableResult read = ReadTextTable(file, table, [&](const TextRecord& r) {
        for (const QString& campo : CamposConfigAtualizaveis()) {
            if (!r.columns().contains(campo, Qt::CaseInsensitive)) continue;
            QVariant v;
            wrong = ConfereCampoConfig(campo, r.value(campo), &v);
            if (!wrong.isEmpty()) break;
            sets << campo + QStringLiteral(" = ?");
            binds << v;
        }
        return false;  // the first record is the configuration
    });
    if (!read) throw CargaFalhou{read.message};
    if (!wrong.isEmpty()) throw CargaFalhou{QStringLiteral("Tabela CONFIG: %1.").arg(wrong)};
    if (sets.isEmpty())
        throw CargaFalhou{QStringLiteral("Tabela CONFIG: o arquivo não tem nenhum registro com os "
                                         "campos de Config que a atualização altera (%1).")
                              .arg(CamposConfigAtualizaveis().join(QStringLiteral(", ")))};
    db.exec(QStringLiteral("update Config set ") + sets.join(QStringLiteral(", ")), binds);
}

qint64 CarregaUfm(Database& db, const QString& file, const QString& table) {
    if (!db.tableExists(QStringLiteral("UFM")))
        if (const TableDef* def = FindTable(QStringLiteral("UFM"))) db.exec(CreateTableSql(*def));
    db.exec(QStringLiteral("delete from UFM"));
    QSqlQuery insert =
        db.prepare(QStringLiteral("insert into UFM (ufmAno, ufmMes, ufmValMes) values (?, ?, ?)"));
    QString wrong;
    qint64 record = 0;
    const TextTableResult read = ReadTextTable(file, table, [&](const TextRecord& r) {
        ++record;
        for (const char* campo : {"UFMAno", "UFMMes", "UFMValMes"}) {
            if (!r.columns().contains(QLatin1String(campo), Qt::CaseInsensitive)) {
                wrong = QStringLiteral("o arquivo não tem os campos UFMAno, UFMMes e UFMValMes");
                return false;
            }
            const QVariant v = r.value(QLatin1String(campo));
            if (!v.isValid() || v.isNull()) {
                wrong = QStringLiteral("registro %1: o campo %2 está em branco")
                            .arg(record)
                            .arg(QLatin1String(campo));
                return false;
            }
        }
        const int ano = r.value(QStringLiteral("UFMAno")).toInt();
        const int mes = r.value(QStringLiteral("UFMMes")).toInt();
        const double val = r.value(QStringLiteral("UFMValMes")).toDouble() / 10000.0;
        for (const QString& why : {ConfereAno(ano), ConfereMes(mes), ConfereValorUfm(val)}) {
            if (why.isEmpty()) continue;
            wrong = QStringLiteral("registro %1: %2").arg(record).arg(why);
            return false;
        }
        Database::run(insert, {ano, mes, val});
        return true;
    });
    if (!read) throw CargaFalhou{read.message};
    if (wrong.isEmpty() && read.rows == 0)
        wrong = QStringLiteral("o arquivo não tem nenhum registro");
    if (!wrong.isEmpty()) throw CargaFalhou{QStringLiteral("Tabela UFM: %1.").arg(wrong)};
    return read.rows;
}

// Replaces a table of the program whole by the text table of that name; the
// rows of the rate table are checked on the way.
qint64 CarregaTabela(Database& db, const QString& file, const QString& table, Carga carga) {
    if (!db.tableExists(table))
        if (const TableDef* def = FindTable(table)) db.exec(CreateTableSql(*def));
    QString wrong;
    qint64 record = 0;
    TextRecordFilter filter;
    if (carga == Carga::Aliquota)
        filter = [&](const TextRecord& r) {
            ++record;
            if (!wrong.isEmpty()) return false;
            const QString why = ConfereAliquota(r.value(QStringLiteral("aliqEscrit")),
                                                r.value(QStringLiteral("aliqCompet")),
                                                r.value(QStringLiteral("aliqValor")));
            if (why.isEmpty()) return true;
            wrong = QStringLiteral("Tabela aliquota, registro %1: %2.").arg(record).arg(why);
            return false;
        };
    const TextTableResult done = ImportTextTable(db, file, table, false, filter, ImportMode::Copy);
    if (!done) throw CargaFalhou{done.message};
    if (!wrong.isEmpty()) throw CargaFalhou{wrong};
    return done.rows;
}

// Loads every text table of the working folder; one transaction, so that a
// failure leaves the database as it was. Only the tables of kAtualizaveis are
// there: the run refused every other before loading.
std::vector<TabelaCarregada> Carrega(Session& s, const QString& work, Interaction& bar) {
    Database& db = s.db();
    std::vector<TabelaCarregada> loaded;
    const QFileInfoList files = ArquivosTxt(work);
    Transaction tx(db);
    int step = 0;
    for (const QFileInfo& f : files) {
        const QString table = NomeTabela(f);
        const TabelaAtualizavel* which = Atualizavel(table);
        ++step;
        if (!which) throw CargaFalhou{QStringLiteral("A tabela %1 não é atualizada.").arg(table)};
        if (which->carga == Carga::Aviso) continue;
        bar.progress(QStringLiteral("Atualizando tabela %1").arg(table), step, int(files.size()));
        TabelaCarregada t{QLatin1String(which->nome), 0};
        switch (which->carga) {
            case Carga::Selic:
                t.linhas = CarregaSelic(db, f.absoluteFilePath());
                break;
            case Carga::Config:
                CarregaConfig(db, f.absoluteFilePath(), table);
                t.linhas = 1;
                break;
            case Carga::Ufm:
                t.linhas = CarregaUfm(db, f.absoluteFilePath(), table);
                break;
            case Carga::Tabela:
            case Carga::Aliquota:
                t.linhas = CarregaTabela(db, f.absoluteFilePath(), table, which->carga);
                break;
            case Carga::Aviso:
                break;
        }
        loaded.push_back(t);
    }
    tx.commit();
    return loaded;
}

}  // namespace

ResultadoAtualizacao AtualizaTabelas(Session& s, const PedidoAtualizacao& pedido,
                                     Interaction* progress) {
    ResultadoAtualizacao r;
    Interaction& ui = s.ui();
    Interaction& bar = progress ? *progress : ui;
    const ProgramHome& home = s.home();
    if (s.refuseInXalm()) return r;

    const QByteArray avisoAntes = InicioAviso(home);
    ui.busy(true);
    const QString work = home.temp();
    const QString arqAtu = home.arqAtu();
    // The picked file by its real folder, found before ArqAtu/ is made a
    // folder of its own: a path through a link standing there would lead
    // nowhere afterwards.
    const QFileInfo dado(pedido.arquivo);
    const QString pastaReal = QFileInfo(dado.absolutePath()).canonicalFilePath();
    const QFileInfo escolhido(pastaReal.isEmpty() ? dado.absoluteFilePath()
                                                  : pastaReal + QLatin1Char('/') + dado.fileName());
    try {
        // ArqAtu/ is emptied below: a link in its place must not lead the
        // deleting (or the downloads) into a folder that is not ours.
        if (!MakeWorkFolder(home, arqAtu))
            throw ErroAtu{QStringLiteral("A pasta %1 não pode ser criada.")
                              .arg(QDir::toNativeSeparators(arqAtu))};
        if (!PrepareTempFolder(home))
            throw ErroAtu{U(kErroLimparPasta)
                              .arg(QDir::toNativeSeparators(work), QStringLiteral("Atualização"))};

        QString arquivo = QLatin1String(kArquivoAtualizacao);
        bool expande = false;
        if (pedido.origem == PedidoAtualizacao::Origem::Internet) {
            ClearFolder(arqAtu);
            BaixaDoServidor(s.settings(), arqAtu, bar);
            expande = !Encontra(arqAtu, arquivo).isEmpty();
        } else {
            arquivo = escolhido.fileName();
            // A file picked inside ArqAtu/ is used where it lies: emptying the
            // folder first would delete it.
            const bool jaLa = escolhido.isFile() && MesmaPasta(escolhido.absolutePath(), arqAtu);
            EsvaziaMenos(arqAtu, jaLa ? arquivo : QString());
            if (!jaLa) {
                const QString target = QDir(arqAtu).filePath(arquivo);
                QFile::remove(target);
                if (arquivo.isEmpty() || !QFile::copy(escolhido.absoluteFilePath(), target))
                    throw ErroAtu{U(kErroCopiaArquivo)};
            }
            // A loose table picked alone (selic.txt, say) needs no expanding.
            expande = !EhAvulso(arquivo);
        }

        if (!CopiaDadosAtuais(s, &bar))
            throw ErroAtu{QStringLiteral("Erro na cópia dos arquivos originais") +
                          QStringLiteral("\r\n\r\nAtualização cancelada.")};

        if (expande) {
            const ArchiveResult x = ExtractArchive(
                QDir(arqAtu).filePath(arquivo), work,
                [&](const QString& file, qint64 done, qint64 all) {
                    bar.progress(
                        QStringLiteral("Expandindo tabela %1").arg(file.section(u'.', 0, 0)),
                        int(all > 0 ? done * 100 / all : 0), 100);
                });
            if (!x) throw ErroAtu{U(kErroExpandir) + QStringLiteral("\r\n\r\n") + x.message};
        }
        // Loose files win over the same names from the archive, in any case.
        for (const char* a : kAvulsos) {
            const QString loose = Encontra(arqAtu, QLatin1String(a));
            if (loose.isEmpty()) continue;
            for (QString there = Encontra(work, QLatin1String(a)); !there.isEmpty();
                 there = Encontra(work, QLatin1String(a)))
                if (!QFile::remove(there)) break;
            if (!QFile::copy(loose, QDir(work).filePath(QFileInfo(loose).fileName())))
                throw ErroAtu{
                    QStringLiteral("O arquivo %1 não pôde ser copiado para a pasta de "
                                   "trabalho (%2). Atualização cancelada.")
                        .arg(QFileInfo(loose).fileName(), QDir::toNativeSeparators(work))};
        }
        // Only the reference tables and the notice may come: anything else
        // in the archive refuses the whole update before a table changes.
        QStringList recusadas;
        bool algo = false;
        for (const QFileInfo& f : ArquivosTxt(work)) {
            const TabelaAtualizavel* t = Atualizavel(NomeTabela(f));
            if (!t) {
                if (!recusadas.contains(NomeTabela(f), Qt::CaseInsensitive))
                    recusadas << NomeTabela(f);
            } else if (t->carga != Carga::Aviso || f.size() > 0) {
                algo = true;
            }
        }
        if (!recusadas.isEmpty())
            throw ErroAtu{
                U(kTabelasRecusadas)
                    .arg(arquivo, recusadas.join(QStringLiteral(", ")), NomesAtualizaveis())};
        if (!algo)
            throw ErroAtu{U(kNadaAtualizado)
                              .arg(pedido.origem == PedidoAtualizacao::Origem::Internet && !expande
                                       ? QStringLiteral("o servidor de atualização")
                                       : QStringLiteral("o arquivo %1").arg(arquivo),
                                   NomesAtualizaveis())};
    } catch (const ErroAtu& e) {
        ClearFolder(work);
        bar.progress(QString(), 0, 0);
        ui.busy(false);
        ui.error(e.message);
        r.mensagem = e.message;
        return r;
    }

    bool loadedOk = false;
    try {
        r.carregadas = Carrega(s, work, bar);
        loadedOk = true;
    } catch (const CargaFalhou& e) {
        r.detalhe = e.detail;
    } catch (const DbError& e) {
        r.detalhe = e.engineText();
    }

    if (loadedOk) {
        // The notice: an empty or missing one leaves the board as it was.
        const QString notice = Encontra(work, QStringLiteral("Mensagem.txt"));
        if (!notice.isEmpty() && QFileInfo(notice).size() > 0) {
            bar.progress(QStringLiteral("Verificando mensagem da KFZ..."), 0, 0);
            const QString held = home.dados() + QStringLiteral("/Mensagem.txt");
            QFile::remove(held);
            if (QFile::copy(notice, held) && InicioAviso(home) != avisoAntes) r.avisoNovo = true;
        }
        ClearFolder(work);
        bar.progress(QString(), 0, 0);
        ui.busy(false);
        ui.inform(U(kTabelasAtualizadas));
        r.desfecho = ResultadoAtualizacao::Desfecho::Atualizada;
    } else {
        ClearFolder(work);
        bar.progress(QString(), 0, 0);
        ui.busy(false);
        r.mensagem = U(kErroAtualizacao);
        ui.error(r.mensagem +
                 (r.detalhe.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + r.detalhe));
        r.desfecho = ResultadoAtualizacao::Desfecho::FalhaCarga;
    }

    // The program starts again on the updated tables (the selection lists
    // among them).
    s.db().close();
    if (!s.start()) {
        ui.error(U(kRecargaFalhou));
        if (loadedOk) r.desfecho = ResultadoAtualizacao::Desfecho::Recarga;
    }
    return r;
}

std::vector<LinhaSelic> LoadSelicRows(Database& db) {
    std::vector<LinhaSelic> rows;
    QSqlQuery q = db.exec(QStringLiteral(
        "select slcAno, slcMes, slcValMes, slcValAcum from SELIC order by slcAno, slcMes"));
    while (q.next())
        rows.push_back(
            {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toDouble()});
    return rows;
}

QDateTime SelicUpdatedAt(Database& db) {
    return db.scalar(QStringLiteral("select cfgDtAtuSELIC from Config")).toDateTime();
}

}  // namespace vardo
