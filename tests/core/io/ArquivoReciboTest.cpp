/*
 * Tests the receipt file: finding a declarant's sent declarations, exporting one receipt to an
 * archive, and importing receipt archives. An import marks the matching declarations delivered and
 * stores their receipts. The export side checks the name rules, the twelve columns written and
 * every refusal message. The import side checks the outcome recorded for each row, that a failing
 * row is undone alone, and that a damaged archive stores nothing. receiptFile builds archives as
 * another installation would, and state reads a monthly declaration's flags as one string.
 */
#include "EngineFixture.h"

#include "db/TextTable.h"
#include "io/ArquivoRecibo.h"
#include "transmit/Zip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::EngineFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::Row;

namespace {

constexpr int kInsc = 123420;

QString U(const char* s) {
    return QString::fromUtf8(s);
}

// Seeds a monthly declaration and its Escrit row with the same situation, so state() reads e.g.
// "F/P/P" for AddMonthly(..., "P", "F").
void AddMonthly(Database& db, int compet, int seq, const char* situacao, const char* entregue,
                const char* origem = "D") {
    Insert(db, "DclMensal",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", compet},
            {"dcmSeq", seq},
            {"dcmSituacao", situacao},
            {"dcmEntregue", entregue},
            {"dcmOrigem", origem}});
    Insert(db, "Escrit",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", compet},
            {"dcmSeq", seq},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"escSituacao", situacao}});
}

// Builds one Recibo row of the twelve exported columns; rcbAut is derived from the key, e.g.
// Receipt("M", 202401, 0) gives "AUT-202401-0".
QVariantMap Receipt(const char* tipo, int compet, int seq, double imposto = 61.73) {
    return {{"ctrInscMun", kInsc},
            {"rcbTipo", tipo},
            {"rcbCompet", compet},
            {"rcbDclSeq", seq},
            {"rcbValRecBruta", 2469.0},
            {"rcbValImp", imposto},
            {"rcbAut", QStringLiteral("AUT-%1-%2").arg(compet).arg(seq)},
            {"rcbNome", U("Loja Um Ação")},
            {"rcbEndRua", "Rua A"},
            {"rcbEndComplem", "sala 2"},
            {"rcbDtHrRec", QDateTime(QDate(2024, 4, 2), QTime(14, 30, 5))},
            {"rcbDtVenc", QDateTime(QDate(2024, 4, 10), QTime(0, 0))}};
}

class ArquivoReciboTest : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        if (stopped()) return;
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Loja Um"}});
    }
    // The import works in the temp folder; an empty folder shows its intermediate files were
    // removed.
    bool tempEmpty() const { return QDir(home.home().temp()).entryList(QDir::Files).isEmpty(); }
    // A receipt file with the rows given, as another installation writes it;
    // the rows stay out of this installation's Recibo.
    QString receiptFile(const std::vector<QVariantMap>& rows, const QString& name = "r.zip") {
        // The current receipts are recorded so the check below can show the restore put back
        // exactly the same rcbAut values.
        const QStringList kept = Column(db(), "select rcbAut from Recibo");
        // The current receipts are parked in a scratch table so Recibo holds only the given rows
        // while it is exported, then they are put back.
        db().exec("create table RcbGuardado as select * from Recibo");
        db().exec("delete from Recibo");
        for (const QVariantMap& r : rows) Insert(db(), "Recibo", r);
        const QString dir = home.root() + "/mk";
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        // Rows are written monthly first, then annual, then the rest, each by competence; the
        // import tests rely on this order to match outcomes to rows.
        EXPECT_TRUE(ExportTableToText(db(), "Recibo.txt", dir,
                                      "select * from Recibo order by case rcbTipo when 'M' then 1 "
                                      "when 'A' then 2 else 3 end, rcbCompet"));
        db().exec("delete from Recibo");
        db().exec("insert into Recibo select * from RcbGuardado");
        db().exec("drop table RcbGuardado");
        EXPECT_EQ(Column(db(), "select rcbAut from Recibo"), kept);
        const QString out = home.root() + QLatin1Char('/') + name;
        EXPECT_TRUE(ZipFiles({dir + "/Recibo.txt", dir + "/Recibo.sch"}, out, true));
        return out;
    }
    // Joins dcmEntregue and dcmSituacao with escSituacao, e.g. "V/E/E" for a delivered, sent
    // declaration.
    QString state(int compet, int seq) {
        return Row(db(), QStringLiteral("select dcmEntregue, dcmSituacao from DclMensal where "
                                        "dcmCompet = %1 and dcmSeq = %2")
                             .arg(compet)
                             .arg(seq)) +
               "/" +
               Row(db(), QStringLiteral("select escSituacao from Escrit where dcmCompet = %1 and "
                                        "dcmSeq = %2")
                             .arg(compet)
                             .arg(seq));
    }
    RecordingInteraction ui;
};

TEST_P(ArquivoReciboTest, ExportWritesOneRowWithTheTwelveColumnsAndImportMarksDelivered) {
    AddMonthly(db(), 202403, 0, "E", "V");
    Insert(db(), "Recibo", Receipt("M", 202403, 0));

    // The search lists the sent monthly declaration.
    const std::vector<ReciboEnviado> list = LocalizaRecibos(db(), ui, "123420");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(TipoReciboTexto(list[0].chave.tipo), "Mensal");
    EXPECT_EQ(CompetReciboTexto(list[0].chave.compet), "03/2024");

    // ".txt" chosen: the same name with ".zip" is written.
    const QString written =
        ExportaRecibo(db(), home.home(), ui, {list[0].chave}, home.root() + "/recibo.txt");
    // Choosing "recibo.txt" writes "recibo.zip" instead, and the returned path is the written one.
    ASSERT_EQ(written, home.root() + "/recibo.zip") << ui.texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.root() + "/recibo.txt"));
    EXPECT_EQ(ui.texts("inform"), QStringList{U("Exportação concluída com sucesso.")});
    EXPECT_TRUE(tempEmpty());
    QStringList entries;
    ASSERT_TRUE(ArchiveEntries(written, &entries));
    entries.sort();
    EXPECT_EQ(entries, QStringList({"Recibo.sch", "Recibo.txt"}));

    const QString dir = home.root() + "/look";
    ASSERT_TRUE(ExtractArchive(written, dir));
    QStringList columns;
    int rows = 0;
    // Every record of the exported text table is read to count rows and capture the column names
    // in file order.
    ASSERT_TRUE(ReadTextTable(dir + "/Recibo.txt", "Recibo", [&](const TextRecord& r) {
        columns = r.columns();
        ++rows;
        return true;
    }));
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, QStringList({"ctrInscMun", "rcbTipo", "rcbCompet", "rcbDclSeq",
                                    "rcbValRecBruta", "rcbValImp", "rcbAut", "rcbNome", "rcbEndRua",
                                    "rcbEndComplem", "rcbDtHrRec", "rcbDtVenc"}));

    // Here the declaration is prepared and waits: the receipt marks it sent.
    const QString before = Row(db(), "select * from Recibo");
    // The receipt is removed and the declaration put back to prepared and not delivered, so the
    // import has something to mark.
    db().exec("delete from Recibo");
    db().exec("update DclMensal set dcmEntregue = 'F', dcmSituacao = 'P'");
    db().exec("update Escrit set escSituacao = 'P'");
    RecordingInteraction r;
    const ImportacaoRecibo loaded = ImportaRecibos(db(), home.home(), r, written);
    ASSERT_TRUE(loaded.ok) << r.texts().join('\n').toStdString();
    ASSERT_EQ(loaded.linhas.size(), 1u);
    EXPECT_EQ(loaded.linhas[0].desfecho, ReciboImportado::Desfecho::Importado);
    EXPECT_EQ(state(202403, 0), "V/E/E");
    // Every column back but the due date, which a receipt import does not take.
    db().exec("update Recibo set rcbDtVenc = ?", {QDateTime(QDate(2024, 4, 10), QTime(0, 0))});
    EXPECT_EQ(Row(db(), "select * from Recibo"), before);
    EXPECT_EQ(r.texts(), QStringList{U("Importação concluída com sucesso.")});
    EXPECT_TRUE(tempEmpty());
}

TEST_P(ArquivoReciboTest, ExportRefusals) {
    AddMonthly(db(), 202403, 0, "E", "V");
    // Origin "I" keeps 202404 out of the search, so only one declaration is listed.
    AddMonthly(db(), 202404, 0, "E", "V", "I");  // sent from elsewhere: not listed
    Insert(db(), "Recibo", Receipt("M", 202403, 0));
    Insert(db(), "Recibo", Receipt("M", 202404, 0));
    EXPECT_EQ(LocalizaRecibos(db(), ui, "123420").size(), 1u);

    const ChaveRecibo k{kInsc, "M", 202403, 0};
    const ChaveRecibo outro{kInsc, "M", 202404, 0};
    // An existing target file; refusing the replace question must leave its bytes as they are.
    home.writeFile("existe.zip", "velho");
    const struct {
        QString texto;
        std::vector<ChaveRecibo> sel;
        QString nome;
        bool ok;  // the answer to a question
        QStringList mensagens;
    } cases[] = {
        {"1",
         {},
         home.root() + "/a.zip",
         true,
         {U("Nenhum registro foi selecionado para exportação")}},
        {"1", {k}, "", true, {U("Você não informou o nome do arquivo.")}},
        {"1",
         {k},
         home.root() + "/existe.txt",
         false,
         {U("O arquivo informado já existe, deseja substituí-lo ?")}},
        {"1", {k, outro}, home.root() + "/b.zip", true, {U("Selecione apenas um recibo.")}},
        {"", {}, "", true, {U("Informe a inscrição desejada")}},
        {"999", {}, "", true, {U("Nenhuma declaração enviada para a inscrição pesquisada")}},
    };
    for (const auto& c : cases) {
        RecordingInteraction r;
        r.answerConfirm(c.ok);
        // Cases with texto "1" exercise ExportaRecibo with the given selection and name; the
        // others exercise the search with texto as the inscription.
        if (c.texto == "1") {
            EXPECT_TRUE(ExportaRecibo(db(), home.home(), r, c.sel, c.nome).isEmpty());
        } else {
            EXPECT_TRUE(LocalizaRecibos(db(), r, c.texto).empty());
        }
        EXPECT_EQ(r.texts(), c.mensagens);
    }
    // Choosing "existe.txt" maps to existe.zip, so the no answer above kept the old file.
    EXPECT_EQ(vardo::test::FileBytes(home.root() + "/existe.zip"), "velho");
    // OK replaces it.
    RecordingInteraction r;
    r.answerConfirm(true);
    EXPECT_EQ(ExportaRecibo(db(), home.home(), r, {k}, home.root() + "/existe.txt"),
              home.root() + "/existe.zip");
    EXPECT_NE(vardo::test::FileBytes(home.root() + "/existe.zip"), "velho");
}

TEST_P(ArquivoReciboTest, ImportTakesEachRowByItselfAndReportsTheLastProblem) {
    AddMonthly(db(), 202401, 0, "P", "F");  // waits for its receipt
    AddMonthly(db(), 202402, 0, "A", "F");  // still open: passed over
    AddMonthly(db(), 202405, 0, "E", "V");  // delivered already: passed over
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc},
            {"dcaAnoBase", 2023},
            {"dcaSeq", 0},
            {"dcaSituacao", "F"},
            {"dcaEntregue", "F"}});
    Insert(db(), "PedEst", {{"ctrInscMun", kInsc}, {"pdeTipoAtiv", 1}, {"pdeAlt", "V"}});
    // A stored estimate receipt with tax 1.0, which the imported one with 7.5 must replace rather
    // than join.
    Insert(db(), "Recibo", Receipt("P", 202401, 0, 1.0));  // the estimate's receipt is replaced

    // Listed in the order receiptFile writes them (monthly by competence, then annual, then the
    // rest), so outcomes below line up with these rows.
    const QString file = receiptFile({
        Receipt("M", 202312, 0),        // no such declaration
        Receipt("M", 202401, 0, -5.0),  // imported, its tax kept as 0
        Receipt("M", 202402, 0),
        Receipt("M", 202405, 0),
        Receipt("A", 2023, 0),
        Receipt("P", 202401, 0, 7.5),
    });
    const QString before202405 = state(202405, 0);
    const ImportacaoRecibo loaded = ImportaRecibos(db(), home.home(), ui, file);
    ASSERT_TRUE(loaded.ok) << ui.texts().join('\n').toStdString();
    using D = ReciboImportado::Desfecho;
    std::vector<D> outcomes;
    for (const auto& l : loaded.linhas) outcomes.push_back(l.desfecho);
    // 202312 has no declaration (problem), 202401 waits (imported), 202402 is open and 202405
    // already delivered (both ignored). The annual and estimate rows are imported.
    EXPECT_EQ(outcomes, std::vector<D>({D::Problema, D::Importado, D::Ignorado, D::Ignorado,
                                        D::Importado, D::Importado}));
    // Only the last problem is reported, and here there is one: the missing declaration, with the
    // inscription.
    EXPECT_EQ(ui.texts("inform"),
              QStringList{U("Não foi possível encontrar a declaração mensal.\r123420\r")});

    EXPECT_EQ(state(202401, 0), "V/E/E");
    // The negative tax is stored as 0.
    EXPECT_EQ(Row(db(),
                  "select rcbValImp, rcbAut from Recibo where rcbCompet = 202401 and "
                  "rcbTipo = 'M'"),
              "0/AUT-202401-0");
    EXPECT_EQ(state(202402, 0), "F/A/A");
    EXPECT_EQ(state(202405, 0), before202405);
    // Ignored rows store no receipt: of the monthly ones only 202401 is kept.
    EXPECT_EQ(Column(db(), "select rcbCompet from Recibo where rcbTipo = 'M' order by 1"),
              QStringList{"202401"});
    EXPECT_EQ(Row(db(), "select dcaEntregue from DclAnual"), "V");
    EXPECT_EQ(Row(db(), "select pdeAlt from PedEst"), "F");
    // One estimate receipt remains and it carries the imported tax, so the old one was replaced.
    EXPECT_EQ(Row(db(), "select count(*), max(rcbValImp) from Recibo where rcbTipo = 'P'"),
              "1/7.5");
    EXPECT_TRUE(tempEmpty());
}

TEST_P(ArquivoReciboTest, AFailureOfOneRowUndoesThatRowOnly) {
    AddMonthly(db(), 202401, 0, "P", "F");
    AddMonthly(db(), 202402, 0, "P", "F");
    // Updating the Escrit row of 202401 is made to fail, so that row's import breaks partway.
    failUpdates("Escrit", "new.dcmCompet = 202401");
    const QString file = receiptFile({Receipt("M", 202401, 0), Receipt("M", 202402, 0)});
    const ImportacaoRecibo loaded = ImportaRecibos(db(), home.home(), ui, file);
    // The import as a whole still succeeds; the first row is recorded as a problem.
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.linhas[0].desfecho, ReciboImportado::Desfecho::Problema);
    // The failing row left its declaration and Recibo untouched while the second row was fully
    // imported.
    EXPECT_EQ(state(202401, 0), "F/P/P");
    EXPECT_EQ(state(202402, 0), "V/E/E");
    EXPECT_EQ(Column(db(), "select rcbCompet from Recibo"), QStringList{"202402"});
    EXPECT_EQ(ui.texts("inform"), QStringList{U("Não foi possível importar o recibo.\r123420\r")});
}

TEST_P(ArquivoReciboTest, ABrokenFileIsRefusedWhole) {
    AddMonthly(db(), 202401, 0, "P", "F");
    const QString good = receiptFile({Receipt("M", 202401, 0)});
    // A malformed second line: not even the good first row is stored.
    const QString dir = home.root() + "/mk2";
    ASSERT_TRUE(ExtractArchive(good, dir));
    {
        QFile f(dir + "/Recibo.txt");
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The quote is left open, so the second line cannot be parsed.
        f.write("123420,\"M\r\n");
    }
    const QString broken = home.root() + "/broken.zip";
    ASSERT_TRUE(ZipFiles({dir + "/Recibo.txt", dir + "/Recibo.sch"}, broken, false));
    home.writeFile("lixo.zip", "nada");
    // Both the malformed archive and a non-archive are reported with the same expand error, and
    // neither stores any row.
    for (const QString& file : {broken, home.root() + "/lixo.zip"}) {
        RecordingInteraction r;
        EXPECT_FALSE(ImportaRecibos(db(), home.home(), r, file).ok);
        ASSERT_EQ(r.texts("error").size(), 1);
        EXPECT_TRUE(r.texts("error")[0].startsWith(
            U("Atenção! Ocorreu um erro ao tentar expandir o arquivo informado. Importação "
              "cancelada.")));
        EXPECT_TRUE(r.texts("error")[0].contains(QDir::toNativeSeparators(file)));
        EXPECT_EQ(state(202401, 0), "F/P/P");
        EXPECT_EQ(db().count("select count(*) from Recibo"), 0);
        EXPECT_TRUE(tempEmpty());
    }
}

// The receipt archive the reception server sends, in its own layout (the
// schema without a character set, the name's accent in the Windows code page).
TEST_P(ArquivoReciboTest, ImportsTheReceiptArchiveTheServerSends) {
    AddMonthly(db(), 202401, 0, "P", "F");
    const QString dir = home.root() + "/srv";
    QDir().mkpath(dir);
    // The schema header the server writes, with no character-set line.
    QByteArray sch = "[Recibo]\r\nFILETYPE = VARYING\r\nDELIMITER = \"\r\nSEPARATOR = ,\r\n";
    const char* fields[] = {
        "ctrInscMun,LONGINT,11,00", "rcbTipo,CHAR,1,00",          "rcbCompet,LONGINT,11,00",
        "rcbDclSeq,SHORT,6,00",     "rcbValRecBruta,FLOAT,20,04", "rcbValImp,FLOAT,20,04",
        "rcbAut,CHAR,200,00",       "rcbNome,CHAR,60,00",         "rcbEndRua,CHAR,60,00",
        "rcbEndComplem,CHAR,60,00", "rcbDtHrRec,TIMESTAMP,23,00", "rcbDtVenc,TIMESTAMP,23,00"};
    int offset = 0;
    const int widths[] = {11, 1, 11, 6, 20, 20, 200, 60, 60, 60, 23, 23};
    for (int i = 0; i < 12; ++i) {
        // Each field line gets a cumulative offset padded to at least two digits: widths 11, 1 and
        // 11 give offsets 00, 11 and 12 for the first three fields.
        sch += QStringLiteral("Field%1 = %2,%3\r\n")
                   .arg(i + 1)
                   .arg(QLatin1String(fields[i]))
                   .arg(offset, 2, 10, QLatin1Char('0'))
                   .toLatin1();
        offset += widths[i];
    }
    home.writeFile("srv/Recibo.sch", sch);
    // The name's accented letters are single bytes rather than UTF-8, and the import must turn
    // them into the name checked below; the due date is left empty at the end of the line.
    home.writeFile("srv/Recibo.txt",
                   "123420,\"M\",202401,0,2469.5,61.74,\"AUT-SRV\",\"Loja A\xe7\xe3o\","
                   "\"Rua A\",\"\",2024-02-05 10:11:12,\r\n");
    const QString rec = home.root() + "/0012342020240100M_Rec.zip";
    ASSERT_TRUE(ZipFiles({dir + "/Recibo.txt", dir + "/Recibo.sch"}, rec, false));

    const ImportacaoRecibo loaded = ImportaRecibos(db(), home.home(), ui, rec);
    ASSERT_TRUE(loaded.ok) << ui.texts().join('\n').toStdString();
    ASSERT_EQ(loaded.linhas.size(), 1u);
    EXPECT_EQ(loaded.linhas[0].desfecho, ReciboImportado::Desfecho::Importado)
        << loaded.linhas[0].texto.toStdString();
    EXPECT_EQ(state(202401, 0), "V/E/E");
    // The decimals written by the server (2469.5 and 61.74) must be stored as given.
    EXPECT_EQ(Row(db(), "select rcbValRecBruta, rcbValImp, rcbAut, rcbNome from Recibo"),
              U("2469.5/61.74/AUT-SRV/Loja Ação"));
}

TEST(NomeArquivoRecibo, CutsTheFileNameAtItsFirstDot) {
    const struct {
        const char* escolhido;
        const char* arquivo;
    } cases[] = {
        {"/x/recibo.txt", "/x/recibo.zip"},
        {"/x/recibo", "/x/recibo.zip"},
        {"/x/rec.2024.03.zip", "/x/rec.zip"},
        {"/pasta.com.ponto/recibo.txt", "/pasta.com.ponto/recibo.zip"},
        {"\"/x/recibo.txt\"", "/x/recibo.zip"},
        {"", ""},
    };
    // The name is cut at the first dot of the file name only, never of a folder, and surrounding
    // quotes are dropped; e.g. "/x/rec.2024.03.zip" gives "/x/rec.zip", and an empty choice stays
    // empty.
    for (const auto& c : cases)
        EXPECT_EQ(NomeArquivoRecibo(c.escolhido).toStdString(), c.arquivo) << c.escolhido;
}

VARDO_ON_EACH_ENGINE(ArquivoReciboTest);

}  // namespace
