/*
 * Tests the import of national-standard NFS-e XML invoices into a services-provided bookkeeping,
 * either from one file or from every .xml file in a folder. normal loads the normal sample and
 * applies text replacements, escreve writes bytes into a temporary folder, and importa runs
 * ImportaNFSe with the fixture's RecordingInteraction. The checks read the RelatorioNFSe text and
 * its per-file lines (lancada, motivo), plus ServPrest rows joined by "/" through Row. Further
 * tests cover the bookkeeping chosen by EscrituracaoDeNFSe, the all-or-nothing storage and the
 * screen's action, which asks for a folder or a file.
 */
#include "CalcFixture.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "io/ImportaNFSe.h"
#include "model/Bookkeeping.h"
#include "model/Reopen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Insert;
using vardo::test::Row;

namespace {

// The folder of sample files comes from VARDO_NFSE_DATA, set at build time.
const QString kDados = QStringLiteral(VARDO_NFSE_DATA);

QByteArray Amostra(const QString& nome) {
    QFile f(kDados + QLatin1Char('/') + nome);
    // A file that fails to open fails the expectation without stopping the test, and readAll then
    // gives empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nome.toStdString();
    return f.readAll();
}

// The declarant who issued the sample invoices, with January 2024 open.
class ImportaNFSeTest : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        // The samples' issuer CNPJ is given to the declarant, so the "another provider" case has a
        // different CNPJ to compare against.
        db().exec(QStringLiteral("update CadContrib set ctrCNPJCPF = '11222333000181'"));
        ASSERT_TRUE(pasta.isValid());
    }
    // A file of the test's folder.
    QString escreve(const QString& nome, const QByteArray& bytes) {
        // A file of the same name is overwritten, which lets each case reuse nota.xml.
        const QString path = pasta.filePath(nome);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The normal sample with some of its text replaced.
    QByteArray normal(const std::vector<std::pair<const char*, const char*>>& trocas = {}) {
        QByteArray xml = Amostra(QStringLiteral("nfse-0101-normal.xml"));
        for (const auto& [de, para] : trocas) {
            // Each replaced text must occur in the sample, so a changed sample cannot leave a case
            // silently testing the normal invoice; replace changes every occurrence.
            EXPECT_TRUE(xml.contains(de)) << de;
            xml.replace(de, para);
        }
        return xml;
    }
    RelatorioNFSe importa(const BookkeepingKey& key, const QString& path) {
        // The path may be a single file or a folder.
        return ImportaNFSe(db(), ui, key, path);
    }
    // The stored document of that number, its columns joined by "/".
    QString documento(const char* numero, const char* colunas) {
        // The number is quoted into the SQL as text, and Row returns an empty string when no row
        // matches.
        return Row(db(), QStringLiteral("select %1 from ServPrest where svpNumDoc = '%2'")
                             .arg(QLatin1String(colunas), QLatin1String(numero)));
    }

    RecordingInteraction ui;
    QTemporaryDir pasta;
};

class ImportaNFSeOnEachEngine : public vardo::test::OnEachEngine<ImportaNFSeTest> {};
VARDO_ON_EACH_ENGINE(ImportaNFSeOnEachEngine);

// A folder of good and bad files: the good invoices are entered (the
// cancelled one through its event), each other file and invoice is told
// with its reason, and a second run finds them all declared already.
TEST_P(ImportaNFSeOnEachEngine, FolderEntersTheGoodInvoicesAndTellsTheRest) {
    // The last argument gives the declaration the state 'P', so the test can check that importing
    // reopens it as 'A'.
    const BookkeepingKey key = bookkeeping(TipoEsc::RecBruta, 0, 202401, 0, "P");
    // The payment slip of the same declaration is expected to be gone once the declaration
    // reopens.
    Insert(db(), "GuiaPag",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", TipoEsc::RecBruta},
            {"escNumSubDecl", 0}});
    for (const QString& nome : QDir(kDados).entryList(QDir::Files)) escreve(nome, Amostra(nome));
    // A .txt file gets no line in the report: only .xml files are read.
    escreve(QStringLiteral("leia-me.txt"), "não é lido: só os .xml da pasta");

    const RelatorioNFSe r = importa(key, pasta.path());
    // Each invoice file yields one line and the report ends with the totals; the event file yields
    // no line of its own, and 102 is stored as cancelled.
    EXPECT_EQ(r.texto().toStdString(),
              "nao-xml.xml: recusado: não é um XML válido ou está incompleto (erro na linha 1)\n"
              "nfse-0101-normal.xml: NFS-e 101 lançada\n"
              "nfse-0102-cancelada.xml: NFS-e 102 lançada como cancelada\n"
              "nfse-0103-retida-cpf.xml: NFS-e 103 recusada: CNPJ inválido\n"
              "nfse-0104-valor-invalido.xml: NFS-e 104 recusada: valor inválido no elemento "
              "vServ: \"1.000,00\"\n"
              "Total: 2 lançada(s), 3 recusada(s).");
    const char* kColunas =
        "svpTipoReg, svpEspDoc, svpSerDoc, svpDocCanc, svpValServ, svpImpAliq, svpImpValor, "
        "svpSTValor, svpSTInscMun, svpCNPJCPFTom";
    // 1000 at 2.5 % gives 25; the series and the substitute's fields are empty, and the
    // substitution value is 0.
    EXPECT_EQ(documento("101", kColunas).toStdString(), "P/88//N/1000/2.5/25/0//");
    // The cancelled invoice is stored with zero value, rate and tax.
    EXPECT_EQ(documento("102", kColunas).toStdString(), "P/88//S/0/0/0/0//");
    EXPECT_EQ(db().scalar("select min(svpDtDoc) from ServPrest").toDate(), QDate(2024, 1, 15));
    EXPECT_EQ(db().scalar("select max(svpDtDoc) from ServPrest").toDate(), QDate(2024, 1, 15));
    // Entering documents reopens the prepared declaration, as typing them does.
    EXPECT_EQ(Row(db(), "select dcmSituacao from DclMensal"), "A");
    EXPECT_EQ(Row(db(), "select count(*) from GuiaPag"), "0");

    // Running again over the same folder finds 101 and 102 already declared, so nothing is stored.
    const RelatorioNFSe again = importa(key, pasta.path());
    EXPECT_EQ(again.lancadas(), 0);
    EXPECT_TRUE(again.texto().contains(
        "nfse-0101-normal.xml: NFS-e 101 recusada: Já foi especificado um documento do mesmo "
        "tipo, com a mesma série e número, na declaração atual ou em outra declaração"))
        << again.texto().toStdString();

    // The cancellation alone finds no invoice of its run to cancel.
    const RelatorioNFSe evento =
        importa(key, pasta.filePath(QStringLiteral("evento-cancelamento-0102.xml")));
    ASSERT_EQ(evento.linhas.size(), 1u);
    EXPECT_TRUE(evento.linhas[0].motivo.startsWith("cancelamento da NFS-e de chave 4314902"))
        << evento.linhas[0].motivo.toStdString();
    EXPECT_EQ(Row(db(), "select count(*) from ServPrest"), "2");
}

// What each element feeds, and what the file or the screen's rules refuse,
// one invoice file at a time into an ordinary bookkeeping.
TEST_F(ImportaNFSeTest, EachInvoiceTakenOrRefusedWithItsReason) {
    const BookkeepingKey key = bookkeeping(TipoEsc::RecBruta);
    const char* kColunas =
        "svpNumDoc, svpValServ, svpImpAliq, svpImpValor, svpSTValor, svpCNPJCPFTom";
    // Retention type 1 stores no substitute, while type 2 makes the taker the substitute for the
    // whole tax of 25.
    const std::pair<const char*, const char*> retidaPeloTomador = {"<tpRetISSQN>1</tpRetISSQN>",
                                                                   "<tpRetISSQN>2</tpRetISSQN>"};
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> trocas;
        QString esperado;  // the stored row, or the reason the report gives
        // corte cuts the file to that many bytes, which the truncated case uses to end the XML at
        // 1500.
        int corte = 0;     // bytes of the file kept; 0: all
    } cases[] = {
        {"normal", {}, "101/1000/2.5/25/0/"},
        {"retained by the taker: the taker is the substitute",
         {retidaPeloTomador},
         "101/1000/2.5/25/25/12345678000195"},
        {"retained by an intermediary: the intermediary is the substitute",
         {{"<tpRetISSQN>1</tpRetISSQN>", "<tpRetISSQN>3</tpRetISSQN>"},
          {"<serv>", "<interm><CNPJ>04252011000110</CNPJ></interm><serv>"}},
         "101/1000/2.5/25/25/04252011000110"},
        {"the applied rate before the issuer's",
         {{"<pAliqAplic>2.50</pAliqAplic>", "<pAliqAplic>2.00</pAliqAplic>"}},
         "101/1000/2/20/0/"},
        {"the issuer's rate when none was applied",
         {{"<pAliqAplic>2.50</pAliqAplic>", ""}},
         "101/1000/2.5/25/0/"},
        {"no rate at all is no zero: the screen asks for one",
         {{"<pAliqAplic>2.50</pAliqAplic>", ""}, {"<pAliq>2.50</pAliq>", ""}},
         "Alíquota não informada."},
        {"retained by a foreign taker: no substitute",
         {retidaPeloTomador, {"<CNPJ>12345678000195</CNPJ>", "<NIF>X123</NIF>"}},
         "Para informar substituição tributária devem ser informados o valor e a identificação "
         "do substituto (Inscrição Municipal ou CNPJ)."},
        {"retained above the document's tax",
         {retidaPeloTomador, {"<vISSQN>25.00</vISSQN>", "<vISSQN>30.00</vISSQN>"}},
         "Valor informado como Imposto Retido por Substituição Tributária não pode ser maior do "
         "que o valor calculado para o imposto devido para o documento fiscal"},
        {"retained without the tax retained",
         {retidaPeloTomador, {"<vISSQN>25.00</vISSQN>", ""}},
         "falta o elemento vISSQN (valor do ISSQN retido)"},
        {"a service of December",
         {{"<dCompet>2024-01-15</dCompet>", "<dCompet>2023-12-28</dCompet>"}},
         "Documento de competência anterior não pode ser lançado nesta declaração. Para lançá-lo, "
         "abra uma declaração retificadora para a competência correspondente à data do "
         "documento."},
        {"zero value",
         {{"<vServ>1000.00</vServ>", "<vServ>0.00</vServ>"}},
         "Valor do documento inválido"},
        {"negative value",
         {{"<vServ>1000.00</vServ>", "<vServ>-1000.00</vServ>"}},
         "valor inválido no elemento vServ: \"-1000.00\""},
        {"no value", {{"<vServ>1000.00</vServ>", ""}}, "falta o elemento vServ (valor do serviço)"},
        {"no number", {{"<nNFSe>101</nNFSe>", ""}}, "falta o elemento nNFSe (número da NFS-e)"},
        {"no competence date",
         {{"<dCompet>2024-01-15</dCompet>", ""}},
         "falta o elemento dCompet (data de competência)"},
        {"impossible date",
         {{"<dCompet>2024-01-15</dCompet>", "<dCompet>2024-02-30</dCompet>"}},
         "valor inválido no elemento dCompet: \"2024-02-30\""},
        {"no retention type",
         {{"<tpRetISSQN>1</tpRetISSQN>", ""}},
         "falta o elemento tpRetISSQN (retenção do ISSQN)"},
        {"another provider's invoice",
         {{"<CNPJ>11222333000181</CNPJ>\n          <regTrib>",
           "<CNPJ>12345678000195</CNPJ>\n          <regTrib>"}},
         "NFS-e de outro prestador (CNPJ/CPF 12345678/0001-95); o do declarante é "
         "11222333/0001-81"},
        {"test environment",
         {{"<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"}},
         "NFS-e emitida no ambiente de testes (tpAmb 2)"},
        {"another namespace",
         {{"http://www.sped.fazenda.gov.br/nfse", "http://www.abrasf.org.br/nfse.xsd"}},
         "não é uma NFS-e do padrão nacional (elemento NFSe de "
         "http://www.sped.fazenda.gov.br/nfse)"},
        {"an element left open",
         {{"</DPS>", ""}},
         "não é um XML válido ou está incompleto (erro na linha 71)"},
        {"truncated", {}, "não é um XML válido ou está incompleto (erro na linha 48)", 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied before each case, so stored holds that case's row, or nothing at
        // all.
        db().exec(QStringLiteral("delete from ServPrest"));
        const QByteArray xml = normal(c.trocas);
        const RelatorioNFSe r =
            importa(key, escreve(QStringLiteral("nota.xml"), c.corte ? xml.left(c.corte) : xml));
        ASSERT_EQ(r.linhas.size(), 1u);
        const QString stored =
            Row(db(), QStringLiteral("select %1 from ServPrest").arg(QLatin1String(kColunas)));
        if (r.linhas[0].lancada) {
            EXPECT_EQ(stored.toStdString(), c.esperado.toStdString());
            EXPECT_EQ(db().scalar("select svpDtDoc from ServPrest").toDate(), QDate(2024, 1, 15));
        } else {
            EXPECT_EQ(r.linhas[0].motivo.toStdString(), c.esperado.toStdString());
        }
        // An invoice counts as taken exactly when a row was stored.
        EXPECT_EQ(r.linhas[0].lancada, stored != QString()) << stored.toStdString();
    }
}

// A bookkeeping of services without own tax takes the invoice on its own
// screen (kind "S"), without a rate it has no column for; the declaration's
// first such bookkeeping is the one chosen when none is named.
TEST_F(ImportaNFSeTest, WithoutOwnTaxScreenTakesNoRate) {
    bookkeeping(TipoEsc::STNaoPrest);
    bookkeeping(TipoEsc::SuperSimples);
    // Both bookkeepings exist, and the SuperSimples one is the one picked.
    const BookkeepingKey key = EscrituracaoDeNFSe(db(), {kInsc, 202401, 0});
    EXPECT_EQ(key.tipoEsc, TipoEsc::SuperSimples);
    EXPECT_EQ(importa(key, escreve(QStringLiteral("nota.xml"), normal())).lancadas(), 1);
    // The kind is "S", the rate column is empty and the tax is 0, even though the sample carries a
    // rate of 2.50.
    EXPECT_EQ(Row(db(),
                  "select svpTipoReg, svpNumDoc, svpValServ, svpImpAliq, svpImpValor from "
                  "ServPrest"),
              "S/101/1000//0");
    // Without a declaration for 202402, choosing a bookkeeping is refused.
    EXPECT_EQ(vardo::test::RefusalMessage([&] {
                  EscrituracaoDeNFSe(db(), {kInsc, 202402, 0});
              }).toStdString(),
              "Declaração não encontrada.");
}

// The invoices taken go in together: a failure of the database half way
// stores none, nor does a declaration that may no longer be changed take any.
TEST_F(ImportaNFSeTest, AllOrNothing) {
    const BookkeepingKey key = bookkeeping(TipoEsc::RecBruta);
    escreve(QStringLiteral("a.xml"), normal());
    escreve(QStringLiteral("b.xml"), normal({{"<nNFSe>101</nNFSe>", "<nNFSe>102</nNFSe>"}}));
    // The trigger aborts only the insert of number 102, after 101 has already been written within
    // the same run.
    db().exec(
        QStringLiteral("create trigger disco_cheio before insert on ServPrest when "
                       "new.svpNumDoc = '102' begin select raise(abort, 'disco cheio'); "
                       "end"));
    EXPECT_THROW(importa(key, pasta.path()), DbError);
    // 101, written before the failure, is not kept.
    EXPECT_EQ(Row(db(), "select count(*) from ServPrest"), "0");
    db().exec(QStringLiteral("drop trigger disco_cheio"));

    // The state 'E' marks a bookkeeping that may no longer be changed, and the import is refused
    // before anything is stored.
    db().exec(QStringLiteral("update Escrit set escSituacao = 'E'"));
    EXPECT_EQ(vardo::test::RefusalMessage([&] { importa(key, pasta.path()); }).toStdString(),
              kNaoEditavelMessage);
    EXPECT_EQ(Row(db(), "select count(*) from ServPrest"), "0");
}

// The screen's button: a folder when the person says Yes, a file otherwise;
// the report is shown.
TEST_F(ImportaNFSeTest, ScreenActionAsksFolderOrFileAndShowsTheReport) {
    const BookkeepingKey key = bookkeeping(TipoEsc::RecBruta);
    const QString arquivo = escreve(QStringLiteral("a.xml"), normal());
    escreve(QStringLiteral("b.xml"), normal({{"<nNFSe>101</nNFSe>", "<nNFSe>102</nNFSe>"}}));
    Dataset rows(db(), QStringLiteral("ServPrest"));
    QStringList asked;
    // chooseFile and chooseFolder record which one was asked, so the test can check the choice
    // made by each answer.
    FrameContext ctx{*session, ui, key, true, rows};
    ctx.chooseFile = [&]() -> std::optional<QString> {
        asked << "file";
        return arquivo;
    };
    ctx.chooseFolder = [&]() -> std::optional<QString> {
        asked << "folder";
        return pasta.path();
    };
    // No: a single file (a.xml, number 101) is imported.
    ui.answerConfirm(false);
    EXPECT_TRUE(ImportaNFSeNaTela(ctx).stored);
    // Yes: the folder is imported, where a.xml repeats 101 and is refused, and b.xml brings 102.
    ui.answerConfirm(true);
    EXPECT_TRUE(ImportaNFSeNaTela(ctx).stored);  // 102; 101 again is refused
    EXPECT_EQ(asked, QStringList({"file", "folder"}));
    // Each run shows its report once through inform.
    const QStringList shown = ui.texts("inform");
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].toStdString(),
              "a.xml: NFS-e 101 lançada\nTotal: 1 lançada(s), 0 recusada(s).");
    EXPECT_TRUE(shown[1].endsWith("b.xml: NFS-e 102 lançada\nTotal: 1 lançada(s), 1 recusada(s)."))
        << shown[1].toStdString();
    EXPECT_EQ(Row(db(), "select count(*) from ServPrest"), "2");
}

}  // namespace
