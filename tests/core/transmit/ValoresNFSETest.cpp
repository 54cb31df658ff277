#include "CalcFixture.h"
#include "ReceptionStandIn.h"

#include "Clock.h"
#include "FolderOps.h"
#include "db/Dataset.h"
#include "declaration/ValoresNFSE.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/NFSERules.h"
#include "model/Reopen.h"
#include "transmit/BuscaValoresNFSE.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::ReceptionStandIn;
using vardo::test::Row;
using vardo::test::SharedTestKey;

namespace {

const QString kCrLf = "\r\n";
const QString kTestes = QString::fromUtf8("Buscando dados de testes!!!!");
const QString kAtualizados = QString::fromUtf8(
    "Valores referentes a Serviços Prestados/Tomados através de NFSE foram atualizados");
const QString kNaoAtualizou =
    QString::fromUtf8("Não foi possível atualizar os totais de NFSE desta inscrição, verifique.");
const QString kNaoExecutada = QString::fromUtf8("Busca de valores de NFSE não pode ser executada.");

// A whole answer record: eight amounts, three flags and two amounts at their
// positions, the last one ending at position 252.
QByteArray Registro() {
    QByteArray f1 = QByteArray(49, 'x');
    for (const char* amount :
         {"1.234,56", "61,73", "10,00", "5,5", "7,00", "1.224,56", "0,01", "300,00"})
        f1 += QByteArray(amount).rightJustified(20, ' ');
    f1 += "VFV";
    f1 += QByteArray("1000,00").leftJustified(20, ' ');
    f1 += QByteArray("2,5").rightJustified(20, ' ');
    return f1;
}

// The answer record cut by its positions: amounts with the decimal comma
// (thousands dots too), flags, blanks trimmed.
TEST(RespostaNFSE, ValuesAreCutByPosition) {
    const QByteArray f1 = Registro();
    ASSERT_EQ(f1.size(), 252);
    const ValoresNFSE v = CortaValoresNFSE(f1).value();
    EXPECT_DOUBLE_EQ(v.valServPrest, 1234.56);
    EXPECT_DOUBLE_EQ(v.impProprioNFSE, 61.73);
    EXPECT_DOUBLE_EQ(v.deducoes, 10);
    EXPECT_DOUBLE_EQ(v.issRetido, 5.5);
    EXPECT_DOUBLE_EQ(v.issRetidoTerc, 7);
    EXPECT_DOUBLE_EQ(v.valTributMun, 1224.56);
    EXPECT_DOUBLE_EQ(v.descIncond, 0.01);
    EXPECT_DOUBLE_EQ(v.valTotServTom, 300);
    EXPECT_EQ(v.ph + v.estimativa + v.regimeEspecial, "VFV");
    EXPECT_DOUBLE_EQ(v.valPlanoSaude, 1000);
    EXPECT_DOUBLE_EQ(v.valSalaoBeleza, 2.5);
    // Whatever follows the record is not read.
    EXPECT_DOUBLE_EQ(CortaValoresNFSE(f1 + "   9").value().valSalaoBeleza, 2.5);
}

// A value the authority did not send is no 0: a record cut short, a blank
// amount or a blank flag refuses the whole answer, saying what was missing.
TEST(RespostaNFSE, AShortRecordOrABlankFieldIsRefused) {
    const auto blank = [](int from, int length) {
        QByteArray f1 = Registro();
        return f1.replace(from - 1, length, QByteArray(length, ' '));
    };
    const QString cancelada = QString::fromUtf8(". Busca de valores cancelada.");
    const QString invalida = QString::fromUtf8("Resposta inválida do servidor: ");
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {Registro().left(60), "o registro de valores tem 60 caracteres, e não os 252 esperados"},
        {Registro().left(251), "o registro de valores tem 251 caracteres, e não os 252 esperados"},
        {QByteArray(), "o registro de valores tem 0 caracteres, e não os 252 esperados"},
        {blank(70, 20), "as posições 70 a 89 estão em branco"},
        {blank(233, 20), "as posições 233 a 252 estão em branco"},
        {blank(211, 1), "a posição 211 está em branco"},
        // The first fault is the one told.
        {blank(50, 20).left(100),
         "o registro de valores tem 100 caracteres, e não os 252 "
         "esperados"},
    };
    for (const auto& [f1, detalhe] : cases) {
        SCOPED_TRACE(f1.toStdString());
        QString erro;
        EXPECT_FALSE(CortaValoresNFSE(f1, &erro).has_value());
        EXPECT_EQ(erro, invalida + detalhe + cancelada);
    }
}

// The request's own status table, for registration 123420.
TEST(StatusNFSE, EachStatusGivesItsMessage) {
    Settings settings;
    settings.authorityWebsite = "http://kfz.example/vardo";
    const QString desatualizada =
        QString(32, ' ') + QString::fromUtf8("ATENÇÃO") + kCrLf + kCrLf + "%1" +
        QString::fromUtf8(
            ", pois a versão do programa instalada em seu computador está "
            "desatualizada.") +
        kCrLf + kCrLf +
        QString::fromUtf8(
            "Faça uma cópia de segurança, depois atualize a versão do programa a "
            "partir do site da Declaração Eletrônica na página da KFZ:") +
        kCrLf + QString(16, ' ') + "http://kfz.example/vardo";
    const QString posteriores = QString::fromUtf8(
        "Não são aceitas solicitações de valores de NFSE para competências posteriores a do "
        "mês/ano corrente.");
    const QString falha = QString::fromUtf8(
                              "Falha no serviço de Busca de Valores. Tente novamente mais "
                              "tarde.") +
                          kCrLf + QString::fromUtf8("Caso o erro persista, informe o suporte.");
    const QString naoConsta =
        QString::fromUtf8("Inscrição do declarante não consta nos cadastros da XALM.") + kCrLf +
        QString::fromUtf8("Inscrição: 123420");
    struct Case {
        char status;
        int compet;
        bool versao;
        QString mensagem;
    };
    using A = StatusRecepcao::Acao;
    const std::vector<Case> cases = {
        {'3', 201410, false,
         QString::fromUtf8("Não são aceitas solicitações de valores de NFSE para competências "
                           "anteriores a 2014/11.") +
             kCrLf + QString::fromUtf8("Inscrição: 123420 - Competência: 10/2014")},
        {'3', 202409, false,
         posteriores + kCrLf + QString::fromUtf8("Inscrição: 123420 - Competência: 09/2024")},
        {'1', 202401, true,
         desatualizada.arg(QString::fromUtf8("NÃO FOI POSSÍVEL BUSCAR VALORES DE NFSE"))},
        {'4', 202401, false,
         desatualizada.arg(QString::fromUtf8("Declaração NÃO ENVIADA")) + kCrLf + posteriores +
             kCrLf + QString::fromUtf8("Inscrição: 123420 - Competência: 01/2024")},
        {'2', 202401, true,
         QString::fromUtf8("Não foi possível fazer a verificação da versão do sistema.")},
        {'9', 202401, false, posteriores + kCrLf + naoConsta},
        {'i', 202401, false,
         falha + kCrLf + QString::fromUtf8("Inscrição: 123420 - Competência: 01/2024")},
        {'o', 202401, false, falha},
        {'$', 202401, false, falha},
        {'!', 202401, false,
         QString::fromUtf8("Problemas no acesso ao banco de dados da KFZ. Tente mais tarde.")},
        {'x', 202401, false, QString::fromUtf8("Erro de transmissão -->    x    (9)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.status) + " " + std::to_string(c.compet));
        const StatusRecepcao r = InterpretaStatusNFSE(c.status, 123420, c.compet, settings);
        EXPECT_EQ(r.mensagem, c.mensagem);
        EXPECT_EQ(r.versao, c.versao);
        EXPECT_NE(r.acao, A::Segue);
        EXPECT_NE(r.acao, A::Proxima);
    }
    EXPECT_EQ(InterpretaStatusNFSE('0', 123420, 202401, settings).acao, A::Segue);
}

// A prepared declaration with a type-20 bookkeeping (and its voucher row, so
// a reopening shows), the rates of health plans and beauty salons, the key
// file, and the stand-in as each test configures it.
class NfseBase : public CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        if (stopped()) return;
        Clock::setFixed(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
        db().exec("update CadContrib set ctrCNPJCPF = '11222333000181', ctrNome = 'Clinica'");
        bookkeeping(20, 0, kCompet, 0, "P");
        Insert(db(), "GuiaPag",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", kCompet},
                {"dcmSeq", 0},
                {"escTipoEsc", 20},
                {"escNumSubDecl", 0},
                {"gpgImpTot", 50.0}});
        db().exec("delete from aliquota where aliqEscrit in (17, 18)");
        Insert(db(), "aliquota", {{"aliqEscrit", 17}, {"aliqCompet", 200001}, {"aliqValor", 3.5}});
        Insert(db(), "aliquota", {{"aliqEscrit", 18}, {"aliqCompet", 200001}, {"aliqValor", 2.0}});
        settings.receptionHost = "127.0.0.1";
        settings.receptionWaitMs = 3000;
        settings.authorityWebsite = "http://kfz.example/vardo";
    }
    void TearDown() override { Clock::setFixed({}); }

    void serve(const QByteArray& config) {
        if (!QFile::exists(session->home().keyFile())) {
            ASSERT_TRUE(QFile::copy(SharedTestKey(), session->home().keyFile()));
        }
        server = std::make_unique<ReceptionStandIn>(SharedTestKey(), config);
        settings.receptionPort = server->port();
    }
    void row(QVariantMap values) {
        values.insert({{"ctrInscMun", kInsc},
                       {"dcmCompet", kCompet},
                       {"dcmSeq", 0},
                       {"escTipoEsc", 20},
                       {"escNumSubDecl", 0}});
        Insert(db(), "NFSE", values);
    }
    QString nfse(const char* columns) {
        return Row(db(), QString("select %1 from NFSE").arg(columns));
    }
    QString state() {
        return Row(db(), "select dcmSituacao, (select count(*) from GuiaPag) from DclMensal");
    }
    TelaNFSE shown() { return EntraValoresNFSE(db(), ui, key, true, Clock::today()).tela; }

    const DeclarationKey key{kInsc, kCompet, 0};
    Settings settings;
    RecordingInteraction ui;
    std::unique_ptr<ReceptionStandIn> server;
};

class Nfse : public OnEachEngine<NfseBase> {};
VARDO_ON_EACH_ENGINE(Nfse);

// The first request inserts the row from the answer; the control file is a
// monthly one of sequence 99 asking for values; the declaration reopens and
// the working folder is left empty.
TEST_P(Nfse, AFirstRequestInsertsTheRow) {
    serve(R"({"default": {"nfse": {"nfsValServPrest": 2000, "nfsImpProprioNFSE": 100,
              "nfsIssRetido": 5, "nfsIssRetidoTerc": 40, "nfsValTributMun": 1900,
              "nfsDeducoes": 100, "nfsValPlanoSaude": 300, "nfsPH": "V"}}})");
    const BuscaNFSE r = BuscarValores(db(), session->home(), settings, ui, key, TelaNFSE{});
    EXPECT_TRUE(r.gravado);
    ASSERT_EQ(ui.texts().size(), 3) << ui.texts().join("|").toStdString();
    EXPECT_TRUE(ui.texts("warn")[0].startsWith(QString::fromUtf8("AVISO: o sistema VARDODEC")));
    EXPECT_EQ(ui.texts("inform"), (QStringList{kTestes, kAtualizados}));
    EXPECT_EQ(nfse("nfsValServPrest, nfsImpProprioNFSE, nfsIssRetido, nfsIssRetidoTerc, "
                   "nfsValTributMun, nfsDeducoes, nfsPH, nfsItemPlanoSaude, nfsItemSalaoBeleza, "
                   "nfsPagoSIAF, nfsIssRespPropria, nfsIssRecolher, nfsValorGuia"),
              "2000/100/5/40/1900/100/V/V/F/F/100/140/140");
    EXPECT_EQ(state(), "A/0");
    EXPECT_TRUE(ListFiles(session->home().temp() + "/*").isEmpty());
    const QByteArray log = server->logOf(1);
    EXPECT_TRUE(log.contains("\"key\": \"0012342020240199M\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("\"rcbTipo\": \"M\"")) << log.toStdString();
    EXPECT_TRUE(
        log.contains("\"rcbVersao\": \"13.0\", \"rcbSolicitacao\": \"3\", "
                     "\"rcbDtVenc\": \"\", \"rcbValRecBruta\": \"\", \"rcbValImp\": \"\""))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\"outcome\": \"delivered\"")) << log.toStdString();
}

// A later request updates the row: the deduction chosen on the tab stays
// and takes its tax off the own tax; a voucher value the user changed stays.
TEST_F(NfseBase, ALaterRequestKeepsTheUsersChoices) {
    row({{"nfsImpProprioNFSE", 10.0},
         {"nfsIssRespPropria", 10.0},
         {"nfsItemPlanoSaude", "V"},
         {"nfsRepasseMedico", 1000.0},
         {"nfsRepasseHosp", 1000.0},
         {"nfsPagoSIAF", "F"},
         {"nfsIssRecolher", 10.0},
         {"nfsValorGuia", 10.0},
         {"nfsJustificativa", "acordo"}});
    serve(R"({"default": {"nfse": {"nfsImpProprioNFSE": 500, "nfsIssRetidoTerc": 40}}})");
    TelaNFSE tela = shown();
    tela.valorGuia = "5,00";  // below the tax to pay, as the user typed it
    ASSERT_TRUE(BuscarValores(db(), session->home(), settings, ui, key, tela).gravado);
    EXPECT_EQ(nfse("nfsImpProprioNFSE, nfsIssRespPropria, nfsIssRecolher, nfsValorGuia, "
                   "nfsItemPlanoSaude, nfsRepasseMedico, nfsJustificativa"),
              "500/430/470/5/V/1000/acordo");
}

// Refusals and failures: the request's messages, then its closing one (none
// after an out-of-date answer); nothing is written, nothing is left behind.
TEST_F(NfseBase, ARefusedOrFailedRequestWritesNothing) {
    struct Case {
        std::string config;
        int compet;
        QStringList errors;
        QStringList informs;
    };
    const QString suffix = QString::fromUtf8("Inscrição: 123420 - Competência: ");
    const std::vector<Case> cases = {
        {R"({"default": {"status": "3"}})",
         201410,
         {QString::fromUtf8("Não são aceitas solicitações de valores de NFSE para competências "
                            "anteriores a 2014/11.\r\n") +
          suffix + "10/2014"},
         {kTestes, kNaoAtualizou}},
        {R"({"default": {"status": "3"}})",
         202409,
         {QString::fromUtf8("Não são aceitas solicitações de valores de NFSE para competências "
                            "posteriores a do mês/ano corrente.\r\n") +
          suffix + "09/2024"},
         {kTestes, kNaoAtualizou}},
        {R"({"default": {"status": "1"}})", kCompet, {"desatualizada"}, {kTestes}},
        {R"({"default": {"omit": ["Recibo.txt", "Recibo.sch"]}})",
         kCompet,
         {QString::fromUtf8("Erro de transmissão. Busca de valores cancelada. (10)"),
          kNaoExecutada},
         {kTestes}},
        {R"({"default": {"misbehave": "wrong-f4"}})",
         kCompet,
         {QString::fromUtf8("Ocorreu um erro durante a transmissão. Remessa cancelada. (7.1)"),
          kNaoExecutada},
         {kTestes}},
        // A garbled amount in the answer is no total of 0.
        {R"({"default": {"nfse_record": ")" + std::string(49, ' ') + "12x,00" +
             std::string(197, ' ') + R"("}})",
         kCompet,
         {QString::fromUtf8("Resposta inválida do servidor: o valor \"12x,00\" das posições 50 "
                            "a 69 não é um número. Busca de valores cancelada."),
          kNaoExecutada},
         {kTestes}},
        {R"({"default": {"misbehave": "silent"}})",
         kCompet,
         {QString::fromUtf8("Servidor não respondeu. Tente novamente mais tarde."), kNaoExecutada},
         {kTestes}},
    };
    settings.receptionWaitMs = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config + " " + std::to_string(c.compet));
        ui = RecordingInteraction();
        serve(QByteArray::fromStdString(c.config));
        const BuscaNFSE r = BuscarValores(db(), session->home(), settings, ui,
                                          DeclarationKey{kInsc, c.compet, 0}, TelaNFSE{});
        EXPECT_FALSE(r.gravado);
        const QStringList errors = ui.texts("error");
        ASSERT_EQ(errors.size(), c.errors.size()) << errors.join("|").toStdString();
        for (int i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors[i] == c.errors[i] || errors[i].contains(c.errors[i]))
                << errors[i].toStdString();
        EXPECT_EQ(ui.texts("inform"), c.informs);
        EXPECT_EQ(db().scalar("select count(*) from NFSE").toInt(), 0);
        EXPECT_EQ(state(), "P/1");
        EXPECT_TRUE(ListFiles(session->home().temp() + "/*").isEmpty());
    }
}

// An answer that leaves values out fails the request: the stored row keeps
// its totals and flags, nothing says they were updated, and the declaration
// stays prepared.
TEST_P(Nfse, AShortOrBlankAnswerLeavesTheRowAsItWas) {
    row({{"nfsValServPrest", 2000.0},
         {"nfsImpProprioNFSE", 100.0},
         {"nfsIssRetidoTerc", 40.0},
         {"nfsPH", "V"},
         {"nfsEstimativa", "F"},
         {"nfsRegimeEspecial", "F"},
         {"nfsIssRespPropria", 100.0},
         {"nfsIssRecolher", 140.0},
         {"nfsValorGuia", 140.0}});
    const QString before = nfse("*");
    // The first 49 positions, then each field at its place.
    std::string record(49, ' ');
    for (int i = 0; i < 8; ++i) record += std::string(16, ' ') + "1,00";
    record += "FFF" + std::string(16, ' ') + "0,00";
    std::string blank = record + std::string(20, ' ');  // the last amount left blank
    record += std::string(16, ' ') + "0,00";
    ASSERT_EQ(record.size(), 252u);
    const std::vector<std::pair<std::string, QString>> cases = {
        {record.substr(0, 129), "o registro de valores tem 129 caracteres, e não os 252 esperados"},
        {blank, "as posições 233 a 252 estão em branco"},
    };
    for (const auto& [f1, detalhe] : cases) {
        SCOPED_TRACE(f1);
        ui = RecordingInteraction();
        serve(QByteArray::fromStdString(R"({"default": {"nfse_record": ")" + f1 + R"("}})"));
        const BuscaNFSE r = BuscarValores(db(), session->home(), settings, ui, key, shown());
        EXPECT_FALSE(r.gravado);
        EXPECT_EQ(ui.texts("error"),
                  QStringList({QString::fromUtf8("Resposta inválida do servidor: ") + detalhe +
                                   QString::fromUtf8(". Busca de valores cancelada."),
                               kNaoExecutada}));
        EXPECT_EQ(ui.texts("inform"), QStringList({kTestes}));
        EXPECT_EQ(nfse("*"), before);
        EXPECT_EQ(state(), "P/1");
    }
}

// Health plans of 1.000,00 + 1.000,00 at a rate of 3,5 take 70,00 off the own
// tax, never below 0; the tax to pay adds the tax retained from third parties
// except with a public-administration bookkeeping or when paid through SIAFI.
TEST_P(Nfse, DeductionsAndPublicAdministrationShapeTheTaxToPay) {
    struct Case {
        double proprio;
        bool admPub;
        bool siaf;
        const char* respPropria;
        const char* recolher;
    };
    const std::vector<Case> cases = {
        {500, false, false, "430,00", "470,00"},
        {50, false, false, "0,00", "40,00"},
        {500, true, false, "430,00", "430,00"},
        {500, false, true, "430,00", "430,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proprio);
        TelaNFSE t;
        t.impProprioNFSE = c.proprio;
        t.issRetido = 5;
        t.issRetidoTerc = 40;
        t.pagoSiaf = c.siaf;
        t.issRecolher = c.proprio + 40;
        t.valorGuia = FormataValorNFSE(t.issRecolher);
        EscolheDeducaoNFSE(t, DeducaoNFSE::PlanoSaude);
        t.repasseMedico = "1.000,00";
        t.repasseHosp = "1000";
        RecalculaNFSE(db(), kCompet, c.admPub, t);
        EXPECT_EQ(FormataValorNFSE(t.issRespPropria), c.respPropria);
        EXPECT_EQ(FormataValorNFSE(t.proprioTotal), FormataValorNFSE(t.issRespPropria + 5));
        EXPECT_EQ(FormataValorNFSE(t.issRecolher), c.recolher);
        // The voucher value followed the tax to pay: the user had not changed it.
        EXPECT_EQ(t.valorGuia, c.recolher);
    }
    // With the type-5 bookkeeping in the declaration, entering the tab leaves
    // the third parties' tax out of the tax to pay and writes it back.
    row({{"nfsIssRespPropria", 100.0},
         {"nfsIssRetidoTerc", 40.0},
         {"nfsIssRecolher", 140.0},
         {"nfsValorGuia", 140.0}});
    bookkeeping(5, 0, kCompet, 0, "P");
    const TelaNFSE t = shown();
    EXPECT_EQ(FormataValorNFSE(t.issRecolher), "100,00");
    EXPECT_EQ(t.valorGuia, "100,00");
    EXPECT_EQ(nfse("nfsIssRecolher, nfsValorGuia"), "100/100");
    // An unreadable deduction is refused, naming its box, and changes nothing.
    TelaNFSE bad = t;
    EscolheDeducaoNFSE(bad, DeducaoNFSE::SalaoBeleza);
    bad.autonomos = "12a";
    try {
        RecalculaNFSE(db(), kCompet, true, bad);
        ADD_FAILURE() << "an unreadable deduction went through";
    } catch (const ColumnRejection& r) {
        EXPECT_EQ(r.message(), QString::fromUtf8("Valor inválido informado em Autônomos"));
        EXPECT_STREQ(FindTable("NFSE")->columns[size_t(r.column())].name, "nfsAutonomos");
    }
    EXPECT_EQ(bad.issRecolher, t.issRecolher);
}

// The tab's row as its frame edits it: typed values go through the field
// rules (a deduction recomputes the tax to pay at once) and storing through
// the checks, each refusal with its message and the box to focus, the row
// unchanged; a voucher value below the tax to pay goes through only with a
// justification.
TEST_P(Nfse, StoringChecksTheBoxes) {
    row({{"nfsValTributMun", 3000.0},
         {"nfsImpProprioNFSE", 500.0},
         {"nfsIssRespPropria", 500.0},
         {"nfsIssRetidoTerc", 40.0},
         {"nfsIssRecolher", 540.0},
         {"nfsValorGuia", 540.0},
         {"nfsPagoSIAF", "F"}});
    const BookkeepingKey tab{kInsc, kCompet, 0, 20, 0};
    struct Aba {
        std::unique_ptr<Dataset> ds;
        std::unique_ptr<DatasetRules> rules;
    };
    auto open = [&] {
        Aba a{std::make_unique<Dataset>(db(), "NFSE"), nullptr};
        a.rules = AttachFrameRules(Tela::ServTomNFSE, *a.ds, ui, tab);
        a.ds->open();
        return a;
    };
    using Typed = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        Typed typed;
        const char* column;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{{"nfsItemSalaoBeleza", "V"}, {"nfsMateriais", "x"}},
         "nfsMateriais",
         "Valor inválido informado em Materiais"},
        {{{"nfsRepasseHosp", "1,2,3"}},
         "nfsRepasseHosp",
         "Valor inválido informado em Repasse para Hospitais"},
        {{{"nfsValorGuia", "abc"}}, "nfsValorGuia", "Valor a ser considerado na guia inválido!"},
        {{{"nfsJustificativa", "acordo"}, {"nfsValorGuia", "-540,00"}},
         "nfsValorGuia",
         "Valor a ser considerado na guia inválido!"},
        {{{"nfsAutonomos", "-100,00"}}, "nfsAutonomos", "Valor inválido informado em Autônomos"},
        {{{"nfsJustificativa", "acordo"}, {"nfsValorGuia", "30,00"}},
         "nfsValorGuia",
         "Valor a ser considerado na guia não pode ser inferior ao valor total do imposto "
         "retido!"},
        {{{"nfsValorGuia", "500,00"}},
         "nfsValorGuia",
         "Informar uma justificativa para gerar guia de pagamento com valor menor que o "
         "imposto a recolher!"},
        {{{"nfsItemPlanoSaude", "V"},
          {"nfsRepasseMedico", "2.000,00"},
          {"nfsRepasseHosp", "1.000,01"},
          {"nfsJustificativa", "acordo"}},
         "nfsRepasseMedico",
         "Valor de deduções não pode ser maior que o total de serviços prestados no municipio!"},
    };
    const QString before = nfse("*");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Aba a = open();
        try {
            for (const auto& [column, text] : c.typed) a.ds->setText(column, text);
            a.ds->post();
            ADD_FAILURE() << "stored";
        } catch (const ColumnRejection& r) {
            EXPECT_EQ(r.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(a.ds->table().columns[size_t(r.column())].name, std::string(c.column));
        }
        EXPECT_EQ(nfse("*"), before);
    }

    // Health plans of 1.000,00 + 1.000,00 take 70,00 off the own tax as the
    // boxes are left; with a justification the lower voucher value is stored
    // with the choices, and the declaration reopens.
    Aba a = open();
    a.ds->setText("nfsItemPlanoSaude", "V");
    a.ds->setText("nfsRepasseMedico", "1.000,00");
    a.ds->setText("nfsRepasseHosp", "1000");
    EXPECT_EQ(a.ds->text("nfsIssRespPropria") + " " + a.ds->text("nfsIssRecolher") + " " +
                  a.ds->text("nfsValorGuia"),
              "430,00 470,00 470,00");
    a.ds->setText("nfsValorGuia", "450,00");
    a.ds->setText("nfsJustificativa", "  parcelado  ");
    ui = RecordingInteraction();
    EXPECT_TRUE(GravaValoresTelaNFSE(FrameContext{*session, ui, tab, true, *a.ds, {}}).stored);
    EXPECT_EQ(ui.texts(), QStringList{kAtualizados});
    EXPECT_EQ(nfse("nfsIssRespPropria, nfsIssRecolher, nfsValorGuia, nfsJustificativa, "
                   "nfsItemPlanoSaude, nfsRepasseMedico, nfsMateriais, nfsPagoSIAF"),
              "430/470/450/parcelado/V/1000//F");
    EXPECT_EQ(state(), "A/0");
    // Beauty salons instead: the health plans' option goes, the salons' boxes
    // start empty, and the tax follows the salons' rate.
    a.ds->setText("nfsItemPlanoSaude", "F");
    a.ds->setText("nfsItemSalaoBeleza", "V");
    a.ds->setText("nfsAutonomos", "500");
    EXPECT_EQ(a.ds->text("nfsIssRespPropria"), "490,00");
    a.ds->cancel();

    // Sent, the values stay as they are.
    db().exec("update Escrit set escSituacao = 'E'");
    const QString sent = nfse("*");
    a = open();
    a.ds->setText("nfsValorGuia", "460,00");
    EXPECT_THROW(a.ds->post(), Rejection);
    EXPECT_EQ(nfse("*"), sent);
}

// Entering the tab without a row: from the bookkeeping's totals when it has
// type-20 services; a past month asks for the request; the current month
// (or a later one) only tells the user to wait for the month's end.
TEST_F(NfseBase, EnteringWithoutARow) {
    EntradaNFSE e = EntraValoresNFSE(db(), ui, key, true, QDate(2024, 2, 1));
    EXPECT_TRUE(e.buscar);
    EXPECT_TRUE(ui.texts().isEmpty());
    for (const QDate today : {QDate(2024, 1, 31), QDate(2023, 12, 1)}) {
        ui = RecordingInteraction();
        e = EntraValoresNFSE(db(), ui, key, true, today);
        EXPECT_FALSE(e.buscar);
        EXPECT_EQ(ui.texts(), QStringList{QString::fromUtf8(
                                  "Os Valores de NFSE deverão ser atualizados a partir do banco "
                                  "da Nota após o final do mês.")});
    }
    EXPECT_EQ(db().scalar("select count(*) from NFSE").toInt(), 0);

    db().exec(
        "update Escrit set escValRecBruta = 800, escValDedLeg = 10, escImpST = 3, "
        "escImpRespProp = 43, escImpRetSubst = 7, escSubTotARec = 40, escTotRec = 47");
    ui = RecordingInteraction();
    e = EntraValoresNFSE(db(), ui, key, false, QDate(2024, 8, 1));
    EXPECT_FALSE(e.temLinha);
    EXPECT_EQ(FormataValorNFSE(e.tela.proprioTotal), "43,00");
    EXPECT_EQ(e.tela.valorGuia, "47,00");

    service(BookkeepingKey{kInsc, kCompet, 0, 20, 0}, {{"svpValServ", 800.0}});
    e = EntraValoresNFSE(db(), ui, key, true, QDate(2024, 8, 1));
    EXPECT_TRUE(e.temLinha);
    EXPECT_FALSE(e.buscar);
    EXPECT_EQ(nfse("nfsValServPrest, nfsValTributMun, nfsDeducoes, nfsIssRetido, "
                   "nfsImpProprioNFSE, nfsIssRetidoTerc, nfsIssRespPropria, nfsIssRecolher, "
                   "nfsValorGuia, nfsPagoSIAF"),
              "800/800/10/3/43/7/40/47/47/F");
    EXPECT_EQ(e.tela.valorGuia, "47,00");
}

}  // namespace
