/*
 * End-to-end tests of the command-line front end, run in-process through Cli. They fix its
 * contract: exit 0 with results on standard output, 1 for a refusal with the program's message on
 * standard error, and 2 for wrong usage with the usage text. Numeric arguments are checked
 * strictly before the program opens anything. The remaining tests cover database upgrades, recalc
 * totals and refusals, and declarant-add applying the register rules to a whole file at once.
 */
#include "OlderDatabase.h"
#include "TestHome.h"

#include "Cli.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::TestHome;

namespace {

TEST(CommandLine, InitCreatesAndInfoReports) {
    TestHome home;
    const CliRun init = Cli({"--home", home.root(), "init"});
    EXPECT_EQ(init.rc, 0) << init.err.toStdString();
    // Standard output holds only the schema line, so scripts can parse it.
    EXPECT_EQ(init.out, "schema: 14\n");

    const CliRun info = Cli({"info", "--home=" + home.root()});
    // Options are read only before the command, so --home given after info is wrong usage.
    EXPECT_EQ(info.rc, 2);  // options come before the command

    const CliRun info2 = Cli({"--home=" + home.root(), "info"});
    EXPECT_EQ(info2.rc, 0);
    // info reports the mode, the resolved home root, the schema and the number of declarants, in
    // that order.
    EXPECT_EQ(info2.out,
              "mode: CONTRIB\nhome: " + home.home().root() + "\nschema: 14\ndeclarants: 0\n");
}

TEST(CommandLine, WrongUsageExits2) {
    // The five cases are no arguments, --home without a value, an unknown command, an unknown
    // option, and an argument after a command that takes none.
    for (const QStringList& args : {QStringList{}, QStringList{"--home"}, QStringList{"frobnicate"},
                                    QStringList{"--bogus", "init"}, QStringList{"init", "extra"}}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("uso: vardodec")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

// An argument that names a registration number, a competence, a year or a
// sequence is its digits (the registration also 000000-0-0) and nothing else:
// anything more is wrong usage, told before the program is opened, never a
// number made of whatever digits the argument holds.
TEST(CommandLine, AnArgumentThatIsNotExactlyItsDigitsIsWrongUsage) {
    TestHome home;
    ASSERT_EQ(Cli({"--home", home.root(), "init"}).rc, 0);
    const QString out = home.home().path("pacotes");
    // Each case spoils exactly one numeric argument. The spoilers are trailing text, a letter, a
    // leading or trailing space, a misplaced hyphen, month 13, a sign, hex, a semicolon, a digit
    // too many or too few, fullwidth digits, and leading zeros in a sequence. The package cases
    // give a four-digit year with M and a six-digit competence with A.
    const QStringList cases[] = {
        {"recalc", "00123420 OR 1=1", "202401", "0"},
        {"recalc", "123420", "2024x", "0"},
        {"prepare", " 00123420", "202401", "0"},
        {"verify", "001234-20", "202401", "0"},
        {"verify", "00123420", "202413", "0"},
        {"nfse-values", "00123420", "202401", "-1"},
        {"nfse-values", "0x123420", "202401", "0"},
        {"voucher", "00123420", "202401", "0;"},
        {"voucher", "001234420", "202401", "0"},
        {"new-declaration", "1234-2-0", "202401"},
        {"new-declaration", "00123420", "2024-01"},
        {"new-declaration", "00123420", "202401", "--type", "+1"},
        {"entry-add", "00123420", "202401", "0", "1/x", "notas.txt"},
        {"entry-add", "00123420", "+202401", "0", "1", "notas.txt"},
        {"entry-add", "00123420", "202401", "0 ", "1", "notas.txt"},
        {"package", "00123420", "2024", "0", "M", "--to", out},
        {"package", "00123420", "202407", "0", "A", "--to", out},
        {"package", "00123420", "２０２４", "0", "A", "--to", out},
        {"send", "00123420 OR 1=1", "202407", "0", "M"},
        {"send", "00123420", "202407", "00001", "M"},
    };
    for (const QStringList& args : cases) {
        const CliRun r = Cli(QStringList{"--home", home.root()} + args);
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(r.rc, 2) << what << ": " << r.err.toStdString();
        // Each message starts with the program's "vardodec: " prefix and includes the usage text,
        // so the error states which argument was wrong.
        EXPECT_TRUE(r.err.startsWith("vardodec: ")) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("uso: vardodec")) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
    }
}

TEST(CommandLine, ARefusalExits1WithTheProgramsMessage) {
    TestHome home;
    {
        auto db = home.openDirect();
        // A database built at version 12 cannot be upgraded. init exits 1 and puts the program's
        // message first on standard error.
        vardo::test::BuildDatabaseAtVersion(*db, 12);
    }
    const CliRun r = Cli({"--home", home.root(), "init"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith(QString::fromUtf8("Não foi possível atualizar a versão.")))
        << r.err.toStdString();

    // A non-numeric port in the settings file is a refusal, and the message names the file.
    home.writeFile("vardodec.ini", "[Recepcao]\nPorta=cem\n");
    const CliRun bad = Cli({"--home", home.root(), "info"});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.err.contains("vardodec.ini")) << bad.err.toStdString();
}

TEST(CommandLine, UpgradeMessagesGoToStandardErrorAndOutputStaysClean) {
    TestHome home;
    {
        auto db = home.openDirect();
        // Starting from version 11 the upgrade succeeds. Its backup message goes to standard
        // error, while standard output keeps only the schema line.
        vardo::test::BuildDatabaseAtVersion(*db, 11);
    }
    const CliRun r = Cli({"--home", home.root(), "init"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "schema: 14\n");
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Cópia de segurança realizada")))
        << r.err.toStdString();
}

}  // namespace

namespace {

TEST(CommandLine, RecalcComputesEveryBookkeepingAndTheTotals) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        vardo::test::Insert(db, "CadContrib", {{"ctrInscMun", 123420}});
        vardo::test::Insert(db, "DclMensal",
                            {{"ctrInscMun", 123420},
                             {"dcmCompet", 202401},
                             {"dcmSeq", 0},
                             {"dcmSituacao", "A"},
                             {"dcmValUFM", 2.5}});
        // Type 7 is inserted before type 1. The recalc output lists bookkeepings in type order
        // regardless.
        for (int tipo : {7, 1})
            vardo::test::Insert(db, "Escrit",
                                {{"ctrInscMun", 123420},
                                 {"dcmCompet", 202401},
                                 {"dcmSeq", 0},
                                 {"escTipoEsc", tipo},
                                 {"escNumSubDecl", 0},
                                 {"escSituacao", "A"}});
        // Three professionals are attached to the type-7 bookkeeping only.
        for (const char* cpf : {"12345678909", "98765432100", "11144477735"})
            vardo::test::Insert(db, "IdProf",
                                {{"ctrInscMun", 123420},
                                 {"dcmCompet", 202401},
                                 {"dcmSeq", 0},
                                 {"escTipoEsc", 7},
                                 {"escNumSubDecl", 0},
                                 {"prfCNPJCPF", cpf},
                                 {"prfNome", "P"}});
        vardo::test::Insert(db, "ServPrest",
                            {{"ctrInscMun", 123420},
                             {"dcmCompet", 202401},
                             {"dcmSeq", 0},
                             {"escTipoEsc", 1},
                             {"escNumSubDecl", 0},
                             {"svpTipoReg", "P"},
                             {"svpSeqDoc", 1},
                             {"svpDocCanc", "N"},
                             {"svpValServ", 1000.0},
                             {"svpImpValor", 50.0}});
    }
    const CliRun r = Cli({"--home", home.root(), "recalc", "001234-2-0", "202401", "0"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // The type-1 total is the document's 50,00. dcmTotRec 312,50 is that 50,00 plus the 262,50 of
    // type 7.
    EXPECT_EQ(r.out,
              "escrituracao 1 0 escTotRec 50,00\nescrituracao 7 0 escTotRec 262,50\n"
              "dcmTotRec 312,50\ndcmSaldoFinal 0,00\n");

    // A competence with no declaration is a refusal (1). A malformed competence is wrong usage
    // (2).
    const CliRun missing = Cli({"--home", home.root(), "recalc", "123420", "202402", "0"});
    EXPECT_EQ(missing.rc, 1);
    EXPECT_TRUE(missing.err.contains(QString::fromUtf8("Declaração não encontrada")))
        << missing.err.toStdString();
    EXPECT_EQ(Cli({"--home", home.root(), "recalc", "123420", "2024x", "0"}).rc, 2);
}

TEST(CommandLine, RecalcRefusesADeclarationThatIsNotOpen) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        vardo::test::Insert(s->db(), "DclMensal",
                            {{"ctrInscMun", 123420},
                             {"dcmCompet", 202401},
                             {"dcmSeq", 0},
                             {"dcmSituacao", "E"},
                             {"dcmTotRec", 10.0}});
        vardo::test::Insert(s->db(), "Escrit",
                            {{"ctrInscMun", 123420},
                             {"dcmCompet", 202401},
                             {"dcmSeq", 0},
                             {"escTipoEsc", 1},
                             {"escNumSubDecl", 0},
                             {"escSituacao", "E"},
                             {"escTotRec", 10.0}});
    }
    // The declaration is in state E, so recalc exits 1 with nothing on standard output. The stored
    // "E10.0" shows the bookkeeping's state and total were not rewritten.
    const CliRun r = Cli({"--home", home.root(), "recalc", "123420", "202401", "0"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->db().scalar("select escSituacao || escTotRec from Escrit").toString(), "E10.0");
}

}  // namespace

namespace {

TEST(CommandLine, DeclarantAddRunsTheRegisterRules) {
    TestHome home;
    // The file uses plain ctr fields, ContResp. fields for the single accountant and QuadSoc.n.
    // fields for numbered partners. Lines starting with # are ignored.
    const QByteArray society =
        QString::fromUtf8(
            "# declarante de teste\n"
            "ctrInscMun=00123420\nctrNome=Sociedade Um\nctrCNPJCPF=11.222.333/0001-81\n"
            "ctrEndRua=Rua A\nctrEndNum=10\nctrEndCEP=90000-000\nctrEndFone=(51)3333-4444\n"
            "ctrEndEMail=um@exemplo.com.br\nctrEscSocProf=V\n"
            "ContResp.ctdCNPJCPF=12345678909\nContResp.ctdNome=Contador\n"
            "ContResp.ctdEndRua=Rua B\nContResp.ctdEndNum=20\nContResp.ctdEndCEP=90000001\n"
            "ContResp.ctdEndMun=Quelmar\nContResp.ctdEndUF=RS\n"
            "ContResp.ctdEndFone=(51)3333-5555\nContResp.ctdEndEMail=c@exemplo.com.br\n"
            "QuadSoc.1.qscCNPJCPF=98765432100\nQuadSoc.1.qscNome=Sócio A\n"
            "QuadSoc.1.qscPartic=60\nQuadSoc.1.qscForm=Contador\n")
            .toUtf8();
    home.writeFile("novo.txt", society);
    // A professional society with one partner is refused, as the register form refuses it.
    const CliRun alone =
        Cli({"--home", home.root(), "declarant-add", home.home().path("novo.txt")});
    // With ctrEscSocProf=V and only one partner, the register rule refuses the society.
    EXPECT_EQ(alone.rc, 1);
    EXPECT_TRUE(alone.err.contains(
        QString::fromUtf8("A sociedade de profissionais deve conter no mínimo dois sócios")))
        << alone.err.toStdString();
    home.writeFile("novo.txt", society + QString::fromUtf8("QuadSoc.2.qscCNPJCPF=52998224725\n"
                                                           "QuadSoc.2.qscNome=Sócio B\n"
                                                           "QuadSoc.2.qscPartic=40\n"
                                                           "QuadSoc.2.qscForm=Contador\n")
                                             .toUtf8());
    // Adding a second partner with 40 brings the shares to 100, and the same file is accepted.
    const CliRun ok = Cli({"--home", home.root(), "declarant-add", home.home().path("novo.txt")});
    EXPECT_EQ(ok.rc, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, "declarant: 001234-2-0\n");
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        // The CNPJ is stored with its punctuation stripped.
        EXPECT_EQ(
            s->db()
                .scalar(
                    "select ctrNome || '/' || ctrEscSocProf || '/' || ctrCNPJCPF from CadContrib")
                .toString(),
            "Sociedade Um/V/11222333000181");
        EXPECT_EQ(s->db().scalar("select count(*) from ContResp").toInt(), 1);
        EXPECT_EQ(s->db().scalar("select sum(qscPartic) from QuadSoc").toDouble(), 100);
    }

    // A refused partner leaves nothing of the whole file behind.
    home.writeFile(
        "outro.txt",
        "ctrInscMun=10000224\nctrNome=Dois\nctrCNPJCPF=44555666000181\nctrEndRua=R\n"
        "ctrEndNum=1\nctrEndCEP=90000000\nctrEndFone=(51)3333-4444\nctrEndEMail=d@x.com\n"
        "QuadSoc.1.qscCNPJCPF=11111111111\nQuadSoc.1.qscNome=X\n");
    const CliRun refused =
        Cli({"--home", home.root(), "declarant-add", home.home().path("outro.txt")});
    // An invalid partner CPF rejects the whole file, so the declarant row is not left behind
    // either: the count stays at 1.
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains(QString::fromUtf8("CNPJ/CPF inválido")))
        << refused.err.toStdString();
    auto s = home.session();
    ASSERT_TRUE(s->start());
    EXPECT_EQ(s->db().scalar("select count(*) from CadContrib").toInt(), 1);

    home.writeFile("ruim.txt", "ctrInscMun=10000224\nctrNomeX=Dois\n");
    const CliRun bad = Cli({"--home", home.root(), "declarant-add", home.home().path("ruim.txt")});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.err.contains("linha 2")) << bad.err.toStdString();
}

}  // namespace
