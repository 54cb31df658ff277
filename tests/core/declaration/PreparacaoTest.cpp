/*
 * Tests how a monthly declaration is prepared for sending, running each case on every database
 * engine through OnEachEngine, plus one test that runs once on PreparaSQLite. PreparaBase leaves
 * one complete declarant in the register and fixes the clock. It opens declarations through
 * IncluiNovaDeclaracao after enabling exactly the requested bookkeeping types, and states() packs
 * the resulting declaration, bookkeeping and voucher state into one comparable string. Cases that
 * loop over several competences reuse one fixture and mark each declaration sent before the next
 * is opened. Register verification, revenue-account organisation and blank-vehicle removal are
 * tested directly alongside the preparation.
 */
#include "CalcFixture.h"
#include "CompleteDeclarant.h"

#include "Clock.h"
#include "Session.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/OrganizaContas.h"
#include "declaration/Preparacao.h"
#include "declaration/VerificaCadastro.h"
#include "model/Bookkeeping.h"

using namespace vardo;
using vardo::test::AddCompleteDeclarant;
using vardo::test::CalcFixture;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

using R = Preparacao::Resultado;

// The confirm text a declaration without NFS-e raises; the worked case and the NFS-e questions
// test both expect it.
const QString kSegundaPergunta = QString::fromUtf8(
    "Se você emitiu ou recebeu NFSE emitida por prestador de serviço de Quelmar, não se esqueça "
    "de editar o cadastro incluindo o tipo de escrituração \"NFSe - Nota Fiscal de Serviços "
    "Eletrônica\" antes de incluir a declaração. Deseja complementar sua declaração?");

// A declarant whose register passes every check, and declarations opened as
// the window opens them.
class PreparaBase : public CalcFixture {
protected:
    // The base fixture may stop the test, and then nothing here must touch the database.
    void SetUp() override {
        // Runs first so that the database exists before the register rows are replaced.
        CalcFixture::SetUp();
        if (stopped()) return;
        // Clears the register first, so the complete declarant added next is the only one and
        // kInsc names it alone.
        db().exec("delete from CadContrib");
        AddCompleteDeclarant(db(), {.inscMun = kInsc});
        // A fixed clock keeps the computed dates reproducible; the worked case checks a due date
        // against it.
        Clock::setFixed(QDateTime(QDate(2024, 8, 5), QTime(10, 0)));
    }
    // Clears the fixed time so that later tests see the real clock again.
    void TearDown() override { Clock::setFixed({}); }

    // Exactly these bookkeeping types enabled in the register.
    void enable(std::initializer_list<int> types) {
        // Every one of the 20 flags is first set to 'F', so types enabled by an earlier call do
        // not linger; enable({1, 13}) after open({1}) leaves exactly 1 and 13 set.
        for (int t = 1; t <= 20; ++t)
            db().exec(QStringLiteral("update CadContrib set %1 = 'F'")
                          .arg(QLatin1String(Escrit(t).flagColumn)));
        // Only after the reset are the requested types set to 'V'.
        for (int t : types)
            db().exec(QStringLiteral("update CadContrib set %1 = 'V'")
                          .arg(QLatin1String(Escrit(t).flagColumn)));
    }
    // compet is year and month as one number: 202407 gives ano 2024 and mes 7.
    DeclarationKey open(std::initializer_list<int> types, int compet = 202407) {
        enable(types);
        PedidoNovaDeclaracao p;
        p.inscMun = kInsc;
        p.ano = compet / 100;
        p.mes = compet % 100;
        const NovaDeclaracao n = IncluiNovaDeclaracao(db(), ui, p);
        // EXPECT rather than ASSERT, so a refusal is reported with the recorded texts while the
        // key is still returned.
        EXPECT_EQ(n.resultado, NovaDeclaracao::Resultado::Incluida)
            << ui.texts().join("\n").toStdString();
        return n.key;
    }
    Preparacao prepare(const DeclarationKey& key) {
        // The server is reached in the back-office mode, which the window and
        // the command refuse before preparing; the steps are the same.
        return PreparaDeclaracao({db(), ui, session->settings(), OperatingMode::Contrib}, key);
    }
    // "DclMensal state / each bookkeeping's state / voucher rows".
    QString states(const DeclarationKey& key) {
        // For example "P/P/1" is a prepared declaration, one prepared bookkeeping and one voucher
        // row; two bookkeepings show as "A/A,A/0", ordered by type and sub-declaration.
        return Row(db(),
                   QStringLiteral("select dcmSituacao from DclMensal where ") + key.condition()) +
               "/" +
               Column(db(), QStringLiteral("select escSituacao from Escrit where %1 order by "
                                           "escTipoEsc, escNumSubDecl")
                                .arg(key.condition()))
                   .join(",") +
               "/" +
               db().scalar(QStringLiteral("select count(*) from GuiaPag where ") + key.condition())
                   .toString();
    }
    // Inserts a UFM row of 4.5 only when the competence has none, so repeated calls and seeded
    // rows never duplicate it.
    void ensureUfm(int compet) {
        if (db().scalar(QStringLiteral("select count(*) from UFM where ufmAno = %1 and ufmMes = %2")
                            .arg(compet / 100)
                            .arg(compet % 100))
                .toInt() == 0)
            Insert(db(), "UFM",
                   {{"ufmAno", compet / 100}, {"ufmMes", compet % 100}, {"ufmValMes", 4.5}});
    }
    // Marks a declaration sent, so that the next competence may be opened.
    void send(const DeclarationKey& key) {
        // Both the declaration row and its bookkeeping rows are marked 'E'.
        db().exec(QStringLiteral("update DclMensal set dcmSituacao = 'E' where ") +
                  key.condition());
        db().exec(QStringLiteral("update Escrit set escSituacao = 'E' where ") + key.condition());
    }
    // Records every message and its kind; tests replace it before a run so the texts cover that
    // run alone.
    RecordingInteraction ui;
};

// Runs every Prepara test once per database engine.
class Prepara : public OnEachEngine<PreparaBase> {};
VARDO_ON_EACH_ENGINE(Prepara);

// The worked case: the register and entries pass, the names are cleaned,
// a stale voucher row gives way to one new row, and the compensation and
// other vouchers beyond the total leave nothing to pay.
TEST_P(Prepara, ThePreparedDeclarationHasOneVoucherRow) {
    // Opens 202407 with only the ordinary type, type 1, enabled.
    const DeclarationKey key = open({1});
    // inscMun, competence, sequence, type and sub-declaration, as the column names of the inserted
    // rows match.
    const BookkeepingKey k{kInsc, 202407, 0, 1, 0};
    // A service of 10000 at 5% gives 500 of tax.
    service(k, {{"svpValServ", 10000.0}, {"svpImpAliq", 5.0}, {"svpImpValor", 500.0}});
    compensation(k, 200);
    // 500 of tax less 200 compensated and 400 paid in other vouchers leaves nothing due, so the
    // voucher total is 0.
    db().exec(QStringLiteral("update DclMensal set dcmValRecOutGuias = 400 where ") +
              key.condition());
    // A stale voucher row on bookkeeping type 1 with 99; after preparation the only row has type
    // 0, so the old row was replaced.
    Insert(db(), "GuiaPag",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202407},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"gpgImpTot", 99.0}});
    // The CR LF becomes a single space and the apostrophe a space: "Ana Silva D Ávila".
    Insert(db(), "QuadSoc",
           {{"ctrInscMun", kInsc},
            {"qscCNPJCPF", "98765432100"},
            {"qscNome", "Ana\r\nSilva D'Ávila"}});
    // Here only the lone CR becomes a space; the lone LF survives, giving "Tomador Um\nDois".
    Insert(db(), "CadTomPrest",
           {{"ctrInscMun", kInsc}, {"tpsSeq", 1}, {"tpsNome", "Tomador\rUm\nDois"}});

    // Drops the messages from opening, so only the preparation's questions and notices are
    // compared.
    ui = RecordingInteraction();
    const Preparacao p = prepare(key);
    // ASSERT, since the checks below read a voucher row that only a successful preparation writes.
    ASSERT_EQ(p.resultado, R::Preparada) << ui.texts().join("\n").toStdString();
    EXPECT_EQ(p.gpgImpTot, 0);
    EXPECT_EQ(states(key), "P/P/1");
    QSqlQuery voucher = db().exec(
        "select escTipoEsc, escNumSubDecl, gpgImpTot, gpgRecBruta, gpgValImp, gpgDtVenc, "
        "gpgImpressa from GuiaPag");
    ASSERT_TRUE(voucher.next());
    EXPECT_EQ(voucher.value(0).toInt(), 0);
    EXPECT_EQ(voucher.value(1).toInt(), 0);
    EXPECT_EQ(voucher.value(2).toDouble(), 0);
    EXPECT_EQ(voucher.value(3).toDouble(), 10000);
    EXPECT_EQ(voucher.value(4).toDouble(), 500);
    EXPECT_EQ(voucher.value(5).toDate(), QDate(2024, 8, 12));
    // A newly written voucher row starts unprinted.
    EXPECT_EQ(voucher.value(6).toString(), "F");  // a new row is not printed yet
    // The compensation of 200 is recorded on the declaration.
    EXPECT_EQ(
        db().scalar(QStringLiteral("select dcmImpComp from DclMensal where ") + key.condition())
            .toDouble(),
        200);
    EXPECT_EQ(db().scalar("select qscNome from QuadSoc").toString(),
              QString::fromUtf8("Ana Silva D Ávila"));
    EXPECT_EQ(db().scalar("select tpsNome from CadTomPrest where ctrInscMun = 123420").toString(),
              "Tomador Um\nDois");
    // No confirm answer is set, and the result is still Preparada, so the recorder's default reply
    // does not send the declaration back for completion.
    EXPECT_EQ(ui.texts("confirm"), QStringList{kSegundaPergunta});
    EXPECT_EQ(ui.texts("inform"),
              QStringList{QString::fromUtf8("VERIFICAÇÃO DE APOIO AO CONTRIBUINTE\r\nVocê não "
                                            "declarou Serviços Tomados. Clique OK para "
                                            "prosseguir!!")});

    // Verifying the register afterwards saves it unchanged and reopens nothing.
    EXPECT_FALSE(VerifyRegister(db(), ui, kInsc));
    EXPECT_EQ(states(key), "P/P/1");
    // Once prepared, the declaration counts as no longer open and is refused.
    EXPECT_EQ(RefusalMessage([&] { CheckDeclarationOpen(db(), key); }),
              QString::fromUtf8(
                  "A declaração não está aberta; somente declarações abertas são preparadas."));
}

// A failure of the last write rolls the states and the voucher row back.
TEST_P(Prepara, AFailureInTheFinalTransactionChangesNoState) {
    const DeclarationKey key = open({1});
    // A stale voucher of 99 that the failed run must leave in place.
    Insert(db(), "GuiaPag",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202407},
            {"dcmSeq", 0},
            {"escTipoEsc", 1},
            {"escNumSubDecl", 0},
            {"gpgImpTot", 99.0}});
    // Makes the final update of the declaration to 'P' fail, so every earlier write in that
    // transaction has to be undone.
    failUpdates("DclMensal", "new.dcmSituacao = 'P'");
    const Preparacao p = prepare(key);
    EXPECT_EQ(p.resultado, R::Falhou);
    // Still open, and the stale voucher row is still the only one.
    EXPECT_EQ(states(key), "A/A/1");
    EXPECT_EQ(Row(db(), "select escTipoEsc from GuiaPag"), "1");
    EXPECT_EQ(db().scalar("select gpgImpTot from GuiaPag").toDouble(), 99);
    ASSERT_EQ(ui.texts("error").size(), 1);
    // The failure text follows the closing error and a blank line.
    EXPECT_TRUE(ui.texts("error")[0].startsWith(QString::fromUtf8(kErroEncerramento) + "\r\n\r\n"));
    EXPECT_TRUE(ui.texts("error")[0].contains("falha simulada"));
}

// Each stop shows its message and leaves the declaration open.
TEST_P(Prepara, EachStopLeavesTheDeclarationOpen) {
    // Each case opens its own competence, 202401 to 202407, because the loop sends each
    // declaration before the next is opened.
    struct Case {
        const char* name;
        std::function<DeclarationKey()> arrange;
        const char* message;
    } cases[] = {
        {"type enabled but missing",
         [&] {
             // Opens with only type 1, then enables microempresa (13), so the register names a
             // bookkeeping the declaration lacks.
             const DeclarationKey key = open({1}, 202401);
             enable({1, 13});
             return key;
         },
         "Este Declarante possui uma escrituração do tipo Microempresa selecionada em seu "
         "cadastro, a qual não foi incluida nesta declaração. Para fechar esta declaração inclua "
         "a escrituração pendente, mesmo que esta não tenha movimentos, ou desmarque-a da pasta "
         "informações no cadastro de declarante."},
        {"society with one professional",
         [&] {
             // The UFM row must exist for the society-of-professionals declaration to open.
             ensureUfm(202402);
             const DeclarationKey key = open({7}, 202402);
             // Two partners of 50% each, but only one professional appears in IdProf, and at least
             // two are required.
             db().exec("update CadContrib set ctrEscSocProf = 'V'");
             for (const char* cpf : {"98765432100", "11144477735"})
                 Insert(db(), "QuadSoc",
                        {{"ctrInscMun", kInsc},
                         {"qscCNPJCPF", cpf},
                         {"qscPartic", 50.0},
                         {"qscForm", "Contador"}});
             // Empties IdProf so that the single row below is the only professional.
             db().exec("delete from IdProf");
             document("IdProf", {kInsc, 202402, 0, 7, 0},
                      {{"prfCNPJCPF", "98765432100"}, {"prfNome", "Ana"}, {"prfSocio", "V"}});
             return key;
         },
         "Foram encontrados os seguintes erros na escrituração \"Sociedade de Profissionais\":"
         "\r\n\n - A sociedade de profissionais deve conter no mínimo dois sócios ou "
         "profissionais relacionados."},
        {"negative account balance",
         [&] {
             // A current balance of 900 below the previous 1000 is the case refused as negative.
             const DeclarationKey key = open({9}, 202403);
             document("MovCtaServ", {kInsc, 202403, 0, 9, 0},
                      {{"mcsCodCta", "101"},
                       {"mcsNomeConta", "Tarifas"},
                       {"mcsAliq", 5.0},
                       {"mcsSldMesAnt", 1000.0},
                       {"mcsSldMesAtual", 900.0}});
             return key;
         },
         "Saldo das contas de serviço não pode ser negativo. Verifique se você digitou "
         "corretamente o saldo do mês atual ou se não houve um ajuste de saldo das contas de "
         "receita em relação ao mês anterior."},
        {"service without rate",
         [&] {
             const DeclarationKey key = open({1}, 202404);
             // A service value with no rate set.
             service({kInsc, 202404, 0, 1, 0}, {{"svpValServ", 100.0}});
             return key;
         },
         "Existem serviços prestados cuja alíquota não foi informada"},
        {"month's UFM missing",
         [&] {
             // UFM is present while opening and removed before preparing, so only the preparation
             // meets the gap.
             ensureUfm(202405);
             const DeclarationKey key = open({8}, 202405);
             db().exec("delete from UFM where ufmAno = 2024 and ufmMes = 5");
             return key;
         },
         "Foram encontrados os seguintes erros na escrituração \"Táxi e Transporte "
         "Escolar\":\r\n\n - A tabela "
         "UFM está desatualizada. É necessário atualizar as tabelas antes de prosseguir."},
        {"micro-enterprise left without its data",
         [&] {
             const DeclarationKey key = open({13}, 202406);
             // Marked as left micro-enterprise with motive 0 and no date or rate.
             db().exec(QStringLiteral("update DclMensal set dcmDesenqME = 'V', dcmMotDesenqME "
                                      "= 0 where ") +
                       key.condition());
             return key;
         },
         "Foram encontrados os seguintes erros na escrituração \"Microempresa\":\r\n\n- campos "
         "\"Data de desenquadramento\", \"Alíquota\" e \"Motivo do desenquadramento\" são "
         "obrigatórios"},
        {"estimate at a rate that rounds to 0 (a missing one is stored as 0)",
         [&] {
             const DeclarationKey key = open({14}, 202407);
             // A rate of 0.4 on an estimated revenue of 1000.
             db().exec(QStringLiteral("update Escrit set escValRecEst = 1000, escAliqEst = 0.4 "
                                      "where ") +
                       key.condition());
             return key;
         },
         "Alíquota deve ser maior que 0% para  'Regime de Estimativa'."},
    };
    // Each case starts with a fresh recorder; every refusal must leave both states at 'A' and
    // write no voucher row.
    for (const Case& c : cases) {
        ui = RecordingInteraction();
        const DeclarationKey key = c.arrange();
        const Preparacao p = prepare(key);
        EXPECT_EQ(p.resultado, R::Recusada) << c.name;
        EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_TRUE(states(key).startsWith("A/A")) << c.name << states(key).toStdString();
        EXPECT_TRUE(states(key).endsWith("/0")) << c.name;
        // Sends the declaration so that the next case's competence can be opened.
        send(key);
    }
}

// A vehicle without a prefix is no vehicle: it goes, the others stay.
TEST_P(Prepara, BlankVehiclesAreRemoved) {
    // Calls the removal directly; only the row with an empty prefix goes.
    const DeclarationKey key = open({1});
    for (const char* prefix : {"", "ABC1234"})
        document("Veiculo", {kInsc, 202407, 0, 1, 0}, {{"vclPrefixo", prefix}});
    ASSERT_TRUE(RemoveBlankVehicles(db(), key));
    EXPECT_EQ(Column(db(), "select vclPrefixo from Veiculo"), QStringList({"ABC1234"}));
}

// Only NFS-e: the first question, and Yes leaves the declaration to be
// completed; no NFS-e: the second; both kinds: none.
TEST_P(Prepara, TheNfseQuestions) {
    // The question shown when the declaration holds only NFS-e bookkeeping (type 20).
    const QString primeira = QString::fromUtf8(
        "Se você é sociedade de profissionais, escritório de serviços contábeis do Simples "
        "Nacional ou possui regime de estimativa, deverá editar o cadastro incluindo este tipo de "
        "escrituração, conforme o caso, mesmo que tenha emitido NFSE. Deseja complementar sua "
        "declaração?");
    struct Case {
        std::initializer_list<int> types;
        int compet;
        QStringList questions;
        R resultado;
    } cases[] = {
        {{20}, 202405, {primeira}, R::Complementar},
        {{1}, 202406, {kSegundaPergunta}, R::Complementar},
        {{1, 20}, 202407, {}, R::Preparada},
    };
    for (const Case& c : cases) {
        ui = RecordingInteraction();
        const DeclarationKey key = open(c.types, c.compet);
        if (db().scalar(QStringLiteral("select count(*) from NFSE where ") + key.condition())
                .toInt() == 0)
            document("NFSE", {kInsc, c.compet, 0, 20, 0}, {{"nfsValServPrest", 0.0}});
        // Yes to complementing, so those cases end Complementar with the declaration still open.
        ui.answerConfirm(true);
        const Preparacao p = prepare(key);
        EXPECT_EQ(p.resultado, c.resultado) << c.compet << ui.texts().join("\n").toStdString();
        EXPECT_EQ(ui.texts("confirm"), c.questions) << c.compet;
        // A warning whose Yes abandons the preparation: Enter must not answer it.
        for (const auto& e : ui.entries()) {
            if (e.kind == "confirm") {
                EXPECT_EQ(e.buttons, Interaction::Buttons::YesNoWarning) << c.compet;
            }
        }
        // Only a prepared run moves the declaration to 'P'; Complementar leaves it at 'A'.
        EXPECT_EQ(states(key).left(1), c.resultado == R::Preparada ? "P" : "A") << c.compet;
        send(key);
    }
}

// " 101" and "101" are one code to the authority: both are listed, with the
// support telephone, and the preparation stops.
TEST_P(Prepara, RepeatedAccountCodesAreListed) {
    const DeclarationKey key = open({1});
    // "101" and " 101" collide; "102" is unique and must not be listed.
    for (const char* code : {"101", " 101", "102"})
        Insert(db(), "CtaServ",
               {{"ctrInscMun", kInsc},
                {"ctaCod", code},
                {"ctaDesc", QStringLiteral("Conta %1").arg(code).trimmed()},
                {"ctaAliq", 5.0}});
    EXPECT_EQ(prepare(key).resultado, R::Recusada);
    ASSERT_EQ(ui.texts("warn").size(), 1);
    const QString text = ui.texts("warn")[0];
    EXPECT_TRUE(
        text.startsWith(QString::fromUtf8("Seu PLANO DE CONTAS contém códigos de contas "
                                          "repetidos.")));
    // The leading blank of " 101" survives in both the code and its description, giving two
    // spaces.
    EXPECT_TRUE(text.contains(QString::fromUtf8("\r Inscrição: 123420    Conta: 101 - Conta 101")));
    EXPECT_TRUE(
        text.contains(QString::fromUtf8("\r Inscrição: 123420    Conta:  101 - Conta  101")));
    EXPECT_FALSE(text.contains("102"));
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("\r\rEm caso de dúvidas, ligue para ") +
                              session->settings().supportPhone + "\r"));
    // The duplicate list is a refusal, and the declaration stays open with no voucher.
    EXPECT_EQ(states(key), "A/A/0");
}

// The register page each failing check leads to, its message shown.
TEST_P(Prepara, VerifyRegisterNamesThePageToCorrect) {
    // An account with no rate sends the user to the revenue accounts page.
    Insert(db(), "CtaServ", {{"ctrInscMun", kInsc}, {"ctaCod", "101"}});
    EXPECT_EQ(VerifyRegister(db(), ui, kInsc), std::optional<QString>("Contas de Receitas"));
    EXPECT_EQ(ui.texts("error"),
              QStringList{
                  QString::fromUtf8("Existem contas de serviços cuja alíquota não foi informada")});
    // Without a responsible person, both the full check and VerifyResponsible lead to the same
    // page.
    db().exec("delete from ContResp");
    EXPECT_EQ(VerifyRegister(db(), ui, kInsc),
              std::optional<QString>(QString::fromUtf8("Responsável")));
    EXPECT_EQ(VerifyResponsible(db(), ui, kInsc),
              std::optional<QString>(QString::fromUtf8("Responsável")));
    // One error from each of the three verification calls.
    EXPECT_EQ(ui.texts("error").size(), 3);
}

// The organisation cleans the chart and the movements; a movement whose
// cleaned code exists already keeps its code and is named for the sent declaration.
TEST_P(Prepara, RevenueAccountsAreOrganised) {
    // The leading apostrophe goes and the CR LF becomes a space: "102|Receita A".
    Insert(
        db(), "CtaServ",
        {{"ctrInscMun", kInsc}, {"ctaCod", "'102"}, {"ctaDesc", "Receita\r\nA"}, {"ctaAliq", 5.0}});
    // A sent type-9 bookkeeping at 202401, whose movements the organisation still cleans.
    const BookkeepingKey sent = bookkeeping(9, 0, 202401, 0, "E");
    // "103'" loses its apostrophe; " 101" would clean to "101", which exists already, so it keeps
    // its blank and is named in the notice.
    for (const char* code : {"101", " 101", "103'"})
        document("MovCtaServ", sent, {{"mcsCodCta", code}, {"mcsNomeConta", "D'Ávila"}});
    ui.answerConfirm(true);
    // Falhou, with one error shown, while the cleaned rows asserted below stay as they are.
    EXPECT_EQ(OrganizaContasReceita(db(), ui, session->settings()), OrganizacaoContas::Falhou);
    EXPECT_EQ(Row(db(), "select ctaCod || '|' || ctaDesc from CtaServ"), "102|Receita A");
    EXPECT_EQ(Column(db(),
                     "select '[' || mcsCodCta || ']' || mcsNomeConta from MovCtaServ order by "
                     "mcsCodCta"),
              QStringList({QString::fromUtf8("[ 101]D Ávila"), QString::fromUtf8("[101]D Ávila"),
                           QString::fromUtf8("[103]D Ávila")}));
    EXPECT_EQ(ui.texts("inform"),
              QStringList{QString::fromUtf8(
                  "Atenção: o(s) código(s) de conta  101  da inscrição 123420 competência 202401 "
                  "está(ão) em desacordo com os padrões da Declaração Eletrônica e deve(m) ser "
                  "corrigido(s).  Verifique a necessidade de enviar uma retificadora para a "
                  "competência.")});
    ASSERT_EQ(ui.texts("error").size(), 1);
    EXPECT_TRUE(ui.texts("error")[0].startsWith(
        QString::fromUtf8("Não foi possível reorganizar as contas de receita.\r\n\r\n")));
    // After organising, the account texts of 202401 pass the text check.
    EXPECT_TRUE(CheckAccountTexts(db(), {kInsc, 202401, 0}));
}

// A plain fixture without OnEachEngine, so the test below runs once.
class PreparaSQLite : public PreparaBase {};

// The embedded engine keeps "A" and "A " apart; the preparation makes them one
// row with the later row's end and authorisation, and leaves series B alone.
TEST_F(PreparaSQLite, DocumentSeriesThatDifferByBlanksBecomeOne) {
    // Series "A" ending at 150 and "A " ending at 200 merge into one A row, 100-200 with X2; "B"
    // keeps 100-300 with X3.
    const DeclarationKey key = open({1});
    struct {
        const char* serie;
        int last;
        const char* aut;
    } rows[] = {{"A", 150, "X1"}, {"A ", 200, "X2"}, {"B", 300, "X3"}};
    for (const auto& r : rows)
        Insert(db(), "DocFisc",
               {{"ctrInscMun", kInsc},
                {"dcfEspDoc", 1},
                {"dcfSerie", r.serie},
                {"dcfInicial", 100},
                {"dcfFinal", r.last},
                {"dcfAut", r.aut}});
    ASSERT_EQ(prepare(key).resultado, R::Preparada) << ui.texts().join("\n").toStdString();
    EXPECT_EQ(Column(db(),
                     "select '[' || dcfSerie || ']' || dcfInicial || '-' || dcfFinal || "
                     "'/' || dcfAut from DocFisc order by dcfSerie"),
              QStringList({"[A]100-200/X2", "[B]100-300/X3"}));
}

}  // namespace
