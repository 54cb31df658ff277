#include "OlderDatabase.h"
#include "TestHome.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::TestHome;

namespace {

struct CliRun {
    int rc;
    QString out, err;
};

CliRun Cli(QStringList args) {
    QString out, err;
    QTextStream o(&out), e(&err);
    const int rc = RunCommandLine(args, o, e);
    o.flush();
    e.flush();
    return {rc, out, err};
}

TEST(CommandLine, InitCreatesAndInfoReports) {
    TestHome home;
    const CliRun init = Cli({"--home", home.root(), "init"});
    EXPECT_EQ(init.rc, 0) << init.err.toStdString();
    EXPECT_EQ(init.out, "schema: 14\n");

    const CliRun info = Cli({"info", "--home=" + home.root()});
    EXPECT_EQ(info.rc, 2);  // options come before the command

    const CliRun info2 = Cli({"--home=" + home.root(), "info"});
    EXPECT_EQ(info2.rc, 0);
    EXPECT_EQ(info2.out,
              "mode: CONTRIB\nhome: " + home.home().root() + "\nschema: 14\ndeclarants: 0\n");
}

TEST(CommandLine, WrongUsageExits2) {
    for (const QStringList& args : {QStringList{}, QStringList{"--home"}, QStringList{"frobnicate"},
                                    QStringList{"--bogus", "init"}, QStringList{"init", "extra"}}) {
        const CliRun r = Cli(args);
        EXPECT_EQ(r.rc, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("uso: vardodec")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(CommandLine, ARefusalExits1WithTheProgramsMessage) {
    TestHome home;
    {
        auto db = home.openDirect();
        vardo::test::BuildDatabaseAtVersion(*db, 12);
    }
    const CliRun r = Cli({"--home", home.root(), "init"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.startsWith(QString::fromUtf8("Não foi possível atualizar a versão.")))
        << r.err.toStdString();

    home.writeFile("vardodec.ini", "[Recepcao]\nPorta=cem\n");
    const CliRun bad = Cli({"--home", home.root(), "info"});
    EXPECT_EQ(bad.rc, 1);
    EXPECT_TRUE(bad.err.contains("vardodec.ini")) << bad.err.toStdString();
}

TEST(CommandLine, UpgradeMessagesGoToStandardErrorAndOutputStaysClean) {
    TestHome home;
    {
        auto db = home.openDirect();
        vardo::test::BuildDatabaseAtVersion(*db, 11);
    }
    const CliRun r = Cli({"--home", home.root(), "init"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "schema: 14\n");
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Cópia de segurança realizada")))
        << r.err.toStdString();
}

}  // namespace
