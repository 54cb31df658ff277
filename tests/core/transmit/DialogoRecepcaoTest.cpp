#include "CalcFixture.h"
#include "ReceptionStandIn.h"

#include "Clock.h"
#include "FolderOps.h"
#include "transmit/DialogoRecepcao.h"
#include "transmit/RemessaDeclaracao.h"
#include "transmit/Zip.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::FileBytes;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::ReceptionStandIn;
using vardo::test::Row;
using vardo::test::SharedTestKey;

namespace {

const QString kCrLf = "\r\n";
const QString kTestes = QString::fromUtf8("Enviando declaração para servidor de testes!!!!");
const QString kSemErros = QString::fromUtf8("Declaração remetida sem erros.");
const QString kNaoRemetidas =
    QString::fromUtf8("As seguintes inscrições não tiveram suas declarações remetidas: ");
const QString kDemais =
    QString::fromUtf8("As demais inscrições tiveram suas declarações remetidas sem erros.");

// The status table: action, version flag and message, for a declaration of
// registration 00123420, competence 202401 (or 200312) and sequence 21.
TEST(StatusRecepcao, EachStatusGivesItsActionAndMessage) {
    Settings settings;
    settings.authorityWebsite = "http://kfz.example/vardo";
    using A = StatusRecepcao::Acao;
    const QString suffix =
        kCrLf + QString::fromUtf8("Inscrição: 123420 - Competência: 01/2024 - Sequência: 1");
    const QString posteriores = QString::fromUtf8(
        "Não são aceitas declarações para competências posteriores a do mês/ano corrente.");
    const QString verificacao =
        QString::fromUtf8("Não foi possível fazer a verificação da versão do sistema.");
    const QString jaRecebida = QString::fromUtf8(
        "Esta declaração já se encontra na base de dados da KFZ e não pode ser reenviada. "
        "Verifique. Se for necessário, envie retificadora.");
    const QString naoConsta =
        QString::fromUtf8("Inscrição do declarante não consta nos cadastros da XALM.") + kCrLf +
        QString::fromUtf8("Inscrição: 123420");
    const QString difere =
        QString::fromUtf8("CNPJ/CPF do declarante difere do constante nos cadastros da XALM.") +
        kCrLf + QString::fromUtf8("Inscrição: 123420");
    const QString desatualizada =
        QString(32, ' ') + QString::fromUtf8("ATENÇÃO") + kCrLf + kCrLf +
        QString::fromUtf8(
            "Declaração NÃO ENVIADA, pois a versão do programa instalada em seu "
            "computador está desatualizada.") +
        kCrLf + kCrLf +
        QString::fromUtf8(
            "Faça uma cópia de segurança, depois atualize a versão do programa a "
            "partir do site da Declaração Eletrônica na página da KFZ:") +
        kCrLf + QString(16, ' ') + "http://kfz.example/vardo";
    struct Case {
        char status;
        A acao;
        bool versao;
        QString mensagem;
        const char* compet = "202401";
    };
    const std::vector<Case> cases = {
        {'0', A::Segue, false, ""},
        {'1', A::Para, true, desatualizada},
        {'2', A::Para, true, verificacao},
        {'3', A::Proxima, false, posteriores + suffix},
        {'3', A::Proxima, false,
         QString::fromUtf8("Não são aceitas declarações para competências anteriores a "
                           "julho/2004.") +
             kCrLf + QString::fromUtf8("Inscrição: 123420 - Competência: 12/2003 - Sequência: 1"),
         "200312"},
        {'5', A::Para, false, verificacao + kCrLf + posteriores + suffix},
        {'6', A::Proxima, false, naoConsta},
        {'9', A::Proxima, false, posteriores + kCrLf + naoConsta},
        {'c', A::Proxima, false, difere},
        {'e', A::Para, false, verificacao + kCrLf + difere},
        {'i', A::Proxima, false, jaRecebida + suffix},
        {'m', A::Para, false, desatualizada + kCrLf + posteriores + kCrLf + jaRecebida + suffix},
        {'o', A::Para, false,
         QString::fromUtf8("Falha no serviço de Busca de Valores. Tente novamente mais tarde.") +
             kCrLf + QString::fromUtf8("Caso o erro persista, informe o suporte.")},
        {'p', A::Proxima, false,
         QString::fromUtf8("A Inscrição selecionada não está mais liberada para transmitir "
                           "Declarações Eletrônicas por este programa. Utilizar o ambiente da "
                           "NETDCL.")},
        {'$', A::Para, false,
         QString::fromUtf8("Problemas na verificação de duplicidade. Tente mais tarde.")},
        {'!', A::Para, false,
         QString::fromUtf8("Problemas no acesso ao banco de dados da KFZ. Tente mais tarde.")},
        {'x', A::Invalido, false, QString::fromUtf8("Erro de transmissão -->    x    (9)")},
        {'A', A::Invalido, false, QString::fromUtf8("Erro de transmissão -->    A    (9)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.status) + " " + c.compet);
        const StatusRecepcao r = InterpretaStatus(c.status, "00123420", c.compet, "21", settings);
        EXPECT_EQ(r.acao, c.acao);
        EXPECT_EQ(r.versao, c.versao);
        EXPECT_EQ(r.mensagem, c.mensagem);
    }
    // A sequence 0 shows as it is written.
    EXPECT_TRUE(InterpretaStatus('3', "123420", "202401", "00", settings)
                    .mensagem.endsWith(QString::fromUtf8("Sequência: 00")));
}

TEST(CabecalhoRecepcao, RequestAndReplyHeaders) {
    const QByteArray h = CabecalhoPedido(
        {"ctrInscMun=00123420", QString::fromUtf8("rcbNome=Ávila")}, 5120, " aa bb", " cc dd");
    EXPECT_EQ(h, QByteArray("ctrInscMun=00123420\r\nrcbNome=\xC1vila\r\n\xA1"
                            "5120\xA2 aa bb\xA3 cc dd\xA4"));
    // A character the Windows code page lacks never reaches the server as 0x1A.
    EXPECT_THROW(CabecalhoPedido({QString::fromUtf8("rcbNome=Łódź")}, 5120, " aa", " cc"),
                 ErroExport);

    CabecalhoResposta r = SeparaCabecalhoResposta(
        "F1 text\xA1"
        "42\xA2VARDOnet\xA3 check\xA4");
    EXPECT_EQ(r.f1, "F1 text");
    EXPECT_EQ(r.tamanhoRecibo(), 42);
    EXPECT_EQ(r.f3, "VARDOnet");
    EXPECT_EQ(r.f4, " check");
    EXPECT_TRUE(r.s2 && r.s3 && r.s4);
    // Without S1, F1 is empty and F2 runs from the start.
    r = SeparaCabecalhoResposta("42\xA2x\xA3y\xA4");
    EXPECT_EQ(r.f1, "");
    EXPECT_EQ(r.tamanhoRecibo(), 42);
    // A length that is no number counts as 0; a missing S3 shows.
    r = SeparaCabecalhoResposta("a\xA1zz\xA2x\xA4");
    EXPECT_EQ(r.tamanhoRecibo(), 0);
    EXPECT_FALSE(r.s3);
}

// Two prepared monthly declarations, of 123420 and of 555, the key file in
// the program folder, and the stand-in answering as each test configures it.
class EnvioBase : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        Clock::setFixed(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
        db().exec(
            "update CadContrib set ctrCNPJCPF = '11222333000181', ctrNome = 'Loja Um', "
            "ctrDadosAlt = 'F'");
        const BookkeepingKey k = bookkeeping(1, 0, kCompet, 0, "P");
        service(k, {{"svpValServ", 1000.0}});
        Insert(db(), "GuiaPag",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", kCompet},
                {"dcmSeq", 0},
                {"escTipoEsc", 1},
                {"escNumSubDecl", 0},
                {"gpgRecBruta", 1000.0},
                {"gpgImpTot", 50.0},
                {"gpgDtVenc", QDateTime(QDate(2024, 2, 12), QTime(0, 0))}});
        Insert(db(), "CadContrib", {{"ctrInscMun", 555}, {"ctrNome", "Loja Dois"}});
        Insert(db(), "DclMensal",
               {{"ctrInscMun", 555},
                {"dcmCompet", kCompet},
                {"dcmSeq", 0},
                {"dcmSituacao", "P"},
                {"dcmEntregue", "F"}});
        ASSERT_TRUE(QFile::copy(SharedTestKey(), session->home().keyFile()));
        settings.receptionHost = "127.0.0.1";
        settings.receptionWaitMs = 3000;
    }
    void TearDown() override { Clock::setFixed({}); }

    void serve(const QByteArray& config) {
        server = std::make_unique<ReceptionStandIn>(SharedTestKey(), config);
        settings.receptionPort = server->port();
    }
    LinhaRemessa line(int insc) {
        for (const LinhaRemessa& l : LoadRemittanceList(db(), Clock::today()))
            if (l.inscMun == insc) return l;
        ADD_FAILURE() << "not listed: " << insc;
        return {};
    }
    ResultadoRemessa send(std::vector<LinhaRemessa> lines) {
        PedidoRemessa p;
        p.selecionadas = std::move(lines);
        p.destino = PedidoRemessa::Destino::Internet;
        return ExecutaRemessa(db(), session->home(), settings, ui, p);
    }
    QString state(int insc) {
        return Row(db(), QString("select dcmSituacao, dcmEntregue from DclMensal where ctrInscMun "
                                 "= %1")
                             .arg(insc));
    }
    int receipts() { return db().scalar("select count(*) from Recibo").toInt(); }
    // Every declaration prepared and unsent again, no receipt stored, nothing told.
    void unsent() {
        db().exec("update DclMensal set dcmSituacao = 'P', dcmEntregue = 'F'");
        db().exec("update Escrit set escSituacao = 'P'");
        db().exec("delete from Recibo");
        ui = RecordingInteraction();
    }
    QStringList workingFiles() { return ListFiles(session->home().temp() + "/*"); }
    QStringList kept() {
        return QDir(session->home().recibos()).entryList(QDir::Files, QDir::Name);
    }
    // Recibo.txt of the archive kept in Recibos/.
    QByteArray keptRow(const QString& name) {
        const QString out = home.root() + "/lido";
        QDir(out).removeRecursively();
        if (!ExtractArchive(session->home().recibos() + "/" + name, out)) return {};
        return FileBytes(out + "/Recibo.txt");
    }

    Settings settings;
    RecordingInteraction ui;
    std::unique_ptr<ReceptionStandIn> server;
};

class Envio : public OnEachEngine<EnvioBase> {};
VARDO_ON_EACH_ENGINE(Envio);

// Accepted: the receipt is stored, the declaration and its bookkeeping are
// sent, the list no longer holds it and the working folder is empty.
TEST_P(Envio, AnAcceptedDeclarationStoresItsReceiptAndIsSent) {
    serve("{}");
    const ResultadoRemessa r = send({line(kInsc)});
    EXPECT_EQ(ui.texts(), (QStringList{kTestes, kSemErros}));
    EXPECT_FALSE(r.erro);
    ASSERT_EQ(r.passos.size(), 1u);
    EXPECT_TRUE(r.passos[0].entregue);
    EXPECT_EQ(r.passos[0].chave, "0012342020240100M");
    EXPECT_TRUE(r.passos[0].texto.startsWith("AUT ")) << r.passos[0].texto.toStdString();
    EXPECT_EQ(state(kInsc), "E/V");
    EXPECT_EQ(Row(db(), "select escSituacao from Escrit"), "E");
    EXPECT_EQ(Row(db(),
                  "select ctrInscMun, rcbTipo, rcbCompet, rcbDclSeq, rcbValRecBruta, "
                  "rcbValImp, rcbNome from Recibo"),
              "123420/M/202401/0/1000/50/Loja Um");
    EXPECT_EQ(state(555), "P/F");
    for (const LinhaRemessa& l : LoadRemittanceList(db(), Clock::today()))
        EXPECT_NE(l.inscMun, kInsc);
    EXPECT_TRUE(workingFiles().isEmpty());
    // The stand-in read the acknowledgement of every byte of the receipt.
    EXPECT_TRUE(server->logOf(1).contains("\"outcome\": \"delivered\""))
        << server->log().toStdString();
}

class EnvioSqlite : public EnvioBase {};

// "3" for the first, "0" for the second: the first is told and listed at
// the close, the second is delivered.
TEST_F(EnvioSqlite, ARefusalLetsTheRunGoOnWithTheNext) {
    serve(R"({"registrations": {"123420": {"status": "3"}}})");
    const ResultadoRemessa r = send({line(kInsc), line(555)});
    EXPECT_EQ(ui.texts("error"),
              QStringList{QString::fromUtf8("Não são aceitas declarações para competências "
                                            "posteriores a do mês/ano corrente.\r\nInscrição: "
                                            "123420 - Competência: 01/2024 - Sequência: 0")});
    EXPECT_EQ(ui.texts("inform"),
              (QStringList{kTestes, kNaoRemetidas + "123420." + kCrLf + kCrLf + kDemais}));
    EXPECT_EQ(state(kInsc), "P/F");
    EXPECT_EQ(state(555), "E/V");
    EXPECT_EQ(receipts(), 1);
    ASSERT_EQ(r.passos.size(), 2u);
    EXPECT_FALSE(r.passos[0].entregue);
    EXPECT_TRUE(r.passos[1].entregue);
}

// "1": out of date. Nothing more is tried and no closing message is shown.
TEST_F(EnvioSqlite, AnOutOfDateProgramStopsTheRunWithoutClosingMessage) {
    serve(R"({"default": {"status": "1"}})");
    const ResultadoRemessa r = send({line(kInsc), line(555)});
    ASSERT_EQ(ui.texts().size(), 2);
    EXPECT_EQ(ui.texts()[0], kTestes);
    EXPECT_TRUE(ui.texts("error")[0].contains(QString::fromUtf8("desatualizada")));
    EXPECT_TRUE(r.versao);
    ASSERT_EQ(r.passos.size(), 2u);
    EXPECT_FALSE(r.passos[1].tentada);
    EXPECT_EQ(server->logOf(1).count('\n'), 1);
    EXPECT_EQ(state(kInsc), "P/F");
    EXPECT_EQ(state(555), "P/F");
}

// "x" is no status: a transmission failure, then the refused-list close.
TEST_F(EnvioSqlite, AnUnknownStatusFailsWithNine) {
    serve(R"({"default": {"status": "x"}})");
    send({line(kInsc)});
    EXPECT_EQ(ui.texts(),
              (QStringList{kTestes, QString::fromUtf8("Erro de transmissão -->    x    (9)"),
                           kNaoRemetidas + "." + kCrLf + kCrLf + kDemais}));
    EXPECT_EQ(state(kInsc), "P/F");
}

// Failures of the dialogue after the server accepted: the message, nothing
// stored, the declaration still prepared, the working folder empty.
TEST_F(EnvioSqlite, AFailedDialogueStoresNothing) {
    struct Case {
        const char* config;
        QString message;
        bool kept;  // the receipt came whole: its archive is in Recibos/
    };
    const QString transmissao =
        QString::fromUtf8("Ocorreu um erro durante a transmissão. Remessa cancelada. ");
    const std::vector<Case> cases = {
        {R"({"default": {"misbehave": "wrong-f4"}})", transmissao + "(7.1)", false},
        {R"({"default": {"misbehave": "close-mid-receipt"}})", transmissao + "(8.1)", false},
        {R"({"default": {"omit": ["Recibo.txt"]}})",
         QString::fromUtf8("Erro na importação do recibo. Remessa cancelada."), true},
        {R"({"default": {"omit": ["Recibo.txt", "Recibo.sch"]}})",
         QString::fromUtf8("Erro de transmissão. Remessa cancelada. (10)"), true},
        // A receipt table without a row is no receipt.
        {R"({"default": {"receipt_rows": ""}})",
         QString::fromUtf8("Erro na importação do recibo. Remessa cancelada."), true},
        // The envelope does not authenticate; the archive's own checks refuse it.
        {R"({"default": {"misbehave": "tamper-receipt"}})",
         QString::fromUtf8("Erro de transmissão. Remessa cancelada. (10)"), true},
        {R"({"default": {"misbehave": "silent"}})",
         QString::fromUtf8("Servidor não respondeu. Tente novamente mais tarde."), false},
    };
    settings.receptionWaitMs = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        ui = RecordingInteraction();
        QDir(session->home().recibos()).removeRecursively();
        serve(c.config);
        QElapsedTimer t;
        t.start();
        const ResultadoRemessa r = send({line(kInsc)});
        // Well below the 20 s of a real installation: the configured wait was used.
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_EQ(ui.texts(),
                  (QStringList{kTestes, c.message,
                               QString::fromUtf8("Declaração não pode ser remetida.")}));
        EXPECT_TRUE(r.erro);
        EXPECT_EQ(state(kInsc), "P/F");
        EXPECT_EQ(Row(db(), "select escSituacao from Escrit"), "P");
        EXPECT_EQ(receipts(), 0);
        EXPECT_TRUE(workingFiles().isEmpty());
        EXPECT_EQ(kept(), c.kept ? QStringList{"0012342020240100M_Rec.zip"} : QStringList());
    }
}

// A receipt written in the desktop engine's own notation (day/month/year,
// decimal comma between quotes) is stored like one in ISO notation, and its
// archive is kept in Recibos/ as it came.
TEST_F(EnvioSqlite, AReceiptInTheEnginesNotationIsStoredAndKept) {
    serve(R"({"default": {"receipt": {"rcbValRecBruta": "\"1.000,5\"", "rcbValImp": "\"50,25\"",
              "rcbDtHrRec": "10/06/2024 14:35:07", "rcbDtVenc": "12/02/2024 00:00:00"}}})");
    const ResultadoRemessa r = send({line(kInsc)});
    EXPECT_EQ(ui.texts(), (QStringList{kTestes, kSemErros}));
    EXPECT_FALSE(r.erro);
    EXPECT_EQ(state(kInsc), "E/V");
    EXPECT_EQ(Row(db(), "select rcbValRecBruta, rcbValImp from Recibo"), "1000.5/50.25");
    EXPECT_EQ(db().scalar("select rcbDtHrRec from Recibo").toDateTime(),
              QDateTime(QDate(2024, 6, 10), QTime(14, 35, 7)));
    EXPECT_EQ(db().scalar("select rcbDtVenc from Recibo").toDateTime(),
              QDateTime(QDate(2024, 2, 12), QTime(0, 0)));
    ASSERT_EQ(kept(), QStringList{"0012342020240100M_Rec.zip"});
    EXPECT_TRUE(keptRow("0012342020240100M_Rec.zip").contains(",\"50,25\","));
}

// A receipt whose row cannot be read is refused after the server counted it
// delivered: the declaration stays prepared, and the receipt is not lost.
// Each receipt kept stays; the same one twice is kept once.
TEST_F(EnvioSqlite, AReceiptThatCannotBeReadIsKeptInRecibos) {
    serve(R"({"default": {"receipt": {"rcbDtHrRec": "ontem"}}})");
    send({line(kInsc)});
    EXPECT_EQ(ui.texts("error").first(),
              QString::fromUtf8("Erro na importação do recibo. Remessa cancelada."));
    EXPECT_EQ(receipts(), 0);
    EXPECT_EQ(state(kInsc), "P/F");
    EXPECT_TRUE(workingFiles().isEmpty());
    ASSERT_EQ(kept(), QStringList{"0012342020240100M_Rec.zip"});
    const QByteArray first = keptRow("0012342020240100M_Rec.zip");
    EXPECT_TRUE(first.contains(",ontem,")) << first.toStdString();

    serve(R"({"default": {"receipt": {"rcbDtHrRec": "hoje"}}})");
    send({line(kInsc)});
    serve(R"({"default": {"received_at": "2024-08-05 10:00:00"}})");
    send({line(kInsc)});
    EXPECT_EQ(state(kInsc), "E/V");
    EXPECT_EQ(receipts(), 1);
    EXPECT_EQ(kept(), (QStringList{"0012342020240100M_Rec.zip", "0012342020240100M_Rec_2.zip",
                                   "0012342020240100M_Rec_3.zip"}));
    EXPECT_EQ(keptRow("0012342020240100M_Rec.zip"), first);
    EXPECT_TRUE(keptRow("0012342020240100M_Rec_2.zip").contains(",hoje,"));
    EXPECT_TRUE(keptRow("0012342020240100M_Rec_3.zip").contains(",2024-08-05 10:00:00,"));

    // The same bytes come twice (a retry of the very same receipt): kept once.
    const QByteArray archive = FileBytes(session->home().recibos() + "/0012342020240100M_Rec.zip");
    QString why;
    EXPECT_EQ(GuardaRecibo(session->home(), "0012342020240100M_Rec.zip", archive, &why),
              session->home().recibos() + "/0012342020240100M_Rec.zip");
    EXPECT_EQ(kept().size(), 3);
}

// A receipt whose key is not the one sent (another competence, registration,
// sequence or type) is refused before anything is stored: the declaration
// stays prepared and listed, and the genuine receipt of the declaration the
// stray one names stays as it was. The stray receipt itself is kept.
TEST_F(EnvioSqlite, AReceiptForAnotherDeclarationIsRefused) {
    struct Case {
        const char* behaviour;
        const char* named;
    };
    const Case cases[] = {
        {R"("receipt": {"rcbCompet": 202312})",
         "Mensal - Inscrição: 123420 - Competência: 12/2023 - Sequência: 0"},
        {R"("receipt": {"ctrInscMun": 555})",
         "Mensal - Inscrição: 555 - Competência: 01/2024 - Sequência: 0"},
        {R"("receipt": {"rcbDclSeq": 1})",
         "Mensal - Inscrição: 123420 - Competência: 01/2024 - Sequência: 1"},
        {R"("receipt": {"rcbTipo": "A", "rcbCompet": 2023})",
         "Anual - Inscrição: 123420 - Competência: 2023 - Sequência: 0"},
        // This declaration's row, and another's that would replace its receipt.
        {R"("receipt_rows": "123420,\"M\",202401,0,1000,50,\"AUT 1\",\"Loja Um\",\"\",\"\",)"
         R"(2024-08-05 10:00:00,\n123420,\"M\",202312,0,1,1,\"AUT 2\",\"Loja Um\",\"\",)"
         R"(\"\",2024-08-05 10:00:00,\n")",
         "Mensal - Inscrição: 123420 - Competência: 12/2023 - Sequência: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        unsent();
        Insert(db(), "Recibo",
               {{"ctrInscMun", kInsc},
                {"rcbTipo", "M"},
                {"rcbCompet", 202312},
                {"rcbDclSeq", 0},
                {"rcbValRecBruta", 10.0},
                {"rcbValImp", 0.5},
                {"rcbAut", QString::fromUtf8("GENUÍNA")}});
        QDir(session->home().recibos()).removeRecursively();
        serve(QString(R"({"default": {%1}})").arg(c.behaviour).toUtf8());
        const ResultadoRemessa r = send({line(kInsc)});
        EXPECT_EQ(
            ui.texts(),
            (QStringList{kTestes,
                         QString::fromUtf8("O recibo recebido não é o desta declaração e não foi "
                                           "importado.\r\nDeclaração enviada: Mensal - Inscrição: "
                                           "123420 - Competência: 01/2024 - Sequência: 0\r\nRecibo "
                                           "recebido: ") +
                             QString::fromUtf8(c.named) + "\r\nRemessa cancelada.",
                         QString::fromUtf8("Declaração não pode ser remetida.")}));
        EXPECT_TRUE(r.erro);
        EXPECT_EQ(state(kInsc), "P/F");
        EXPECT_EQ(state(555), "P/F");
        EXPECT_EQ(Row(db(), "select escSituacao from Escrit"), "P");
        EXPECT_EQ(Row(db(), "select count(*), max(rcbCompet), max(rcbAut) from Recibo"),
                  QString::fromUtf8("1/202312/GENUÍNA"));
        EXPECT_EQ(line(kInsc).inscMun, kInsc);  // still to be sent
        EXPECT_TRUE(workingFiles().isEmpty());
        EXPECT_EQ(kept(), QStringList{"0012342020240100M_Rec.zip"});
    }
}

// The receipt's values must fit their columns, and what makes it a receipt
// (the amounts declared, the authentication) must be there: a missing amount
// is no zero. Otherwise the import fails with the cause, nothing is stored.
TEST_F(EnvioSqlite, AReceiptWithAValueItsColumnCannotHoldIsRefused) {
    struct Case {
        QString receipt;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {R"("rcbValImp": "")", "O recibo não traz o campo rcbValImp."},
        {R"("rcbValRecBruta": "")", "O recibo não traz o campo rcbValRecBruta."},
        {R"("rcbValRecBruta": 1e16)", "Valor inválido no campo rcbValRecBruta."},
        {R"("rcbValImp": -1e15)", "Valor inválido no campo rcbValImp."},
        {R"("rcbAut": "")", "O recibo não traz o campo rcbAut."},
        {QString(R"("rcbAut": "%1")").arg(QString(201, 'A')),
         "O campo rcbAut aceita no máximo 200 caracteres."},
        {R"("rcbAut": "AUT \u0001 123")",
         "O campo rcbAut contém um caractere de controle não permitido."},
        {R"("rcbNome": "Loja\u001bUm")",
         "O campo rcbNome contém um caractere de controle não permitido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receipt.toStdString());
        unsent();
        serve(QString(R"({"default": {"receipt": {%1}}})").arg(c.receipt).toUtf8());
        const ResultadoRemessa r = send({line(kInsc)});
        EXPECT_EQ(
            ui.texts("error"),
            (QStringList{QString::fromUtf8("Erro na importação do recibo. Remessa cancelada."),
                         QString::fromUtf8("Declaração não pode ser remetida.")}));
        EXPECT_EQ(r.causa, QString::fromUtf8(c.cause));
        EXPECT_EQ(state(kInsc), "P/F");
        EXPECT_EQ(receipts(), 0);
    }
}

// The connection cut during the upload: the declaration stays prepared and
// goes through on the next run.
TEST_F(EnvioSqlite, ACutUploadCanBeSentAgain) {
    serve(R"({"default": {"misbehave": "close-mid-upload"}})");
    send({line(kInsc)});
    ASSERT_EQ(ui.texts("error").size(), 2);
    EXPECT_TRUE(ui.texts("error")[0].startsWith(
        QString::fromUtf8("Ocorreu um erro durante a transmissão. Remessa cancelada. (")));
    EXPECT_EQ(state(kInsc), "P/F");
    EXPECT_EQ(receipts(), 0);

    ui = RecordingInteraction();
    serve("{}");
    EXPECT_FALSE(send({line(kInsc)}).erro);
    EXPECT_EQ(state(kInsc), "E/V");
    EXPECT_EQ(receipts(), 1);
}

// Nobody listening: the socket's own words after "(3.2)".
TEST_F(EnvioSqlite, ARefusedConnectionIsToldWithItsCause) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    settings.receptionPort = probe.serverPort();
    probe.close();
    send({line(kInsc)});
    ASSERT_EQ(ui.texts("error").size(), 2);
    EXPECT_TRUE(ui.texts("error")[0].startsWith(QString::fromUtf8(
        "Não foi possível conectar com o servidor VARDOnet. Remessa cancelada. (3.2) ")));
    EXPECT_GT(ui.texts("error")[0].size(), 76);
}

// The receipt and the states are one unit of work: when marking the
// declaration sent fails inside the engine, the imported receipt goes too.
TEST_F(EnvioSqlite, AFailedStateChangeTakesTheReceiptBackWithIt) {
    serve("{}");
    failUpdates("Escrit");
    send({line(kInsc)});
    ASSERT_EQ(ui.texts("error").size(), 2);
    EXPECT_TRUE(ui.texts("error")[0].startsWith(QString::fromUtf8(
        "Não foi possível conectar com o servidor VARDOnet. Remessa cancelada. (3.2) ")));
    EXPECT_EQ(receipts(), 0);
    EXPECT_EQ(state(kInsc), "P/F");
    EXPECT_TRUE(workingFiles().isEmpty());
}

// Without the key file nothing goes: its own message, and no connection.
TEST_F(EnvioSqlite, AMissingKeyFileStopsTheRun) {
    ASSERT_TRUE(QFile::remove(session->home().keyFile()));
    serve("{}");
    send({line(kInsc), line(555)});
    EXPECT_EQ(ui.texts("error"),
              (QStringList{QString::fromUtf8("Arquivo 'testkey.p15' não foi encontrado no "
                                             "diretório da aplicação."),
                           QString::fromUtf8("Declaração não pode ser remetida.")}));
    EXPECT_TRUE(server->log().isEmpty());
    EXPECT_EQ(state(555), "P/F");
}

// A reply header without S1: F1 is empty and the check still holds.
TEST_F(EnvioSqlite, AReplyWithoutFieldOneIsAccepted) {
    serve(R"({"default": {"misbehave": "no-s1"}})");
    EXPECT_FALSE(send({line(kInsc)}).erro);
    EXPECT_EQ(receipts(), 1);
    EXPECT_EQ(state(kInsc), "E/V");
}

// A receipt for a key already in Recibo replaces that row.
TEST_F(EnvioSqlite, AReceiptReplacesTheRowOfItsKey) {
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc},
            {"rcbTipo", "M"},
            {"rcbCompet", kCompet},
            {"rcbDclSeq", 0},
            {"rcbAut", "VELHA"}});
    serve(R"({"default": {"receipt": {"rcbAut": "NOVA"}}})");
    send({line(kInsc)});
    EXPECT_EQ(Row(db(), "select count(*), max(rcbAut) from Recibo"), "1/NOVA");
}

// The notice board opens for a notice unlike the one held before the run.
TEST_F(EnvioSqlite, ANewNoticeIsToldOnlyWhenItsHeadChanged) {
    const QString held = session->home().dados() + "/Mensagem.txt";
    serve(R"({"default": {"notice": "Prazo de entrega prorrogado."}})");
    struct Case {
        const char* before;  // nullptr: no notice held
        bool aviso;
    };
    const std::vector<Case> cases = {
        {nullptr, true}, {"Prazo de outra coisa", false}, {"Prazo dE entrega", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "none");
        db().exec("update DclMensal set dcmSituacao = 'P', dcmEntregue = 'F'");
        QFile::remove(held);
        if (c.before) home.writeFile("Dados/Mensagem.txt", c.before);
        EXPECT_EQ(send({line(kInsc)}).aviso, c.aviso);
        EXPECT_EQ(FileBytes(held), QByteArray("Prazo de entrega prorrogado."));
    }
}

// A package file as the source: the receipt archive lands beside it and the
// local database stays as it was.
TEST_F(EnvioSqlite, APackageFileGetsItsReceiptBesideIt) {
    QTemporaryDir out;
    PedidoRemessa toFolder;
    toFolder.selecionadas = {line(kInsc)};
    toFolder.pastaDestino = out.path();
    ASSERT_FALSE(ExecutaRemessa(db(), session->home(), settings, ui, toFolder).erro);
    const QString package = out.path() + "/0012342020240100M.zip";
    ASSERT_TRUE(QFileInfo(package).isFile());

    serve("{}");
    ui = RecordingInteraction();
    PedidoRemessa fromFile;
    fromFile.origem = PedidoRemessa::Origem::Arquivo;
    fromFile.arquivoOrigem = package;
    fromFile.destino = PedidoRemessa::Destino::Internet;
    const ResultadoRemessa r = ExecutaRemessa(db(), session->home(), settings, ui, fromFile);
    EXPECT_EQ(ui.texts(), (QStringList{kTestes, kSemErros}));
    const QString rec = out.path() + "/0012342020240100M_Rec.zip";
    EXPECT_TRUE(QFileInfo(rec).isFile());
    ASSERT_EQ(r.passos.size(), 1u);
    EXPECT_EQ(r.passos[0].texto, rec);
    EXPECT_EQ(state(kInsc), "P/F");
    EXPECT_EQ(receipts(), 0);
    EXPECT_TRUE(workingFiles().isEmpty());
}

}  // namespace
