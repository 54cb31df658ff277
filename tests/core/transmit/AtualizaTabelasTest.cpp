/*
 * Tests drive AtualizaTabelas end to end and check what it leaves behind. UpdateTest gives each
 * test a Session over a TestHome, with the clock fixed and one SELIC row plus an older SELIC date
 * already stored. A test then either starts FtpStandIn and reopens the session pointed at its
 * port, or builds an archive or text file with SelicLine, Sch and MakeArchive and passes it as a
 * request of origin Arquivo. The checks cover ResultadoAtualizacao, the rows of SELIC, UFM,
 * Config, LstSel and aliquota, the texts recorded by the UI, and the arqAtu, temp and copiaDados
 * folders. Failing cases expect the database exactly as SetUp left it.
 */
#include "TestHome.h"

#include "Clock.h"
#include "Session.h"
#include "print/GuiaPagamento.h"
#include "transmit/AtualizaTabelas.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::Row;
using vardo::test::TestHome;

namespace {

// Login name handed to the server process; paired with kSecret, which makeSession also puts into
// Settings::updateSecret by default.
const char* const kUser = "ftp_vardo";
// A test that passes any other secret to fromServer gets the server's login refusal.
const char* const kSecret = "s3gr3d0!";

// The FTP stand-in (tests/support/ftp-server.py) serving a folder of its own
// on a free loopback port; `cut` names a file whose download breaks off.
class FtpStandIn {
public:
    // Starts the server process and blocks until it prints its first line. If that line does not
    // begin with "port: ", the constructor records a non-fatal failure and leaves the port at 0,
    // so the test goes on and fails later at the update.
    explicit FtpStandIn(const QString& cut = {}) {
        // The distribution's interpreter is the one its FTP library is installed for.
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        // The served root is this object's own temporary folder, so files written by put are what
        // the update can fetch.
        QStringList args{QStringLiteral(VARDO_FTP_SCRIPT),
                         QStringLiteral("--root"),
                         m_dir.path(),
                         QStringLiteral("--user"),
                         QLatin1String(kUser),
                         QStringLiteral("--password"),
                         QLatin1String(kSecret)};
        // The --cut option is passed only when a file name was given; the default empty name
        // serves every file whole.
        if (!cut.isEmpty()) args << QStringLiteral("--cut") << cut;
        // Stderr is forwarded to the test's own stderr, so the server's errors stay visible while
        // stdout carries only the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(python, args);
        QByteArray line;
        // Output can arrive in pieces, so chunks are gathered until a newline is seen.
        // waitForReadyRead returns false after 20 seconds with no data or when the process exits,
        // which ends the loop.
        while (!line.contains('\n') && m_process.waitForReadyRead(20000))
            line += m_process.readAllStandardOutput();
        if (!line.startsWith("port: ")) {
            ADD_FAILURE() << "the FTP stand-in did not start: " << line.toStdString();
            return;
        }
        // mid(6) skips the six characters of "port: ". For example, "port: 40123\n" gives 40123,
        // and text that is not a number gives 0.
        m_port = line.mid(6).trimmed().toInt();
    }
    // Stops the process politely, falls back to kill after 5 seconds, then waits again so it has
    // ended before the members go. m_dir is declared first, so it is destroyed last and the served
    // folder is removed after the process stops.
    ~FtpStandIn() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }
    // ASSERT_TRUE inside a void helper returns only from put, not from the calling test; the
    // failure is still recorded.
    void put(const QString& name, const QByteArray& bytes) const {
        QFile f(m_dir.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A selic.txt line: year, month, and both rates as integer part and four decimals.
QByteArray SelicLine(int ano, int mes, int valInt, int valDec, int acumInt, int acumDec) {
    // Builds a fixed-width line of 4+2+5+4+5+4 = 24 characters plus CRLF. For example, (2024, 5,
    // 0, 8300, 100, 5300) gives "202405000008300001005300", which the loader reads as 0.83 and
    // 100.53. The width pads but does not cut, so decimals above 9999 would widen the line.
    return QStringLiteral("%1%2%3%4%5%6\r\n")
        .arg(ano, 4, 10, QLatin1Char('0'))
        .arg(mes, 2, 10, QLatin1Char('0'))
        .arg(valInt, 5, 10, QLatin1Char('0'))
        .arg(valDec, 4, 10, QLatin1Char('0'))
        .arg(acumInt, 5, 10, QLatin1Char('0'))
        .arg(acumDec, 4, 10, QLatin1Char('0'))
        .toLatin1();
}

// The text-table pair of a table as the authority writes it.
QByteArray Sch(const QString& table, const QStringList& fields) {
    // Header lines are fixed and every line ends in CRLF; each field spec string is written after
    // its key unchanged.
    QByteArray s = "[" + table.toLatin1() +
                   "]\r\nFILETYPE = VARYING\r\nCHARSET = ANSIINTL\r\nDELIMITER = \"\r\n"
                   "SEPARATOR = ,\r\n";
    // Field keys count from 1, so fields[0] becomes Field1.
    for (int i = 0; i < fields.size(); ++i)
        s += QStringLiteral("Field%1 = %2\r\n").arg(i + 1).arg(fields[i]).toLatin1();
    return s;
}

// Creates any missing parent folders and truncates an existing file, so calling Write again on the
// same path replaces its contents.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An update archive made of the given files (name, contents).
void MakeArchive(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& files) {
    // The files are staged in a temporary folder that is deleted when MakeArchive returns, after
    // ZipFiles has read them.
    QTemporaryDir dir;
    QStringList paths;
    for (const auto& [name, bytes] : files) {
        Write(dir.path() + QLatin1Char('/') + name, bytes);
        paths << dir.path() + QLatin1Char('/') + name;
    }
    // A failed zip fails the test but returns only from this helper.
    ASSERT_TRUE(ZipFiles(paths, archive, false));
}

// Schema for LstSel, reused by every test that needs a valid reference table placed beside the
// table under test.
const QByteArray kLstSelSch =
    Sch(QStringLiteral("LstSel"),
        {QStringLiteral("lstId,CHAR,20,00,00"), QStringLiteral("lstCodigo,CHAR,20,00,20"),
         QStringLiteral("lstValor,CHAR,60,00,40"), QStringLiteral("lstOrdem,SHORT,6,00,100")});
// Two ALIQISS rows whose codes contain a comma inside quotes. The checks expect "2,0" and "3,0"
// whole, so the quotes must keep that comma from acting as a separator.
const QByteArray kLstSelTxt = "\"ALIQISS\",\"2,0\",\"2,0\",1\r\n\"ALIQISS\",\"3,0\",\"3,0\",2\r\n";

class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A successful update is expected to stamp cfgDtAtuSELIC with this fixed date, 2024-06-10.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 30)));
        // Port 0: tests that load from a file never contact a server; fromServer replaces this
        // session with one pointed at the real port.
        session = makeSession(0);
        ASSERT_TRUE(session->start());
        // What an earlier update left: one SELIC month and an older date.
        Insert(db(), "SELIC",
               {{"slcAno", 2024}, {"slcMes", 4}, {"slcValMes", 0.8}, {"slcValAcum", 99.7}});
        // The older date, 2024-05-02, is what every failing case expects to find still stored.
        db().exec(QStringLiteral("update Config set cfgDtAtuSELIC = ?"),
                  {QDateTime(QDate(2024, 5, 2), QTime())});
    }
    // Clears the fixed clock so it cannot carry over into other test suites.
    void TearDown() override { Clock::setFixed({}); }

    // Each session built here reads the same TestHome folders and database, so a new session sees
    // what the previous one wrote.
    std::unique_ptr<Session> makeSession(int port, const QString& secret = QLatin1String(kSecret)) {
        Settings settings;
        settings.updateHost = QStringLiteral("127.0.0.1");
        settings.updatePort = port;
        settings.updateSecret = secret;
        // Wait limit handed to the update's network settings.
        settings.updateWaitMs = 10000;
        return std::make_unique<Session>(home.home(), settings, home.ui());
    }
    Database& db() { return session->db(); }

    // The old session's database is closed before a new Session on the same home is created and
    // started.
    ResultadoAtualizacao fromServer(const FtpStandIn& server,
                                    const QString& secret = QLatin1String(kSecret)) {
        session->db().close();
        session = makeSession(server.port(), secret);
        // A failed start is recorded without stopping the test, and the update still runs.
        if (!session->start()) ADD_FAILURE() << "start";
        // A default-constructed request; these tests use it to fetch from the server.
        return AtualizaTabelas(*session, {});
    }
    ResultadoAtualizacao fromFile(const QString& file) {
        PedidoAtualizacao p;
        p.origem = PedidoAtualizacao::Origem::Arquivo;
        p.arquivo = file;
        return AtualizaTabelas(*session, p);
    }
    // Rows as "ano/mes/valMes/valAcum" in year and month order; the seeded row reads
    // "2024/4/0.8/99.7".
    QStringList selic() {
        QStringList rows;
        for (const QString& r : Column(db(), QStringLiteral("select slcAno || '/' || slcMes || '/' "
                                                            "|| slcValMes || '/' || slcValAcum "
                                                            "from SELIC order by slcAno, slcMes")))
            rows << r;
        return rows;
    }

    // Declared before session, so session is destroyed first and never outlives the home it uses.
    TestHome home;
    std::unique_ptr<Session> session;
};

// The lines are chosen to trace each skip rule: a zero month rate, a zero accumulated rate, a
// blank line and year 0 are skipped. Of the two valid May 2024 lines, only the second is stored.
// "2004/2" reads as integer 1 and decimals 0131, which gives 1.0131.
TEST_F(UpdateTest, OnlySelicOnTheServerReplacesTheSelicTableAndDatesIt) {
    FtpStandIn server;
    server.put(QStringLiteral("SELIC.TXT"),  // the server's spelling of the name
               SelicLine(2004, 1, 1, 100, 1, 100) +
                   SelicLine(2004, 2, 1, 131, 2, 131) +   // stored as the decimal it reads
                   SelicLine(2024, 5, 0, 0, 100, 5000) +  // no month rate: skipped
                   SelicLine(2024, 6, 0, 9000, 0, 0) +    // no accumulated rate: skipped
                   SelicLine(2024, 5, 0, 8000, 100, 5000) +
                   SelicLine(2024, 5, 0, 8300, 100, 5300) +    // the later line of May wins
                   "\r\n" + "0000010000100001000010000\r\n");  // blank, year 0: skipped
    // Served but not among the names the update fetches, so it must not appear in arqAtu
    // afterwards.
    server.put(QStringLiteral("leiame.doc"), "not fetched");

    const ResultadoAtualizacao r = fromServer(server);
    ASSERT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada) << r.mensagem.toStdString();
    EXPECT_EQ(selic(),
              (QStringList{"2004/1/1.01/1.01", "2004/2/1.0131/2.0131", "2024/5/0.83/100.53"}));
    // To the last bit: the late charges multiply by it before truncating to the cent.
    EXPECT_EQ(
        db().scalar(QStringLiteral("select slcValMes from SELIC where slcMes = 2")).toDouble(),
        1.0131);
    // The SELIC date becomes the fixed clock's day.
    EXPECT_EQ(Row(db(), QStringLiteral("select cfgDtAtuSELIC from Config")).left(10),
              QStringLiteral("2024-06-10"));
    EXPECT_EQ(home.ui().texts(QStringLiteral("inform")),
              QStringList{QString::fromUtf8(kTabelasAtualizadas)});
    // No Mensagem.txt was served, so there is no new notice.
    EXPECT_FALSE(r.avisoNovo);
    // Only the published names were fetched; nothing was left in the working folder.
    EXPECT_EQ(QDir(home.home().arqAtu()).entryList(QDir::Files), QStringList{"SELIC.TXT"});
    EXPECT_TRUE(QDir(home.home().temp()).entryList(QDir::Files).isEmpty());
    // The copy of Dados/ was taken before loading.
    EXPECT_TRUE(QFileInfo::exists(home.home().copiaDados() + QStringLiteral("/vardo.db")));
}

// The archive carries its own selic.txt with a 2023 row, while a loose selic.txt sits beside it on
// the server; only the loose file's May 2024 row survives. The lower-case ufm schema, with fields
// spelled UFMAno and so on, still fills table UFM.
TEST_F(UpdateTest, ArchiveTablesReplaceTheirTablesAndLooseFilesWin) {
    FtpStandIn server;
    const QString zip = home.root() + QStringLiteral("/AtualizacaoVARDO.zip");
    MakeArchive(
        zip,
        {{"LstSel.sch", kLstSelSch},
         {"LstSel.txt", kLstSelTxt},
         {"ufm.sch", Sch(QStringLiteral("ufm"), {"UFMAno,SHORT,6,00,00", "UFMMes,SHORT,6,00,06",
                                                 "UFMValMes,LONGINT,11,00,12"})},
         {"ufm.txt", "2024,5,12345\r\n2024,6,23456789\r\n"},
         {"CONFIG.sch", Sch(QStringLiteral("CONFIG"),
                            {"cfgMaxDclPend,SHORT,6,00,00", "cfgAliqCCiv,FLOAT,20,04,06",
                             "cfgAtuHost,CHAR,50,00,26"})},
         {"CONFIG.txt", "5,3.5,\"10.0.0.9\"\r\n"},
         {"aliquota.sch", Sch(QStringLiteral("aliquota"),
                              {"aliqEscrit,SHORT,6,00,00", "aliqCompet,LONGINT,11,00,06",
                               "aliqValor,FLOAT,20,04,17"})},
         {"aliquota.txt", "17,0,5\r\n17,202401,2.5\r\n"},
         {"selic.txt", SelicLine(2023, 1, 9, 9999, 9, 9999)},
         {"Mensagem.txt", "Aviso 17: prazo prorrogado."}});
    // The server gets a byte copy of the archive built on disk.
    server.put(QStringLiteral("AtualizacaoVARDO.zip"), FileBytes(zip));
    server.put(QStringLiteral("selic.txt"), SelicLine(2024, 5, 0, 8300, 100, 5300));

    ResultadoAtualizacao r = fromServer(server);
    ASSERT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada) << r.mensagem.toStdString();
    EXPECT_EQ(Column(db(), QStringLiteral("select lstId || ' ' || lstCodigo from LstSel order by "
                                          "lstId, lstOrdem")),
              (QStringList{"ALIQISS 2,0", "ALIQISS 3,0"}));
    // The LONGINT values are read with four implied decimals: 12345 becomes 1.2345 and 23456789
    // becomes 2345.6789.
    EXPECT_EQ(Column(db(), QStringLiteral("select ufmMes || ' ' || ufmValMes from UFM order by "
                                          "ufmMes")),
              (QStringList{"5 1.2345", "6 2345.6789"}));
    // cfgUFMPorProf is not in CONFIG.sch, so it keeps the 35 the database already held while the
    // three listed fields change.
    EXPECT_EQ(Row(db(), QStringLiteral("select cfgMaxDclPend, cfgAliqCCiv, cfgAtuHost, "
                                       "cfgUFMPorProf from Config")),
              QStringLiteral("5/3.5/10.0.0.9/35"));
    EXPECT_EQ(selic(), QStringList{"2024/5/0.83/100.53"});
    EXPECT_EQ(Column(db(), QStringLiteral("select aliqEscrit || ' ' || aliqCompet || ' ' || "
                                          "aliqValor from aliquota order by 1")),
              (QStringList{"17 0 5.0", "17 202401 2.5"}));
    // The archive brought a Mensagem.txt that had not been seen before.
    EXPECT_TRUE(r.avisoNovo);
    EXPECT_EQ(FileBytes(home.home().dados() + QStringLiteral("/Mensagem.txt")),
              QByteArray("Aviso 17: prazo prorrogado."));
    // The session started again: the list cache sees the new lists.
    QStringList codes;
    // The list cache is read after the update; getting the two new codes shows it was rebuilt with
    // the restarted session.
    session->lists().GetList(QStringLiteral("ALIQISS"), &codes);
    EXPECT_EQ(codes, (QStringList{"2,0", "3,0"}));

    // The same notice again: the board is not shown.
    r = fromServer(server);
    ASSERT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada);
    EXPECT_FALSE(r.avisoNovo);
}

// Only the reference tables the authority publishes come from an update:
// an archive carrying a table of the user's (documents, declarations,
// receipts) is refused whole and names it, and no table changes, not even
// the reference table before it in the archive.
TEST_F(UpdateTest, AnArchiveWithTheUsersOwnTablesIsRefusedWhole) {
    // A contributor with one open declaration and one document; these are the rows a refused
    // archive must leave alone.
    const int insc = 123420;
    Insert(db(), "CadContrib", {{"ctrInscMun", insc}, {"ctrNome", "Oficina Rio Claro Ltda"}});
    Insert(db(), "DclMensal",
           {{"ctrInscMun", insc},
            {"dcmCompet", 202403},
            {"dcmSeq", 0},
            {"dcmSituacao", "A"},
            {"dcmEntregue", "F"}});
    Insert(db(), "ServPrest",
           {{"ctrInscMun", insc},
            {"dcmCompet", 202403},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"svpTipoReg", "D"},
            {"svpSeqDoc", 1},
            {"svpValServ", 1500.0}});
    // Row count of LstSel before any case runs; the refused archive's two-row LstSel must not
    // replace it.
    const int lists = db().scalar(QStringLiteral("select count(*) from LstSel")).toInt();
    // One string per user table. The declaration's situation and delivery flags are concatenated,
    // so "AF" is the seeded state.
    const auto userRows = [&] {
        return Column(db(), QStringLiteral("select 'ServPrest ' || count(*) from ServPrest union "
                                           "all select 'DclMensal ' || dcmSituacao || "
                                           "dcmEntregue from DclMensal union all select "
                                           "'Recibo ' || count(*) from Recibo"));
    };
    const QStringList before = userRows();
    ASSERT_EQ(before, (QStringList{"ServPrest 1", "DclMensal AF", "Recibo 0"}));

    const QByteArray dclSch =
        Sch(QStringLiteral("DclMensal"),
            {"ctrInscMun,LONGINT,11,00,00", "dcmCompet,LONGINT,11,00,11", "dcmSeq,SHORT,6,00,22",
             "dcmSituacao,CHAR,1,00,28", "dcmEntregue,CHAR,1,00,29"});
    const QByteArray rcbSch =
        Sch(QStringLiteral("Recibo"), {"ctrInscMun,LONGINT,11,00,00", "rcbTipo,CHAR,1,00,11",
                                       "rcbCompet,LONGINT,11,00,12", "rcbDclSeq,SHORT,6,00,23"});
    const struct {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
        // Names of the offending tables, joined with ", " in archive order.
        const char* tables;  // as the message names them
    } cases[] = {
        {"documents emptied",
         {{"ServPrest.sch", Sch(QStringLiteral("ServPrest"), {"ctrInscMun,LONGINT,11,00,00"})},
          {"ServPrest.txt", ""}},
         "ServPrest"},
        {"a declaration marked sent and its receipt forged",
         {{"DclMensal.sch", dclSch},
          {"DclMensal.txt", "123420,202403,0,\"E\",\"V\"\r\n"},
          {"Recibo.sch", rcbSch},
          {"Recibo.txt", "123420,\"M\",202403,0\r\n"}},
         "DclMensal, Recibo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zip = home.root() + QStringLiteral("/tabelas.zip");
        // A valid LstSel is put first and a valid selic.txt last, so reference tables sit on both
        // sides of the refused ones and neither may load.
        auto files = c.files;
        files.insert(files.begin(), {{"LstSel.sch", kLstSelSch}, {"LstSel.txt", kLstSelTxt}});
        files.push_back({"selic.txt", SelicLine(2024, 5, 0, 8300, 100, 5300)});
        MakeArchive(zip, files);

        const ResultadoAtualizacao r = fromFile(zip);
        EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Cancelada);
        const QString expected =
            QStringLiteral(
                "O arquivo de atualização tabelas.zip traz tabelas que a atualização "
                "não altera: %1. Só são atualizadas as tabelas SELIC, UFM, CONFIG, "
                "LstSel e aliquota e o aviso (Mensagem.txt). Atualização cancelada: "
                "nenhuma tabela foi alterada.")
                .arg(QLatin1String(c.tables));
        EXPECT_EQ(r.mensagem, expected);
        EXPECT_EQ(home.ui().texts(QStringLiteral("error")), QStringList{expected});
        EXPECT_TRUE(home.ui().texts(QStringLiteral("inform")).isEmpty());
        // The user rows, LstSel count, SELIC row, SELIC date and temp folder are all unchanged
        // after the refusal.
        EXPECT_EQ(userRows(), before);
        EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from LstSel")).toInt(), lists);
        EXPECT_EQ(selic(), QStringList{"2024/4/0.8/99.7"});
        EXPECT_EQ(Row(db(), QStringLiteral("select cfgDtAtuSELIC from Config")).left(10),
                  QStringLiteral("2024-05-02"));
        EXPECT_TRUE(QDir(home.home().temp()).entryList(QDir::Files).isEmpty());
        // Clears the recorded UI texts so the next case's error check sees only its own message.
        home.ui() = RecordingInteraction();
    }
}

// A file that is no table of its kind, or a value no reference table can
// hold, fails the loading: every table stays as it was, the SELIC date too.
TEST_F(UpdateTest, AFileWithNoValidLineOrAValueOutOfRangeLoadsNothing) {
    // Stored UFM row for 2024/4, so the snapshot shows whether a UFM load slipped through.
    Insert(db(), "UFM", {{"ufmAno", 2024}, {"ufmMes", 4}, {"ufmValMes", 4.1234}});
    // Snapshot of the SELIC rows, SELIC date, UFM rows, whole Config row, aliquota rows and LstSel
    // count, compared whole after each case.
    const auto state = [&] {
        return QStringList{selic().join(u' '),
                           Row(db(), QStringLiteral("select cfgDtAtuSELIC from Config")),
                           Column(db(), QStringLiteral("select ufmAno || '/' || ufmMes || '/' || "
                                                       "ufmValMes from UFM"))
                               .join(u' '),
                           Row(db(), QStringLiteral("select * from Config")),
                           Column(db(), QStringLiteral("select aliqEscrit || '/' || aliqCompet || "
                                                       "'/' || aliqValor from aliquota"))
                               .join(u' '),
                           Row(db(), QStringLiteral("select count(*) from LstSel"))};
    };
    const QStringList before = state();

    // UTF-16LE text with its byte-order mark, made by following each Latin-1 character with a zero
    // byte. Read as bytes, the digits are split by zeros, so no line is valid.
    QByteArray utf16("\xff\xfe");
    for (const QChar ch : QString::fromLatin1(SelicLine(2024, 5, 0, 8300, 100, 5300)))
        utf16 += char(ch.unicode()) + QByteArray(1, '\0');
    const QByteArray ufmSch =
        Sch(QStringLiteral("ufm"),
            {"UFMAno,SHORT,6,00,00", "UFMMes,SHORT,6,00,06", "UFMValMes,LONGINT,11,00,12"});
    const QByteArray configSch = Sch(
        QStringLiteral("CONFIG"),
        {"cfgMaxDclPend,SHORT,6,00,00", "cfgAliqCCiv,FLOAT,20,04,06", "cfgLimIsenME,FLOAT,20,04,26",
         "cfgDtAtuSELIC,TIMESTAMP,23,00,46", "cfgAtuHost,CHAR,50,00,69"});
    const QByteArray aliqSch = Sch(
        QStringLiteral("aliquota"),
        {"aliqEscrit,SHORT,6,00,00", "aliqCompet,LONGINT,11,00,06", "aliqValor,FLOAT,20,04,17"});
    const QString noLine = QStringLiteral(
        "Tabela SELIC: o arquivo selic.txt não tem nenhuma linha válida (ano, mês e as taxas do "
        "mês e acumulada nas posições 1 a 24).");
    // A valid May line placed before or after the bad one, so the message's line number is 2 or 1
    // as each case expects.
    const QByteArray may = SelicLine(2024, 5, 0, 8300, 100, 5300);
    // One character more than the 50 the message says cfgAtuHost can hold.
    const QString host51(51, u'h');
    const struct {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
        QString detail;
    } cases[] = {
        {"UTF-16", {{"selic.txt", utf16}}, noLine},
        {"binary",
         {{"selic.txt", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0", 20)}},
         noLine},
        {"zeros", {{"selic.txt", QByteArray(4096, '\0')}}, noLine},
        {"empty", {{"selic.txt", ""}}, noLine},
        {"only skipped lines", {{"selic.txt", SelicLine(2024, 5, 0, 0, 100, 5300)}}, noLine},
        {"month 13",
         {{"selic.txt", may + SelicLine(2024, 13, 0, 8300, 100, 5300)}},
         "Tabela SELIC, linha 2 do arquivo selic.txt: o mês 13 está fora do intervalo de 1 a 12."},
        {"year 1999",
         {{"selic.txt", SelicLine(1999, 12, 0, 8300, 100, 5300) + may}},
         "Tabela SELIC, linha 1 do arquivo selic.txt: o ano 1999 está fora do intervalo de 2000 a "
         "2100."},
        {"year 2101",
         {{"selic.txt", may + SelicLine(2101, 1, 0, 8300, 100, 5300)}},
         "Tabela SELIC, linha 2 do arquivo selic.txt: o ano 2101 está fora do intervalo de 2000 a "
         "2100."},
        {"month rate over 100",
         {{"selic.txt", SelicLine(2024, 6, 100, 1, 101, 0)}},
         "Tabela SELIC, linha 1 do arquivo selic.txt: a taxa do mês 100,0001 está fora do "
         "intervalo de 0 a 100."},
        {"UFM month 13",
         {{"ufm.sch", ufmSch}, {"ufm.txt", "2024,5,41234\r\n2024,13,41234\r\n"}},
         "Tabela UFM: registro 2: o mês 13 está fora do intervalo de 1 a 12."},
        {"UFM of zero",
         {{"ufm.sch", ufmSch}, {"ufm.txt", "2024,5,0\r\n"}},
         "Tabela UFM: registro 1: o valor da UFM 0 não é maior que zero."},
        {"UFM blank",
         {{"ufm.sch", ufmSch}, {"ufm.txt", "2024,5,\r\n"}},
         "Tabela UFM: registro 1: o campo UFMValMes está em branco."},
        {"UFM with no record",
         {{"ufm.sch", ufmSch}, {"ufm.txt", ""}},
         "Tabela UFM: o arquivo não tem nenhum registro."},
        {"CONFIG rate over 100",
         {{"CONFIG.sch", configSch}, {"CONFIG.txt", "3,150,25000,2024-06-01 00:00:00,\"h\"\r\n"}},
         "Tabela CONFIG: o campo cfgAliqCCiv (150) está fora do intervalo de 0 a 100."},
        {"CONFIG negative pending limit",
         {{"CONFIG.sch", configSch}, {"CONFIG.txt", "-1,4,25000,2024-06-01 00:00:00,\"h\"\r\n"}},
         "Tabela CONFIG: o campo cfgMaxDclPend (-1) está fora do intervalo de 0 a 32767."},
        {"CONFIG blank",
         {{"CONFIG.sch", configSch}, {"CONFIG.txt", "3,4,,2024-06-01 00:00:00,\"h\"\r\n"}},
         "Tabela CONFIG: o campo cfgLimIsenME está em branco."},
        {"CONFIG date of 1900",
         {{"CONFIG.sch", configSch}, {"CONFIG.txt", "3,4,25000,1900-01-01 00:00:00,\"h\"\r\n"}},
         "Tabela CONFIG: o campo cfgDtAtuSELIC (01/01/1900): o ano 1900 está fora do intervalo "
         "de 2000 a 2100."},
        {"CONFIG host too long",
         {{"CONFIG.sch", configSch},
          {"CONFIG.txt", "3,4,25000,2024-06-01 00:00:00,\"" + host51.toLatin1() + "\"\r\n"}},
         "Tabela CONFIG: o campo cfgAtuHost tem 51 caracteres, mais do que os 50 que cabem "
         "nele."},
        {"CONFIG with no record",
         {{"CONFIG.sch", configSch}, {"CONFIG.txt", ""}},
         "Tabela CONFIG: o arquivo não tem nenhum registro com os campos de Config que a "
         "atualização altera (cfgDtAtuSELIC, cfgAtuHost, cfgAtuUser, cfgAtuSenha, "
         "cfgUFMPorProf, cfgUFMPorVeic, cfgAliqCCiv, cfgMaxDclPend, cfgLimIsenME, "
         "cfgAliqMaxPerm, cfgAliqRespSol, cfgAliqAgPubli, cfgAliqAgTur, cfgAliqRegEst)."},
        {"rate over 100",
         {{"aliquota.sch", aliqSch}, {"aliquota.txt", "2,0,5\r\n17,0,101\r\n"}},
         "Tabela aliquota, registro 2: a alíquota 101 está fora do intervalo de 0 a 100."},
        {"no such bookkeeping type",
         {{"aliquota.sch", aliqSch}, {"aliquota.txt", "25,0,5\r\n"}},
         "Tabela aliquota, registro 1: o tipo de escrituração 25 não existe."},
    };
    // Each case reuses the same archive path. MakeArchive overwrites it with LstSel first, so a
    // LstSel replacement that already succeeded has to be undone when the later table fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables that load before the broken one are undone with it.
        const QString zip = home.root() + QStringLiteral("/AtualizacaoVARDO.zip");
        auto files = c.files;
        files.insert(files.begin(), {{"LstSel.sch", kLstSelSch}, {"LstSel.txt", kLstSelTxt}});
        MakeArchive(zip, files);
        const ResultadoAtualizacao r = fromFile(zip);
        // Load failures report FalhaCarga with the specific reason in detalhe, while an archive
        // holding user tables is reported as Cancelada.
        EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::FalhaCarga);
        EXPECT_EQ(r.detalhe, c.detail);
        EXPECT_TRUE(home.ui().texts(QStringLiteral("inform")).isEmpty());
        EXPECT_EQ(state(), before);
        home.ui() = RecordingInteraction();
    }
}

// An update that brings nothing the program loads says so and fails.
TEST_F(UpdateTest, AnUpdateWithNothingToLoadSaysNothingWasUpdated) {
    const QString nothing = QStringLiteral(
        "Nenhuma tabela foi atualizada: %1 não traz nenhuma das tabelas SELIC, UFM, CONFIG, "
        "LstSel e aliquota nem o aviso (Mensagem.txt).");
    // Empty archive: it holds no entries at all.
    const QString empty = home.root() + QStringLiteral("/vazio.zip");
    // An archive of no entries: its end record alone.
    Write(empty, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const QString other = home.root() + QStringLiteral("/outro.zip");
    // Holds an unknown file and an empty Mensagem.txt, yet it still counts as bringing nothing, so
    // a blank notice is not treated as one.
    MakeArchive(other, {{"leiame.doc", "Leia-me"}, {"Mensagem.txt", ""}});
    FtpStandIn server;
    server.put(QStringLiteral("leiame.doc"), "not fetched");

    // An empty archive path marks the server case, whose message names the server rather than a
    // file.
    for (const auto& [archive, message] :
         {std::pair{empty, nothing.arg(QStringLiteral("o arquivo vazio.zip"))},
          std::pair{other, nothing.arg(QStringLiteral("o arquivo outro.zip"))},
          std::pair{QString(), nothing.arg(QStringLiteral("o servidor de atualização"))}}) {
        SCOPED_TRACE(message.toStdString());
        const ResultadoAtualizacao r = archive.isEmpty() ? fromServer(server) : fromFile(archive);
        EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Cancelada);
        EXPECT_EQ(r.mensagem, message);
        EXPECT_EQ(home.ui().texts(QStringLiteral("error")), QStringList{message});
        EXPECT_TRUE(home.ui().texts(QStringLiteral("inform")).isEmpty());
        EXPECT_EQ(selic(), QStringList{"2024/4/0.8/99.7"});
        EXPECT_EQ(Row(db(), QStringLiteral("select cfgDtAtuSELIC from Config")).left(10),
                  QStringLiteral("2024-05-02"));
        home.ui() = RecordingInteraction();
    }
}

// The archive is built inside arqAtu itself before the update runs.
TEST_F(UpdateTest, AFileAlreadyInArqAtuIsUsedWhereItLies) {
    const QString zip = home.home().arqAtu() + QStringLiteral("/tabelas.zip");
    QDir().mkpath(home.home().arqAtu());
    MakeArchive(zip, {{"LstSel.sch", kLstSelSch}, {"LstSel.txt", kLstSelTxt}});
    const ResultadoAtualizacao r = fromFile(zip);
    ASSERT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada) << r.mensagem.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from LstSel")).toInt(), 2);
    // The picked archive is still there afterwards, so the update read it in place rather than
    // clearing it away first.
    EXPECT_TRUE(QFileInfo::exists(zip));
}

// ArqAtu/ is emptied on every update: a link standing in its place is
// replaced by a folder of its own, and the link's target keeps its files,
// also when the file picked lies there.
TEST_F(UpdateTest, ALinkInPlaceOfArqAtuIsReplacedAndItsTargetKeepsItsFiles) {
    FtpStandIn server;
    server.put(QStringLiteral("selic.txt"), SelicLine(2024, 5, 0, 8300, 100, 5300));
    // Lower-case name; a notice fetched into arqAtu while it still linked elsewhere would be
    // written into the link's target.
    server.put(QStringLiteral("mensagem.txt"), "Aviso 18.");  // would land beside the link's files
    QTemporaryDir elsewhere;
    Write(elsewhere.path() + QStringLiteral("/selic.txt"), SelicLine(2024, 5, 0, 8300, 100, 5300));
    const struct {
        const char* name;
        QString picked;  // empty: from the server
    } cases[] = {
        {"a file picked elsewhere", elsewhere.path() + QStringLiteral("/selic.txt")},
        {"a file picked through the link", home.home().arqAtu() + QStringLiteral("/selic.txt")},
        {"from the server", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh target for each case, holding a file of the user's and a selic.txt that the
        // second case picks through the link.
        QTemporaryDir target;
        Write(target.path() + QStringLiteral("/planilha.xls"), "the user's own");
        Write(target.path() + QStringLiteral("/selic.txt"), SelicLine(2024, 5, 0, 8300, 100, 5300));
        // Whatever stands at arqAtu is removed, whether a folder or the previous case's link;
        // QFile::remove deletes a link itself, not its target.
        QDir(home.home().arqAtu()).removeRecursively();
        QFile::remove(home.home().arqAtu());
        ASSERT_TRUE(QFile::link(target.path(), home.home().arqAtu()));

        const ResultadoAtualizacao r = c.picked.isEmpty() ? fromServer(server) : fromFile(c.picked);
        EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada)
            << r.mensagem.toStdString();
        EXPECT_EQ(selic(), QStringList{"2024/5/0.83/100.53"});
        const QFileInfo arqAtu(home.home().arqAtu());
        // After the update, arqAtu is a real folder and no longer a link.
        EXPECT_TRUE(arqAtu.isDir() && !arqAtu.isSymLink());
        // The target still holds exactly its two files, even when the picked file lay there.
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files),
                  (QStringList{"planilha.xls", "selic.txt"}));
        home.ui() = RecordingInteraction();
    }
}

TEST_F(UpdateTest, AServerFailureLoadsNothing) {
    struct Case {
        const char* name;
        QString cut;
        QString secret;
        const char* curlText;  // the library's words for the failure
    };
    // One case cuts the download of selic.txt, the other logs in with a wrong secret; each must
    // cancel and leave the tables alone.
    for (const Case& c :
         {Case{"drops mid-download", QStringLiteral("selic.txt"), kSecret, "partial file"},
          Case{"refuses the login", {}, QStringLiteral("wrong"), "Login denied"}}) {
        SCOPED_TRACE(c.name);
        FtpStandIn server(c.cut);
        // 400 lines of 26 bytes give 10400 bytes, so the cut can land partway through the
        // download.
        server.put(QStringLiteral("selic.txt"),
                   SelicLine(2024, 5, 0, 8300, 100, 5300).repeated(400));
        server.put(QStringLiteral("ufm.txt"), "2024,5,12345\r\n");
        const ResultadoAtualizacao r = fromServer(server, c.secret);
        EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Cancelada);
        // The message is kErroAcessoTabelas, a line break and "Erro: ", followed by the network
        // library's own text, which is matched only as a substring.
        const QString head = QString::fromUtf8(kErroAcessoTabelas) + QStringLiteral("\r\n\nErro: ");
        EXPECT_TRUE(r.mensagem.startsWith(head)) << r.mensagem.toStdString();
        EXPECT_TRUE(r.mensagem.mid(head.size()).contains(QLatin1String(c.curlText)))
            << r.mensagem.toStdString();
        EXPECT_EQ(home.ui().texts(QStringLiteral("error")).value(0), r.mensagem);
        home.ui() = RecordingInteraction();
        EXPECT_EQ(selic(), QStringList{"2024/4/0.8/99.7"});
        EXPECT_EQ(Row(db(), QStringLiteral("select cfgDtAtuSELIC from Config")).left(10),
                  QStringLiteral("2024-05-02"));
        // No partial selic.txt is left in arqAtu after the failed download.
        EXPECT_FALSE(QFileInfo::exists(home.home().arqAtu() + QStringLiteral("/selic.txt")));
    }
}

TEST_F(UpdateTest, AMalformedSelicLineLeavesEveryTableAsItWasAndTheCopyRestores) {
    const QString zip = home.root() + QStringLiteral("/AtualizacaoVARDO.zip");
    // LstSel comes before selic in the folder: its replacement must be undone too.
    MakeArchive(
        zip, {{"LstSel.sch", kLstSelSch},
              {"LstSel.txt", kLstSelTxt},
              {"selic.txt", SelicLine(2024, 5, 0, 8300, 100, 5300) + "2024060,83X0100,5300\r\n"}});
    const int lists = db().scalar(QStringLiteral("select count(*) from LstSel")).toInt();
    // More than two rows beforehand, so the archive's two-row LstSel would show in the count if
    // its replacement were kept.
    ASSERT_GT(lists, 2);

    const ResultadoAtualizacao r = fromFile(zip);
    EXPECT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::FalhaCarga);
    // Everything was undone, and the message says so.
    const QString expected = QStringLiteral(
        "Atenção! Ocorreu um erro durante a atualização de tabelas, e a atualização foi "
        "cancelada. Nenhuma tabela foi alterada: o banco de dados continua como estava antes "
        "da atualização.");
    EXPECT_EQ(r.mensagem, expected);
    EXPECT_TRUE(home.ui().texts(QStringLiteral("error")).value(0).startsWith(expected));
    EXPECT_TRUE(r.detalhe.contains(QStringLiteral("linha 2"))) << r.detalhe.toStdString();

    EXPECT_EQ(selic(), QStringList{"2024/4/0.8/99.7"});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from LstSel")).toInt(), lists);

    // The copy in CopiaDados/ is the database as it was: copied back, it opens as it stood.
    session->db().close();
    ASSERT_TRUE(QFile::remove(home.dbFile()));
    ASSERT_TRUE(QFile::copy(home.home().copiaDados() + QStringLiteral("/vardo.db"), home.dbFile()));
    session = makeSession(0);
    // Reopening the restored copy shows the same SELIC row and LstSel count as before the update.
    ASSERT_TRUE(session->start());
    EXPECT_EQ(selic(), QStringList{"2024/4/0.8/99.7"});
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from LstSel")).toInt(), lists);
}

TEST_F(UpdateTest, AfterTheUpdateTheVoucherOfATwoMonthsLateDeclarationIsProduced) {
    const int insc = 123420;
    Insert(db(), "CadContrib", {{"ctrInscMun", insc}, {"ctrNome", "Oficina Rio Claro Ltda"}});
    // A declaration already sent, with an unprinted voucher whose due date is in 2000, so late
    // charges apply.
    Insert(db(), "DclMensal",
           {{"ctrInscMun", insc},
            {"dcmCompet", 202403},
            {"dcmSeq", 0},
            {"dcmSituacao", "E"},
            {"dcmEntregue", "T"}});
    Insert(db(), "GuiaPag",
           {{"ctrInscMun", insc},
            {"dcmCompet", 202403},
            {"dcmSeq", 0},
            {"escTipoEsc", 0},
            {"escNumSubDecl", 0},
            {"gpgImpressa", "F"},
            {"gpgRecBruta", 24691.2},
            {"gpgAliq", 0.0},
            {"gpgValImp", 1234.56},
            {"gpgImpTot", 1234.56},
            {"gpgDtVenc", QDateTime(QDate(2000, 1, 1), QTime())}});
    Insert(db(), "Recibo",
           {{"ctrInscMun", insc}, {"rcbTipo", "M"}, {"rcbCompet", 202403}, {"rcbDclSeq", 0}});
    // Key of contributor 123420, competence 202403 and sequence 0, matching the rows inserted
    // above.
    const DeclarationKey key{insc, 202403, 0};
    // With SELIC stored only up to April 2024, the voucher cannot be produced and reports the
    // SELIC table as out of date.
    EXPECT_EQ(LoadVoucher(db(), key, Clock::today()).status,
              VoucherResult::Status::SelicDesatualizada);

    // selic.txt picked alone, from another folder.
    QTemporaryDir elsewhere;
    const QString file = elsewhere.path() + QStringLiteral("/selic.txt");
    // Rows for April and May 2024, both with a month rate of 0.80; the file lies outside the
    // home's folders.
    Write(file, SelicLine(2024, 4, 0, 8000, 99, 7000) + SelicLine(2024, 5, 0, 8000, 100, 5000));
    const ResultadoAtualizacao r = fromFile(file);
    ASSERT_EQ(r.desfecho, ResultadoAtualizacao::Desfecho::Atualizada) << r.mensagem.toStdString();

    // 1234.56 × 0.118 = 145.67808, for a total of 1380.23808, which truncation to the cent makes
    // 1380.23.
    const VoucherResult v = LoadVoucher(db(), key, Clock::today());
    ASSERT_TRUE(v.ok()) << v.message.toStdString();
    // 1234.56 + (0.80 + 11) % of it.
    EXPECT_DOUBLE_EQ(v.guia.ValComJuro, 1380.23);
}

}  // namespace
