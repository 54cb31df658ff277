/*
 * Checks the estimate-request command for declarant 123420, activity 1. The first run creates the
 * request and posts the file's lines, and later runs on the same request add rows and answer only
 * the remittance question. --yes and --no answer it; with neither, the command refuses and creates
 * nothing. Each check reads PedEst or ValRegEst straight from the home's database.
 */
#include "Cli.h"
#include "TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

class EstimateRequestCommand : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib", {{"ctrInscMun", 123420}});
    }
    // Writes the text under the home root and returns its path for the command line. A failed open
    // is reported, but the path is still returned.
    QString file(const char* name, const char* text) {
        const QString path = home.root() + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QStringList stored(const char* sql) {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return Column(s->db(), QString::fromUtf8(sql));
    }
    CliRun run(const QStringList& args) { return Cli(QStringList{"--home", home.root()} + args); }
    TestHome home;
};

TEST_F(EstimateRequestCommand, CreatesFillsAndAnswersTheRemittanceQuestion) {
    // Without an answer the request is not made at all.
    CliRun r = run({"estimate-request", "123420", "1"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(stored("select pdeTipoAtiv from PedEst").isEmpty());

    // Row 1 is 10 × 2,50 = 25,00. The command echoes each computed row, then the request's
    // revenue, tax and remittance flag.
    r = run({"--yes", "estimate-request", "123420", "1",
             file("a.txt",
                  "PedEst.pdeValRecEst=1.000,00\nInfRegEst.2.ireValor=12\n"
                  "ValRegEst.1.vreQuant=10\nValRegEst.1.vreValUnit=2,50\n")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("ValRegEst.1 N Mensal: 10,00 x 2,50 = 25,00")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("receita 1000,00 imposto 50,00 remessa V")) << r.out.toStdString();

    // An existing request asks only the remittance question: --no keeps it out.
    r = run({"--no", "estimate-request", "123420", "1",
             file("b.txt", "ValRegEst.2.vreQuant=4\nValRegEst.2.vreValUnit=5\n")});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(stored("select pdeAlt from PedEst"), QStringList({"F"}));
    EXPECT_EQ(stored("select vreSeq || ':' || vreValTot from ValRegEst where vreValTot is not "
                     "null order by vreSeq"),
              QStringList({"1:25.0", "2:20.0"}));

    // A blank value is refused with its line, and nothing of the file is kept.
    r = run({"--yes", "estimate-request", "123420", "1",
             file("c.txt", "ValRegEst.3.vreQuant=7\nValRegEst.3.vreValUnit=\n")});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("c.txt, linha 2")) << r.err.toStdString();
    EXPECT_EQ(stored("select pdeAlt from PedEst"), QStringList({"F"}));
    EXPECT_EQ(stored("select count(*) from ValRegEst where vreQuant is not null"),
              QStringList({"2"}));
}

}  // namespace
