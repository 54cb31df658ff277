/*
 * Runs entry-add once per case on one shared home, with --yes and a fixed date, against the seq 21
 * declaration of January 2024 for declarant 123420. Cases run in order and change the same
 * database, so a later case sees what earlier ones stored, as the vehicle and professional counts
 * show. Each case gives the bookkeeping type, the input file, the expected exit code and the exact
 * standard output or a piece of standard error. It can also give a query whose row is compared
 * with the expected slash-joined values.
 */
#include "TestHome.h"

#include "Cli.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Insert;
using vardo::test::Row;
using vardo::test::TestHome;

namespace {

// entry-add reaches the smaller tabs as it reaches the document grids: a
// form's one record and the micro-enterprise's own month are row 1, a grid
// takes its rows, and each passes through the tab's rules. A declarant with
// one bookkeeping of each type in January 2024, and a rectifying
// declaration of it for the tax paid with other vouchers.
TEST(EntryAddOtherTabs, ReachesEachTabThroughItsRules) {
    TestHome home;
    {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Database& db = s->db();
        Insert(db, "CadContrib", {{"ctrInscMun", 123420}});
        // Seq 0 is sent and delivered while seq 21 is open; both carry a total of 100.
        for (int seq : {0, 21})
            Insert(db, "DclMensal",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", 202401},
                    {"dcmSeq", seq},
                    {"dcmSituacao", seq == 0 ? "E" : "A"},
                    {"dcmEntregue", seq == 0 ? "V" : "F"},
                    {"dcmTotRec", 100.0}});
        // Each type gets a bookkeeping row under both declarations.
        for (int tipo : {1, 6, 7, 8, 13, 14, 17, 18})
            for (int seq : {0, 21})
                Insert(db, "Escrit",
                       {{"ctrInscMun", 123420},
                        {"dcmCompet", 202401},
                        {"dcmSeq", seq},
                        {"escTipoEsc", tipo},
                        {"escNumSubDecl", 0},
                        {"escSituacao", seq == 0 ? "R" : "A"}});
    }
    // One entry-add run. The cases show the rules: 1.000,00 is stored as 1000, the lowercase
    // prefix abc1 is stored as ABC1 and is later refused as a duplicate even with a leading space,
    // and professionals are accepted through quadro 9 or through the form name alike.
    struct Case {
        const char* tipo;
        QByteArray file;
        int rc;
        QString out;  // standard output, or what standard error holds
        // A null query skips the database check for the case.
        const char* query;
        // For type 13, 2.000 plus 550 over the UFM value of 100 gives 25.5; the next type 13 case
        // adds 2.550 to that same single row, so 5.100 gives 51.
        QString stored;
    } cases[] = {
        {"6", "8.1.gcpTotFolha=1.000,00\n8.1.gcpEncFGTS=80\n", 0, "entries: 1\n",
         "select gcpTotFolha, gcpFerias, gcpEncFGTS from HigSeg", "1000/0/80"},
        {"7",
         "9.1.prfCNPJCPF=111.444.777-35\n9.1.prfNome= Bruno \n9.1.prfForm=Dentista\n"
         "TfrDclMensAlFxProf.2.prfCNPJCPF=52998224725\nTfrDclMensAlFxProf.2.prfNome=Ana\n"
         "TfrDclMensAlFxProf.2.prfForm=Médica\n",
         0, "entries: 2\n", "select count(*), min(prfNome), min(prfSocio) from IdProf", "2/Ana/F"},
        {"7", "9.1.prfCNPJCPF=390.533.447-05\n9.1.prfNome=Carla\n", 1,
         "linha 1: Formação não foi informado", "select count(*) from IdProf", "2"},
        {"8", "10.1.vclPrefixo=abc1\n10.2.vclPrefixo=ABC2\n", 0, "entries: 2\n",
         "select min(vclPrefixo), max(vclPrefixo) from Veiculo", "ABC1/ABC2"},
        {"8", "10.1.vclPrefixo= abc1\n", 1,
         "linha 1: Já existe um veículo com o prefixo informado.", "select count(*) from Veiculo",
         "2"},
        {"13",
         "21.1.micValUFM=100\n21.1.micRecCom=2.000\n21.1.micOutRec=550\n"
         "22.1.dcmDesenqME=V\n22.1.dcmDtDesenqME=15/01/2024\n22.1.dcmMotDesenqME=1\n",
         0, "entries: 2\n",
         "select micRecTotUFM, dcmValUFM, dcmDesenqME, dcmMotDesenqME from OutRecMicEmp o "
         "join DclMensal d on d.dcmCompet = o.dcmCompet and d.dcmSeq = o.dcmSeq",
         "25.5/100/V/1"},
        // The month's one row changes where it stands.
        {"13", "21.1.micRecInd=2.550\n", 0, "entries: 1\n",
         "select count(*), max(micRecTotUFM) from OutRecMicEmp", "1/51"},
        {"13", "21.2.micRecInd=1\n", 1, "o quadro 21 tem uma linha só, a linha 1", nullptr, {}},
        {"13", "21.1.dcmCompet=202402\n", 1, "campo desconhecido: 21.1.dcmCompet", nullptr, {}},
        {"14", "23.1.escValRecEst=12.345,67\n23.1.escAliqEst=5\n", 0, "entries: 1\n",
         "select escAliqEst from Escrit where escTipoEsc = 14 and dcmSeq = 21", "5"},
        {"14", "23.1.escAliqEst=12\n", 1,
         "linha 1: Alíquota maior do que o máximo permitido (10,00%).",
         "select escAliqEst from Escrit where escTipoEsc = 14 and dcmSeq = 21", "5"},
        {"17", "27.1.escAtoCooper=300\n", 0, "entries: 1\n",
         "select escAtoCooper from Escrit where escTipoEsc = 17 and dcmSeq = 21", "300"},
        {"18", "27.1.escDedMateriais=100,5\n27.1.escDedProfissionais=x\n", 1,
         "linha 2: O valor do repasse para profissionais não é um valor numérico válido.",
         "select escDedMateriais from Escrit where escTipoEsc = 18 and dcmSeq = 21", ""},
        {"1", "24.1.dcmValRecOutGuias=100,01\n", 1,
         "linha 1: Valor Recolhido em Outras Guias não pode exceder à soma dos Totais a "
         "Recolher.",
         "select dcmValRecOutGuias from DclMensal where dcmSeq = 21", ""},
        {"1", "24.1.dcmValRecOutGuias=100\n", 0, "entries: 1\n",
         "select dcmValRecOutGuias from DclMensal where dcmSeq = 21", "100"},
    };
    // For type 1, 100,01 of other vouchers is refused and 100 is accepted, so a value equal to the
    // limit passes.
    for (const Case& c : cases) {
        home.writeFile("lancamentos.txt", c.file);
        // --today pins the date and --yes answers any confirmation.
        const CliRun r =
            Cli({"--home", home.root(), "--yes", "--today", "2024-02-10", "entry-add", "00123420",
                 "202401", "21", c.tipo, home.home().path("lancamentos.txt")});
        EXPECT_EQ(r.rc, c.rc) << c.file.toStdString() << r.err.toStdString();
        // On success the output is compared exactly; on failure only the expected part of standard
        // error is looked for.
        if (c.rc == 0)
            EXPECT_EQ(r.out, c.out) << c.file.toStdString();
        else
            EXPECT_TRUE(r.err.contains(c.out)) << r.err.toStdString();
        if (!c.query) continue;
        // A new session for each case reads what the run left.
        auto s = home.session();
        ASSERT_TRUE(s->start());
        EXPECT_EQ(Row(s->db(), QString::fromUtf8(c.query)), c.stored) << c.file.toStdString();
    }
}

}  // namespace
