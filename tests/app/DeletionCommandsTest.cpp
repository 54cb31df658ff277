/*
 * Tests delete-declaration, delete-annual and purge-declarations against declarations written
 * directly into the tables. declaracao adds a monthly declaration with its bookkeeping rows, plus
 * a work row for each type 11 entry. anual adds an annual declaration, and stored reads everything
 * back as one string. Each deleting command is run both without and with --yes, and a refusal must
 * leave stored() as it was.
 */
#include "TestHome.h"

#include "Cli.h"
#include "db/Database.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Cli;
using vardo::test::CliRun;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::TestHome;

namespace {

// A declarant with declarations written straight into the tables.
class DeletionCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "CadContrib", {{"ctrInscMun", 123420}, {"ctrNome", "Alfa Ltda"}});
    }
    // Each escrits pair is a bookkeeping type and a work number, and each is written with the
    // declaration's situation.
    void declaracao(int compet, int seq, const char* situacao,
                    std::vector<std::pair<int, int>> escrits) {  // type, work
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "DclMensal",
               {{"ctrInscMun", 123420},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"dcmSituacao", situacao},
                {"dcmEntregue", "F"}});
        for (const auto& [tipo, obra] : escrits) {
            Insert(s->db(), "Escrit",
                   {{"ctrInscMun", 123420},
                    {"dcmCompet", compet},
                    {"dcmSeq", seq},
                    {"escTipoEsc", tipo},
                    {"escNumSubDecl", obra},
                    {"escSituacao", situacao}});
            // Only type 11 entries also get a CCivObra row with the same key.
            if (tipo == 11)
                Insert(s->db(), "CCivObra",
                       {{"ctrInscMun", 123420},
                        {"dcmCompet", compet},
                        {"dcmSeq", seq},
                        {"escTipoEsc", tipo},
                        {"escNumSubDecl", obra}});
        }
    }
    void anual(int ano, const char* situacao) {
        auto s = home.session();
        ASSERT_TRUE(s->start());
        Insert(s->db(), "DclAnual",
               {{"ctrInscMun", 123420},
                {"dcaAnoBase", ano},
                {"dcaSeq", 0},
                {"dcaSituacao", situacao}});
    }
    // "compet/seq/type/work" of every bookkeeping, and the annual base years.
    QString stored() {
        auto s = home.session();
        EXPECT_TRUE(s->start());
        // Three parts joined by |: the bookkeeping keys as compet/seq/type/work joined by commas,
        // then the monthly competences, then the annual base years. An empty table leaves its part
        // empty, as in ||2023.
        return Column(s->db(),
                      "select cast(dcmCompet as varchar(6)) || '/' || cast(dcmSeq as varchar(3)) "
                      "|| '/' || cast(escTipoEsc as varchar(2)) || '/' || cast(escNumSubDecl as "
                      "varchar(4)) from Escrit order by dcmCompet, dcmSeq, escTipoEsc, "
                      "escNumSubDecl")
                   .join(",") +
               "|" +
               Column(s->db(), "select dcmCompet from DclMensal order by dcmCompet").join(",") +
               "|" +
               Column(s->db(), "select dcaAnoBase from DclAnual order by dcaAnoBase").join(",");
    }
    CliRun run(QStringList args) { return Cli(QStringList{"--home", home.root()} + args); }
    TestHome home;
};

// A line of the declaration list goes only when the question is answered
// yes; a sent one is refused with its message; /OBRA deletes one work.
TEST_F(DeletionCommands, DeleteDeclarationAsksRefusesAndDeletesOneLine) {
    // 202406 is sent (E); 202407 is open (A) and has three works of type 11.
    declaracao(202406, 0, "E", {{1, 0}});
    declaracao(202407, 0, "A", {{1, 0}, {4, 0}, {11, 0}, {11, 1}, {11, 2}});
    const QString antes = stored();

    // Without --yes the confirmation is printed with its default answer, Cancelar; the code is 1
    // and nothing is deleted.
    CliRun r = run({"delete-declaration", "00123420", "202407", "0", "4"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err,
              QString::fromUtf8("Confirma a exclusão do registro selecionado ? [Cancelar]\n"));
    EXPECT_EQ(stored(), antes);

    // A sent declaration is refused even with --yes, and the message ends standard error.
    r = run({"--yes", "delete-declaration", "001234-2-0", "202406", "0", "1"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.endsWith(
        QString::fromUtf8("Não é possível excluir uma declaração que já foi enviada\n")))
        << r.err.toStdString();
    EXPECT_EQ(stored(), antes);

    r = run({"--yes", "delete-declaration", "00123420", "202407", "0", "4"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromUtf8("excluída: 00123420 202407 0 4\n"));
    // The type/work form deletes one work's bookkeeping; works 0 and 1 remain, and so do both
    // DclMensal rows.
    r = run({"--yes", "delete-declaration", "00123420", "202407", "0", "11/2"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(stored(), "202406/0/1/0,202407/0/1/0,202407/0/11/0,202407/0/11/1|202406,202407|");
    // Work 0 cannot be deleted.
    r = run({"--yes", "delete-declaration", "00123420", "202407", "0", "11/0"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, QString::fromUtf8("Obra 0 (zero) não pode ser excluída\n"));

    // A work on a type other than 11, type 21 and a non-numeric work are each usage errors.
    for (const char* tipo : {"1/2", "21", "11/x"}) {
        r = run({"--yes", "delete-declaration", "00123420", "202407", "0", tipo});
        EXPECT_EQ(r.rc, 2) << tipo;
    }
}

TEST_F(DeletionCommands, DeleteAnnualDeletesAnOpenAnnualDeclaration) {
    anual(2023, "E");
    anual(2024, "A");
    // 2023 is sent, so it is refused; 2024 is open and gets deleted, which leaves only 2023.
    EXPECT_EQ(run({"--yes", "delete-annual", "00123420", "2023", "0"}).rc, 1);
    const CliRun r = run({"--yes", "delete-annual", "00123420", "2024", "0"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(stored(), "||2023");
    // A six-digit competence given where a base year belongs is a usage error.
    EXPECT_EQ(run({"delete-annual", "00123420", "202401", "0"}).rc, 2);
}

// The purge list, one line per declaration; --all deletes them all once the
// question is answered yes.
TEST_F(DeletionCommands, PurgeDeclarationsListsAndDeletesTheOldOnes) {
    declaracao(201805, 0, "E", {{1, 0}});
    declaracao(202406, 0, "E", {{1, 0}});
    declaracao(202407, 0, "A", {{1, 0}});
    anual(2016, "E");
    anual(2023, "E");
    // The list holds the 201805 and 202407 monthly declarations and the 2016 annual one; 202406
    // and 2023 are not on it.
    const QString lista =
        "Mensal 001234-2-0 201805 0\nMensal 001234-2-0 202407 0\n"
        "Anual 001234-2-0 2016 0\n";
    CliRun r = run({"purge-declarations"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, lista);

    // --all without --yes is refused with code 1 and deletes nothing.
    r = run({"purge-declarations", "--all"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(stored(), "201805/0/1/0,202406/0/1/0,202407/0/1/0|201805,202406,202407|2016,2023");

    r = run({"--yes", "purge-declarations", "--all"});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    // With --yes the same list is printed, followed by the count of the three deleted.
    EXPECT_EQ(r.out, lista + "apagadas: 3\n");
    EXPECT_EQ(stored(), "202406/0/1/0|202406|2023");
    // An unknown option is a usage error.
    EXPECT_EQ(run({"purge-declarations", "--everything"}).rc, 2);
}

}  // namespace
