#include "ReceptionStandIn.h"
#include "TestHome.h"

#include "Cli.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::ReceptionStandIn;
using vardo::test::SharedTestKey;
using vardo::test::TestHome;

namespace {

// Two declarants, each with a prepared monthly declaration (202407), the key
// file in the program folder and the settings pointing at the stand-in.
class SendCommand : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        for (int insc : {123420, 555}) {
            Insert(s->db(), "CadContrib",
                   {{"ctrInscMun", insc}, {"ctrNome", "Loja"}, {"ctrDadosAlt", "F"}});
            Insert(s->db(), "DclMensal",
                   {{"ctrInscMun", insc},
                    {"dcmCompet", 202407},
                    {"dcmSeq", 0},
                    {"dcmSituacao", "P"},
                    {"dcmEntregue", "F"}});
        }
        ASSERT_TRUE(QFile::copy(SharedTestKey(), home.home().keyFile()));
    }
    void serve(const QByteArray& config) {
        server = std::make_unique<ReceptionStandIn>(SharedTestKey(), config);
        home.writeFile("vardodec.ini", QString("[Recepcao]\nEndereco=127.0.0.1\nPorta=%1\n"
                                               "Espera=3000\n")
                                           .arg(server->port())
                                           .toUtf8());
    }
    CliRun send(QStringList args) {
        return Cli(QStringList{"--home", home.root(), "--today", "2024-08-05", "send"} + args);
    }
    QStringList states() {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        return Column(s->db(),
                      "select ctrInscMun || ':' || dcmSituacao from DclMensal order by "
                      "ctrInscMun");
    }
    TestHome home;
    std::unique_ptr<ReceptionStandIn> server;
};

TEST_F(SendCommand, SendsOneDeclarationAndPrintsItsReceipt) {
    serve("{}");
    const CliRun r = send({"00123420", "202407", "0", "M"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("send: 0012342020240700M enviada AUT ")) << r.out.toStdString();
    EXPECT_TRUE(r.err.endsWith(QString::fromUtf8("Declaração remetida sem erros.\n")));
    EXPECT_EQ(states(), (QStringList{"555:P", "123420:E"}));

    // Sent already: no longer one that may go.
    const CliRun again = send({"00123420", "202407", "0", "M"});
    EXPECT_EQ(again.rc, 1);
    EXPECT_EQ(send({"00123420", "202407", "M"}).rc, 2);
}

TEST_F(SendCommand, PendingReportsEachAndLeavesTheRefusedOnePrepared) {
    serve(R"({"registrations": {"555": {"status": "6"}}})");
    CliRun r = send({"--pending"});
    EXPECT_EQ(r.rc, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[0],
              QString::fromUtf8("0000055520240700M não enviada Inscrição do declarante não consta "
                                "nos cadastros da XALM. Inscrição: 555"));
    EXPECT_TRUE(lines[1].startsWith("0012342020240700M enviada AUT ")) << lines[1].toStdString();
    EXPECT_EQ(states(), (QStringList{"555:P", "123420:E"}));

    // The next run, once the server takes it, sends what was left.
    serve("{}");
    r = send({"--pending"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("0000055520240700M enviada AUT ")) << r.out.toStdString();
    EXPECT_EQ(states(), (QStringList{"555:E", "123420:E"}));
    r = send({"--pending"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QString::fromUtf8("send: nenhuma declaração a enviar\n"));
}

}  // namespace
