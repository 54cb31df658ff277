#include "ReceptionStandIn.h"
#include "TestHome.h"

#include "Cli.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::DamageArchiveEntry;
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
        // Starting the session on the fresh home creates the database, so the inserts below have
        // tables to write into.
        auto s = home.session();
        ASSERT_TRUE(s->start());
        // Two registrations let the results be told apart. states() orders by the numeric
        // registration, so 555 is listed before 123420.
        for (int insc : {123420, 555}) {
            Insert(s->db(), "CadContrib",
                   {{"ctrInscMun", insc}, {"ctrNome", "Loja"}, {"ctrDadosAlt", "F"}});
            // The prepared state P and undelivered flag F are the starting point: a successful
            // send turns P into E, and a refusal leaves P.
            Insert(s->db(), "DclMensal",
                   {{"ctrInscMun", insc},
                    {"dcmCompet", 202407},
                    {"dcmSeq", 0},
                    {"dcmSituacao", "P"},
                    {"dcmEntregue", "F"}});
        }
        // QFile::copy does not overwrite an existing file, so this fails if a key is already
        // present at the destination.
        ASSERT_TRUE(QFile::copy(SharedTestKey(), home.home().keyFile()));
    }
    void serve(const QByteArray& config) {
        server = std::make_unique<ReceptionStandIn>(SharedTestKey(), config);
        home.writeFile("vardodec.ini", QString("[Recepcao]\nEndereco=127.0.0.1\nPorta=%1\n"
                                               "Espera=3000\n")
                                           .arg(server->port())
                                           .toUtf8());
    }
    // The fixed --today keeps the command's dates reproducible. The trailing args are either the
    // declaration key (registration, competence, sequence, type) or an option such as --pending or
    // --file.
    CliRun send(QStringList args) {
        return Cli(QStringList{"--home", home.root(), "--today", "2024-08-05", "send"} + args);
    }
    // Opens a new session on every call so it reads what the separate command run committed. It
    // uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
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

// The result id joins the zero-padded registration, the competence, the two-digit sequence and the
// type: 00123420, 202407, 00 and M give 0012342020240700M.
TEST_F(SendCommand, SendsOneDeclarationAndPrintsItsReceipt) {
    serve("{}");
    const CliRun r = send({"00123420", "202407", "0", "M"});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("send: 0012342020240700M enviada AUT ")) << r.out.toStdString();
    EXPECT_TRUE(r.err.endsWith(QString::fromUtf8("Declaração remetida sem erros.\n")));
    EXPECT_EQ(states(), (QStringList{"555:P", "123420:E"}));

    // Sent already: no longer one that may go.
    const CliRun again = send({"00123420", "202407", "0", "M"});
    // The declaration is in state E now, so there is nothing left to send for it and the command
    // exits 1.
    EXPECT_EQ(again.rc, 1);
    // Leaving out the sequence is a usage error, exit 2, which the test keeps apart from the
    // refusal exit 1.
    EXPECT_EQ(send({"00123420", "202407", "M"}).rc, 2);
}

// Status "6" for 555 refuses only that declaration. 123420 still goes out, but any refusal makes
// the whole run exit 1.
TEST_F(SendCommand, PendingReportsEachAndLeavesTheRefusedOnePrepared) {
    serve(R"({"registrations": {"555": {"status": "6"}}})");
    CliRun r = send({"--pending"});
    EXPECT_EQ(r.rc, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    EXPECT_EQ(lines[0],
              QString::fromUtf8("send: 0000055520240700M não enviada Inscrição do declarante não "
                                "consta nos cadastros da XALM. Inscrição: 555"));
    EXPECT_TRUE(lines[1].startsWith("send: 0012342020240700M enviada AUT "))
        << lines[1].toStdString();
    // The refused declaration keeps P, so a later --pending run picks it up again.
    EXPECT_EQ(states(), (QStringList{"555:P", "123420:E"}));

    // The next run, once the server takes it, sends what was left.
    serve("{}");
    r = send({"--pending"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("send: 0000055520240700M enviada AUT ")) << r.out.toStdString();
    EXPECT_EQ(states(), (QStringList{"555:E", "123420:E"}));
    // With nothing left in state P, --pending prints a single notice and exits 0 rather than 1.
    r = send({"--pending"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, QString::fromUtf8("send: nenhuma declaração a enviar\n"));
}

// A status that stops a run of the window stops --pending too: the next
// declaration is not tried and stays prepared.
TEST_F(SendCommand, PendingStopsWhereASendStops) {
    // Each status is one that stops a sending run, paired with the text printed after "não
    // enviada".
    const struct {
        const char* status;
        const char* message;
    } cases[] = {
        {"$", "Problemas na verificação de duplicidade. Tente mais tarde."},
        {"!", "Problemas no acesso ao banco de dados da KFZ. Tente mais tarde."},
        {"o",
         "Falha no serviço de Busca de Valores. Tente novamente mais tarde. Caso o erro "
         "persista, informe o suporte."},
        {"x", "Erro de transmissão -->    x    (9)"},
        {"8",
         "Não foi possível fazer a verificação da versão do sistema. Inscrição do "
         "declarante não consta nos cadastros da XALM. Inscrição: 555"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        serve(QStringLiteral(R"({"registrations": {"555": {"status": "%1"}}})")
                  .arg(QLatin1String(c.status))
                  .toUtf8());
        const CliRun r = send({"--pending"});
        EXPECT_EQ(r.rc, 1);
        // 555 comes first and stops the run, so 123420 is reported as "não tentada" instead of
        // being sent.
        EXPECT_EQ(r.out, QString::fromUtf8("send: 0000055520240700M não enviada ") +
                             QString::fromUtf8(c.message) +
                             QString::fromUtf8("\nsend: 0012342020240700M não tentada\n"));
        EXPECT_EQ(states(), (QStringList{"555:P", "123420:P"}));
    }
}

// A package file damaged since it was written is refused before anything
// goes: nothing reaches the server and the declaration stays as it was.
TEST_F(SendCommand, ADamagedPackageFileIsRefusedLocally) {
    serve("{}");
    const QString folder = home.root() + "/pacotes";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The package command writes the declaration's archive into the folder, named by the same id
    // that send prints.
    const CliRun written = Cli({"--home", home.root(), "--today", "2024-08-05", "package",
                                "00123420", "202407", "0", "M", "--to", folder});
    ASSERT_EQ(written.rc, 0) << written.err.toStdString();
    const QString package = folder + "/0012342020240700M.zip";
    // Only the DclMensal.txt entry is spoiled, after the archive was written, so the check must
    // happen when the file is sent.
    DamageArchiveEntry(package, "DclMensal.txt");

    const CliRun r = send({"--file", package});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, QString::fromUtf8("send: 0012342020240700M não enviada Ocorreu um erro "
                                       "durante a verificação do arquivo informado. Remessa "
                                       "cancelada.\n"));
    // The standard error names the damaged entry, while the standard output only carries the
    // generic cancellation line.
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("o item \"DclMensal.txt\" está danificado")))
        << r.err.toStdString();
    // An empty log shows the refusal happened before any contact with the server.
    EXPECT_TRUE(server->log().isEmpty()) << server->log().toStdString();
    // No receipt archive (the _Rec suffix) is written next to the package when nothing was sent.
    EXPECT_FALSE(QFile::exists(folder + "/0012342020240700M_Rec.zip"));
    EXPECT_EQ(states(), (QStringList{"555:P", "123420:P"}));
}

}  // namespace

namespace {

// The first steps of a new user, from a fresh program folder to the voucher
// of a sent declaration, all from the command line.
TEST(SendPath, FromAFreshHomeToTheVoucherOfASentDeclaration) {
    // Unlike the fixture, this starts from an empty home, so every table and row comes from the
    // commands themselves.
    TestHome home;
    // Every step is expected to exit 0. A failure reports the command line and its standard error
    // so the broken step is easy to find.
    auto run = [&](QStringList args) {
        const CliRun r = Cli(QStringList{"--home", home.root(), "--today", "2024-08-05"} + args);
        EXPECT_EQ(r.rc, 0) << args.join(' ').toStdString() << "\n" << r.err.toStdString();
        return r;
    };
    run({"init"});
    ASSERT_TRUE(QFile::copy(SharedTestKey(), home.home().keyFile()));
    ReceptionStandIn server(SharedTestKey(), "{}");
    // These settings have no Espera line, unlike the fixture's, and the send still succeeds.
    home.writeFile(
        "vardodec.ini",
        QString("[Recepcao]\nEndereco=127.0.0.1\nPorta=%1\n").arg(server.port()).toUtf8());
    // The declarant file is key=value lines. ContResp. and DocFisc.1. prefixes address the
    // accountant record and the first fiscal document range.
    home.writeFile("declarante.txt",
                   "ctrInscMun=00123420\nctrNome=Loja Um\nctrCNPJCPF=11.222.333/0001-81\n"
                   "ctrEndRua=Rua A\nctrEndNum=10\nctrEndCEP=90000-000\nctrEndMun=Quelmar\n"
                   "ctrEndUF=RS\nctrEndFone=(51)3333-4444\nctrEndEMail=loja@exemplo.com.br\n"
                   "ctrEscRecBruta=V\nContResp.ctdCNPJCPF=12345678909\nContResp.ctdNome=Contador\n"
                   "ContResp.ctdEndRua=Rua B\nContResp.ctdEndNum=20\nContResp.ctdEndCEP=90000001\n"
                   "ContResp.ctdEndMun=Quelmar\nContResp.ctdEndUF=RS\n"
                   "ContResp.ctdEndFone=(51)3333-5555\nContResp.ctdEndEMail=c@exemplo.com.br\n"
                   "DocFisc.1.dcfEspDoc=1\nDocFisc.1.dcfSerie=UNICA\nDocFisc.1.dcfInicial=1\n"
                   "DocFisc.1.dcfFinal=100\nDocFisc.1.dcfAut=123\n");
    // The "1.1." prefix groups the fields of one note. Values use comma decimals, as in 1.000,00.
    home.writeFile("notas.txt",
                   "1.1.svpDtDoc=10/07/2024\n1.1.svpEspDoc=1\n1.1.svpSerDoc=UNICA\n"
                   "1.1.svpNumDoc=1\n1.1.svpDocCanc=N\n1.1.svpValServ=1.000,00\n"
                   "1.1.svpImpAliq=5\n");
    run({"declarant-add", home.home().path("declarante.txt")});
    run({"new-declaration", "00123420", "202407"});
    run({"entry-add", "00123420", "202407", "0", "1", home.home().path("notas.txt")});
    // Prepare prints the tax total: a service value of 1.000,00 at rate 5 gives 50,00.
    EXPECT_EQ(run({"prepare", "00123420", "202407", "0"}).out, "gpgImpTot: 50,00\n");
    EXPECT_TRUE(run({"send", "00123420", "202407", "0", "M"})
                    .out.startsWith("send: 0012342020240700M enviada AUT "));
    const CliRun voucher = run({"voucher", "00123420", "202407", "0"});
    EXPECT_TRUE(voucher.out.contains("ImpTot: ")) << voucher.out.toStdString();
    auto s = home.session();
    ASSERT_TRUE(s->start());
    // The situation and delivered flag are concatenated: "EV" is sent (E) and delivered (V).
    EXPECT_EQ(Column(s->db(), "select dcmSituacao || dcmEntregue from DclMensal"),
              QStringList{"EV"});
    // A successful send stores exactly one receipt row.
    EXPECT_EQ(Column(s->db(), "select count(*) from Recibo"), QStringList{"1"});
}

}  // namespace
