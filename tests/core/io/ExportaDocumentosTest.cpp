/*
 * Checks the document export by reading back the files it writes. For the chosen declarants and
 * range of competences, it writes a provided-services file (SP) and a taken-services file (ST),
 * both named from the clock. Each document becomes one CRLF-terminated line, with every field
 * followed by the separator. Each case stores documents through the fixture's helpers, runs
 * ExportaDocumentos on a request built by pedido(), then splits the file with lines() and picks
 * columns with field(). Refused requests are checked for their message and for leaving no folder
 * behind.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "Rejection.h"
#include "io/ExportaDocumentos.h"
#include "model/Bookkeeping.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

QDateTime Dia(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0));
}

class ExportaDocumentosTest : public OnEachEngine<vardo::test::CalcFixture> {
protected:
    // Registration of a second declarant whose documents must never appear in an export that asks
    // only for kInsc.
    static constexpr int kOutro = 12345628;

    void SetUp() override {
        OnEachEngine<CalcFixture>::SetUp();
        // When the base setup has stopped the test, nothing more is prepared.
        if (stopped()) return;
        // File names come from this clock: 2026-12-14 09:30:41 gives the stamp 202612140930, with
        // the seconds dropped, as in SP202612140930.txt.
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 30, 41)));
        // A nested folder that does not exist yet; the export creates it when it writes, and a
        // refusal leaves it absent.
        pasta = home.home().path("Exportacao/sub");
    }
    void TearDown() override { Clock::setFixed({}); }

    // A provided document with every field the line reads from.
    void prestado(const BookkeepingKey& k, const QString& num, QVariantMap extra = {}) {
        // Day 5 of the key's competence: 202401 gives year 202401 / 100 = 2024 and month 202401 %
        // 100 = 1.
        QVariantMap v{{"svpDtDoc", Dia(k.compet / 100, k.compet % 100, 5)},
                      {"svpEspDoc", 3},
                      {"svpSerDoc", "A1   "},
                      {"svpNumDoc", num},
                      {"svpValServ", 1234.5},
                      {"svpImpAliq", 5.0},
                      {"svpImpValor", 61.72}};
        // A key in extra replaces the default of the same name, since insert overwrites an
        // existing entry.
        for (auto it = extra.begin(); it != extra.end(); ++it) v.insert(it.key(), it.value());
        service(k, v);
    }

    // Asks for kInsc alone, over 202401 to 202402, into pasta; fields are separated by a tab
    // unless sep says otherwise.
    PedidoExportacao pedido(bool prestados, bool tomados, QChar sep = QLatin1Char('\t')) {
        PedidoExportacao p;
        p.inscricoes = {kInsc};
        p.competInicial = 202401;
        p.competFinal = 202402;
        p.prestados = prestados;
        p.tomados = tomados;
        p.separador = sep;
        p.pasta = pasta;
        return p;
    }
    std::vector<ArquivoExportado> exporta(const PedidoExportacao& p) {
        return ExportaDocumentos(db(), ui, p);
    }
    // The lines of an exported file, decoded from the Windows code page.
    QStringList lines(const QString& name) {
        const QByteArray bytes = FileBytes(QDir(pasta).filePath(name));
        // Every line, the last included, must end in CRLF, so the split leaves one empty piece
        // after the final CRLF, which removeLast drops.
        EXPECT_TRUE(bytes.endsWith("\r\n")) << name.toStdString();
        QStringList out = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
        out.removeLast();
        return out;
    }
    // Field n (from 1) of each line.
    static QStringList field(const QStringList& ls, int n, QChar sep = QLatin1Char('\t')) {
        QStringList out;
        // section counts from 0, so field 2 is section 1; because each line ends with a separator,
        // a section past the last field is empty.
        for (const QString& l : ls) out << l.section(sep, n - 1, n - 1);
        return out;
    }

    RecordingInteraction ui;
    QString pasta;
};

// Of a competence with a rectifying declaration only its documents go; of one
// with complementary declarations every declaration's, the latest first.
TEST_P(ExportaDocumentosTest, OnlyTheLatestDeclarationOfACompetenceIsExported) {
    // Three declarations of 202401, each with document 1; the export yields a single 202401 line.
    for (int seq : {0, 1, 21}) prestado(bookkeeping(TipoEsc::RecBruta, 0, 202401, seq), "1");
    // Written in another order than the one they come back in.
    prestado(bookkeeping(TipoEsc::RecBruta, 0, 202402, 0), "20");
    prestado(bookkeeping(TipoEsc::RecBruta, 0, 202402, 3), "23");
    // The same bookkeeping as document 20, written as a key, so documents 20 and 21 share
    // declaration 0 of 202402.
    prestado({kInsc, 202402, 0, TipoEsc::RecBruta, 0}, "21");
    // Outside the range or of a declarant not chosen: never.
    prestado(bookkeeping(TipoEsc::RecBruta, 0, 202403, 0), "30");
    // Raw rows for the other declarant in a competence inside the range, so only the registration
    // filter keeps them out.
    Insert(db(), "CadContrib", {{"ctrInscMun", kOutro}, {"ctrSaldoComp", 0.0}});
    Insert(db(), "ServPrest",
           {{"ctrInscMun", kOutro},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"svpTipoReg", "P"},
            {"svpSeqDoc", 99},
            {"svpNumDoc", "9"}});

    const auto files = exporta(pedido(true, false));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].nome.toStdString(), "SP202612140930.txt");
    EXPECT_EQ(files[0].linhas, 4);
    const QStringList ls = lines(files[0].nome);
    EXPECT_EQ(field(ls, 2), QStringList({"202401", "202402", "202402", "202402"}));
    // Field 10 is the document number: 202402 gives 23 from declaration 3 first, then 20 and 21 of
    // declaration 0.
    EXPECT_EQ(field(ls, 10), QStringList({"1", "23", "20", "21"}));
    EXPECT_FALSE(QFile::exists(QDir(pasta).filePath("ST202612140930.txt")));
}

// Every field of a provided document, numbers in their shortest form with
// the decimal comma, the series and number trimmed, the tax only for NFS-e.
TEST_P(ExportaDocumentosTest, ProvidedLinesCarryTheTwentyTwoFieldsTheImportReads) {
    const BookkeepingKey comum = bookkeeping(TipoEsc::RecBruta, 0, 202401, 0);
    // Series and number arrive padded with spaces; the line shows them trimmed, with the number's
    // leading zeros kept.
    prestado(comum, " 000123 ",
             {{"svpSTValor", 0.35},
              {"svpSTInscMun", 12345628},
              {"svpCNPJCPFTom", "11222333000181"},
              {"svpNuTiq", 77},
              {"svpMun", "Quelmar"},
              {"svpUF", "RS"},
              {"svpPassAer", 10.0},
              {"svpDiarias", 2.25},
              {"svpRedBaseCalc", 40.0}});
    // Nothing optional given: zeros where a number is expected, empty where
    // the import takes an empty field for none.
    service({kInsc, 202401, 0, TipoEsc::NFSE, 0}, {{"svpDtDoc", Dia(2024, 1, 31)},
                                                   {"svpEspDoc", 88},
                                                   {"svpNumDoc", "0"},
                                                   {"svpValServ", 100.0},
                                                   {"svpImpValor", 5.5},
                                                   {"svpCNPJCPFTom", "12345678909"}});
    bookkeeping(TipoEsc::NFSE, 0, 202401, 0);

    const QStringList ls = lines(exporta(pedido(true, false, QLatin1Char('<')))[0].nome);
    ASSERT_EQ(ls.size(), 2);
    // Here 1234.5 is written 1234,5 and 5.0 is written 5; field 3 holds 1 for this bookkeeping and
    // 20 for the NFS-e one, and field 4 holds the sub-declaration.
    EXPECT_EQ(ls[0].toStdString(),
              "123420<202401<1<0<P<N<20240105<3<A1<000123<1234,5<5<0,35<12345628<11222333000181<"
              "77<Quelmar<RS<10<2,25<40<0<");
    // The NFS-e tax 5,5 lands in field 22, where the first line has 0; numeric fields not given
    // are 0, and text fields not given are empty.
    EXPECT_EQ(ls[1].toStdString(),
              "123420<202401<20<0<P<N<20240131<88<<0<100<0<0<<12345678909<<<<0<0<<5,5<");
    // 22 separators, one after each of the 22 fields.
    EXPECT_EQ(ls[0].count(QLatin1Char('<')), 22);
}

// The taken document: a blank for a date never given, the rate of
// substitution before that of joint liability, the withheld tax cut to the
// cent, the work's amounts only for its subcontracting.
TEST_P(ExportaDocumentosTest, TakenLinesCarryTheTwentySixFields) {
    const BookkeepingKey comum = bookkeeping(TipoEsc::RecBruta, 0, 202402, 0);
    // No document date is given, so field 6 is a single space, and the payment date fills field 7.
    taken(comum, {{"svtEspDoc", 3},
                  {"svtSerDoc", "U"},
                  {"svtNumDoc", "55"},
                  {"svtValTot", 200.0},
                  {"svtAliqST", 0.0},
                  {"svtAliqRS", 2.5},
                  {"svtValRS", 5.0},
                  {"svtValST", 1.239},
                  {"svtPrestCNPJCPF", "11222333000181"},
                  {"svtPrestNome", "Prestador Ltda"},
                  {"svtDtPag", Dia(2024, 2, 20)},
                  {"svtMaterial", 9.0}});
    // Subcontracting record S of a construction bookkeeping with sub-declaration 4; its line shows
    // type 11 in field 3 and 4 in field 4.
    const BookkeepingKey obra = bookkeeping(TipoEsc::CCiv, 4, 202402, 0);
    taken(obra, {{"svtTipoReg", "S"},
                 {"svtDtDoc", Dia(2024, 2, 3)},
                 {"svtEspDoc", 99},
                 {"svtNumDoc", "7"},
                 {"svtValTot", 50.0},
                 {"svtAliqST", 3.0},
                 {"svtAliqRS", 2.0},
                 {"svtPrestInscMun", 12345628},
                 {"svtMatObra", 4321},
                 {"svtTipoServ", 2},
                 {"svtMaterial", 1.5},
                 {"svtSubEmpreitado", 8.0},
                 {"svtValCPOM", 0.5},
                 {"svtAliqCPOM", 1.0},
                 {"svtRedBaseCalc", 40.0}});

    const auto files = exporta(pedido(false, true));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].nome.toStdString(), "ST202612140930.txt");
    const QStringList ls = lines(files[0].nome);
    ASSERT_EQ(ls.size(), 2);
    // Field 14 is the joint-liability rate 2,5 because the substitution rate is 0; 1.239 becomes
    // 1,23, cut rather than rounded to 1,24; material 9 is not written.
    EXPECT_EQ(ls[0].toStdString(),
              "123420\t202402\t1\t0\tN\t \t20240220\t3\tU\t55\t\t200\t0\t2,5\t1,23\t5\t\t"
              "11222333000181\tPrestador Ltda\t\t0\t\t\t\t0\t0\t");
    // Field 14 is 3, the substitution rate, even though a joint-liability rate of 2 is given;
    // material 1,5, subcontracted 8, CPOM value 0,5 and rate 1 appear only on this S line.
    EXPECT_EQ(ls[1].toStdString(),
              "123420\t202402\t11\t4\tS\t20240203\t \t99\t\t7\t2\t50\t0\t3\t0\t0\t12345628\t\t\t"
              "4321\t40\t1,5\t8\t0\t0,5\t1\t");
}

TEST_P(ExportaDocumentosTest, BothFilesShareOneStampAndReplaceAnExportOfTheSameMinute) {
    prestado(bookkeeping(TipoEsc::RecBruta, 0, 202401, 0), "1");
    taken({kInsc, 202401, 0, TipoEsc::RecBruta, 0}, {{"svtNumDoc", "2"}});
    // The folder must exist before an old file carrying the same stamp can be placed in it.
    QDir().mkpath(pasta);
    QFile old(QDir(pasta).filePath("SP202612140930.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("linha antiga\r\nmais uma\r\noutra\r\n");
    old.close();

    const auto files = exporta(pedido(true, true));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].nome.toStdString(), "SP202612140930.txt");
    EXPECT_EQ(files[1].nome.toStdString(), "ST202612140930.txt");
    // The three old lines are gone: the file holds only the one exported document.
    EXPECT_EQ(lines(files[0].nome).size(), 1);
    EXPECT_EQ(lines(files[1].nome).size(), 1);
    EXPECT_EQ(field(lines(files[1].nome), 10), QStringList({"2"}));
}

TEST_P(ExportaDocumentosTest, RefusalsWriteNothing) {
    prestado(bookkeeping(TipoEsc::RecBruta, 0, 202401, 0), "1");
    PedidoExportacao p = pedido(true, true);
    p.competInicial = 202402;
    p.competFinal = 202401;
    EXPECT_EQ(vardo::test::RefusalMessage([&] { exporta(p); }),
              QString::fromUtf8(kCompetenciaFinalMenor));
    // The order of the competences is checked before the destination folder is created.
    EXPECT_FALSE(QDir(pasta).exists());

    // A destination below a file cannot be made.
    home.writeFile("arquivo", "x");
    p = pedido(true, true);
    // The parent of sub is a plain file, so the folder cannot be made.
    p.pasta = home.home().path("arquivo/sub");
    EXPECT_EQ(vardo::test::RefusalMessage([&] { exporta(p); }),
              QString::fromUtf8(kErroCriacaoArquivoExportacao));
}

TEST(ExportacaoPossivel, NeedsAFileAFolderADeclarantAndACompetence) {
    PedidoExportacao p;
    p.inscricoes = {123420};
    p.prestados = true;
    p.pasta = QStringLiteral("/tmp/x");
    EXPECT_TRUE(ExportacaoPossivel(p, 1));
    // With 0 as the second argument the export is impossible even though the request itself is
    // complete.
    EXPECT_FALSE(ExportacaoPossivel(p, 0));
    PedidoExportacao semArquivo = p;
    semArquivo.prestados = false;
    // With neither file asked for there is nothing to write; asking for taken documents alone is
    // enough.
    EXPECT_FALSE(ExportacaoPossivel(semArquivo, 1));
    semArquivo.tomados = true;
    EXPECT_TRUE(ExportacaoPossivel(semArquivo, 1));
    PedidoExportacao semPasta = p;
    // A folder made only of blanks counts as no folder.
    semPasta.pasta = QStringLiteral("   ");
    EXPECT_FALSE(ExportacaoPossivel(semPasta, 1));
    PedidoExportacao ninguem = p;
    ninguem.inscricoes.clear();
    EXPECT_FALSE(ExportacaoPossivel(ninguem, 1));
}

VARDO_ON_EACH_ENGINE(ExportaDocumentosTest);

}  // namespace
