/*
 * Drives the coupon commands of the command-line program against a home prepared in SetUp: a
 * declarant with an open, undelivered February 2024 declaration holding bookkeepings of types 9
 * and 10, a machine and an account. run adds the home and a fixed date to each command. cupom
 * builds a fixed-column coupon file in Latin-1, and stored opens a new session to read back what
 * the commands wrote. Each test first writes its input file into the home, then runs the command
 * and checks the exit code, the output and the stored rows.
 */
#include "TestHome.h"

#include "Cli.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// Overwrites as many characters as text holds, starting at the 1-based column at; for example
// Em(40 spaces, 31, "02") puts 02 in columns 31 and 32 and keeps the length at 40.
QString Em(QString line, int at, const QString& text) {
    return line.replace(at - 1, text.size(), text);
}

// A bank and fiscal-coupon declarant with February 2024 open: machine ECF1
// with its 29 days, one revenue account.
class CouponCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        Insert(db, "CadContrib",
               {{"ctrInscMun", 123420}, {"ctrEscCupom", "V"}, {"ctrEscRegEsp", "V"}});
        Insert(db, "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202402},
                {"dcmSeq", 0},
                {"dcmSituacao", "A"},
                {"dcmEntregue", "F"}});
        // Both bookkeeping types get an open row: type 10 is the one the day rows below use, and
        // type 9 the one the account row uses.
        for (int tipo : {9, 10})
            Insert(db, "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202402},
                    {"dcmSeq", 0},
                    {"escTipoEsc", tipo},
                    {"escNumSubDecl", 0},
                    {"escSituacao", "A"}});
        Insert(
            db, "Equip",
            {{"ctrInscMun", 123420}, {"maqNum", "ECF1"}, {"maqNumCtd1", "1"}, {"maqAliqCtd1", 5}});
        for (int day = 1; day <= 29; ++day)
            Insert(db, "EquipDia",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202402},
                    {"dcmSeq", 0},
                    {"escTipoEsc", 10},
                    {"escNumSubDecl", 0},
                    {"maqNum", "ECF1"},
                    {"mqdDia", day},
                    {"mqdValCtd1", 0},
                    {"mqdDesc1", 0},
                    {"mqdCanc1", 0}});
        Insert(db, "MovCtaServ",
               {{"ctrInscMun", 123420},
                {"dcmCompet", 202402},
                {"dcmSeq", 0},
                {"escTipoEsc", 9},
                {"escNumSubDecl", 0},
                {"mcsCodCta", "1.01"},
                {"mcsAliq", 5},
                {"mcsSldMesAnt", 0},
                {"mcsSldMesAtual", 0}});
    }
    CliRun run(QStringList args) {
        // The fixed date keeps checks that depend on today independent of when the test runs.
        return Cli(QStringList{"--home", home.root(), "--today", "2024-03-05"} + args);
    }
    QByteArray cupom(const QString& mes, const QStringList& maquinas) {
        // Header line: the month goes in columns 31-32 and the year 2024 in columns 34-37 of a
        // 40-column line, which ends with CRLF.
        QByteArray bytes = Em(Em(QString(40, ' '), 31, mes), 34, "2024").toLatin1() + "\r\n";
        int day = 0;
        for (const QString& maq : maquinas) {
            // Each listed machine gets one 660-column line with its name at column 25 and a
            // two-digit day at column 92. The day counts lines, not machines, so two ECF1 entries
            // give days 01 and 02.
            QString line = Em(Em(QString(660, ' '), 25, maq), 92,
                              QStringLiteral("%1").arg(++day, 2, 10, QLatin1Char('0')));
            // Ten right-aligned 14-column fields of 12,50 start at columns 470, 489 and so on up
            // to 641; the last ends at 654, inside the line.
            for (int i = 0; i < 10; ++i)
                line = Em(line, 470 + 19 * i, QStringLiteral("%1").arg("12,50", 14));
            bytes += line.toLatin1() + "\r\n";
        }
        return bytes;
    }
    // Opens a new session on each call, so the rows are read as another run of the program would
    // see them; the checks show that Row joins a row's columns with a slash.
    QString stored(const char* sql) {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return vardo::test::Row(s->db(), QLatin1String(sql));
    }
    TestHome home;
};

// The window's import on the command line: the day rows written are
// counted; a refusal is the program's message, and nothing is written.
TEST_F(CouponCommands, ImportCouponsWritesTheDayRowsOrNothing) {
    home.writeFile("bom.txt", cupom("02", {"ECF1", "ECF1"}));
    // The inscription is given with punctuation here and as plain digits below; both forms name
    // the same declarant.
    const CliRun ok =
        run({"import-coupons", "001234-2-0", "202402", "0", home.home().path("bom.txt")});
    EXPECT_EQ(ok.rc, 0) << ok.err.toStdString();
    // Two lines of 12,50 each: the import reports 2 day rows and the day values sum to 25.
    EXPECT_EQ(ok.out, "day rows: 2\n");
    EXPECT_EQ(stored("select sum(mqdValCtd1) from EquipDia"), "25");

    // Same declaration, but the file's header carries month 03, so it is refused with code 1 and
    // the competence message.
    home.writeFile("marco.txt", cupom("03", {"ECF1"}));
    const CliRun other =
        run({"import-coupons", "00123420", "202402", "0", home.home().path("marco.txt")});
    EXPECT_EQ(other.rc, 1);
    EXPECT_TRUE(other.err.contains(
        QString::fromUtf8("A Competência do arquivo é diferente da competência do sistema.")))
        << other.err.toStdString();
    // ECF9 is not a registered machine, so the file is refused, and the sum is checked to still be
    // 25.
    home.writeFile("sem.txt", cupom("02", {"ECF1", "ECF9"}));
    EXPECT_EQ(run({"import-coupons", "00123420", "202402", "0", home.home().path("sem.txt")}).rc,
              1);
    EXPECT_EQ(stored("select sum(mqdValCtd1) from EquipDia"), "25");

    // Without the file argument the command is a usage error, code 2.
    EXPECT_EQ(run({"import-coupons", "00123420", "202402", "0"}).rc, 2);
}

// entry-add changes the rows another screen made, named by their key: a
// machine's day and a bank account, through their screens' checks.
TEST_F(CouponCommands, EntryAddChangesTheDayRowsAndTheAccountsNamedByTheirKey) {
    // Fields are named table.row.column; the table can be the screen's form name, as here, or a
    // number, as 11 further down.
    home.writeFile("dia.txt",
                   "TfrDclMensCupomFiscalDia.1.maqNum=ECF1\n"
                   "TfrDclMensCupomFiscalDia.1.mqdDia=5\n"
                   "TfrDclMensCupomFiscalDia.1.mqdValCtd1=100,00\n"
                   "TfrDclMensCupomFiscalDia.1.mqdCanc1=70,00\n");
    const CliRun dia =
        run({"entry-add", "00123420", "202402", "0", "10", home.home().path("dia.txt")});
    EXPECT_EQ(dia.rc, 0) << dia.err.toStdString();
    // Day 5 already existed with zeros from SetUp, so this run changed that row.
    EXPECT_EQ(stored("select mqdValCtd1, mqdCanc1 from EquipDia where mqdDia = 5"), "100/70");

    // The account's balances of 1.000,00 last month and 900,00 now are refused by the account
    // screen's check, with its message.
    home.writeFile("conta.txt",
                   "11.1.mcsCodCta=1.01\n11.1.mcsSldMesAnt=1.000,00\n"
                   "11.1.mcsSldMesAtual=900,00\n");
    const CliRun conta =
        run({"entry-add", "00123420", "202402", "0", "9", home.home().path("conta.txt")});
    EXPECT_EQ(conta.rc, 1);
    EXPECT_TRUE(conta.err.contains("Saldo das contas de serviço não pode ser negativo."))
        << conta.err.toStdString();

    // No row exists for account 2.02, so entry-add refuses rather than insert one; the count and
    // sum show that neither refused file was stored.
    home.writeFile("nova.txt", "11.1.mcsCodCta=2.02\n11.1.mcsSldMesAtual=5\n");
    const CliRun nova =
        run({"entry-add", "00123420", "202402", "0", "9", home.home().path("nova.txt")});
    EXPECT_EQ(nova.rc, 1);
    EXPECT_TRUE(nova.err.contains("não tem a linha mcsCodCta=2.02")) << nova.err.toStdString();
    EXPECT_EQ(stored("select count(*), sum(mcsSldMesAtual) from MovCtaServ"), "1/0");
}

}  // namespace
