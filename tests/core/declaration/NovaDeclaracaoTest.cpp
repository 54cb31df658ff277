/*
 * Tests opening a monthly declaration: the date and state checks that refuse a request, the rows a
 * new declaration starts with, how a rectifying declaration copies the latest sent one, and the
 * construction-work dialog. Every TEST_P runs once per database engine. Each test sets the fixed
 * clock, enables bookkeeping types in CadContrib and lays out rows with the fixture helpers. It
 * then calls the code under test with a RecordingInteraction that supplies queued answers and
 * records every message shown, and compares the rows and messages afterwards.
 */
#include "CalcFixture.h"

#include "Clock.h"
#include "Rejection.h"
#include "declaration/NovaDeclaracao.h"
#include "declaration/NovaObra.h"
#include "model/Bookkeeping.h"
#include "rules/Validacoes.h"

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

using R = NovaDeclaracao::Resultado;

// Fixture shared by the declaration tests and by Retificadora; it adds date, type and request
// helpers to CalcFixture.
class NovaDcl : public OnEachEngine<CalcFixture> {
protected:
    // Clears the fixed clock so a date set by one test cannot reach the next one.
    void TearDown() override { Clock::setFixed({}); }
    // Pins the clock to 10:00 of the given day, so the date rules see the same day on every run.
    void today(int y, int m, int d) { Clock::setFixed(QDateTime(QDate(y, m, d), QTime(10, 0))); }
    // Sets each type's flag column to 'V' on every CadContrib row. The column name comes from
    // Escrit(t).flagColumn; flags set earlier stay set.
    void enable(std::initializer_list<int> types) {
        for (int t : types)
            db().exec(QStringLiteral("update CadContrib set %1 = 'V'")
                          .arg(QLatin1String(Escrit(t).flagColumn)));
    }
    // Splits a yyyymm competence, e.g. 202405 gives ano 2024 and mes 5. Tipo 0 is the default; in
    // the tests below it opens every enabled type.
    PedidoNovaDeclaracao pedido(int compet, int tipo = 0, bool ret = false) {
        PedidoNovaDeclaracao p;
        p.inscMun = kInsc;
        p.ano = compet / 100;
        p.mes = compet % 100;
        p.tipoEsc = tipo;
        p.retificadora = ret;
        return p;
    }
    // Returns the message of the refusal raised by VerificaNovaDeclaracao; the cases below expect
    // an empty string when the request is accepted.
    QString refusal(const PedidoNovaDeclaracao& p) {
        return RefusalMessage([&] { VerificaNovaDeclaracao(db(), p); });
    }
    // A sent declaration: DclMensal "E" delivered, its bookkeepings "E".
    void sent(int compet, int seq, std::initializer_list<int> types) {
        for (int t : types) bookkeeping(t, 0, compet, seq, "E");
        // Only the declaration with this competence and sequence is marked delivered.
        db().exec(QStringLiteral("update DclMensal set dcmEntregue = 'V' where dcmCompet = %1 and "
                                 "dcmSeq = %2")
                      .arg(compet)
                      .arg(seq));
    }
    // Each Escrit row of the competence becomes "seq:type/subdeclaration:situation", e.g.
    // "0:1/0:A". The ordering keeps the comparisons stable on both engines.
    QStringList escrit(int compet) {
        return Column(db(), QStringLiteral("select dcmSeq || ':' || escTipoEsc || '/' || "
                                           "escNumSubDecl || ':' || escSituacao from Escrit where "
                                           "dcmCompet = %1 order by dcmSeq, escTipoEsc, "
                                           "escNumSubDecl")
                                .arg(compet));
    }
    int count(const QString& sql) { return db().scalar(sql).toInt(); }
    // Shared recorder for tests that need no answers of their own; tests that do, build a local
    // one.
    RecordingInteraction ui;
};
// Instantiates the fixture's tests once per supported engine.
VARDO_ON_EACH_ENGINE(NovaDcl);

// The date rules, each on the day that shows it.
TEST_P(NovaDcl, CompetenceLimitsFollowTheClock) {
    // One date rule per case: the day it is checked on, the competence asked for, an extra type
    // flag, and the expected refusal ("" when accepted).
    struct Case {
        QDate today;
        int ano, mes;
        const char* flag;  // a type enabled besides type 1
        const char* message;
    } cases[] = {
        {{2004, 8, 10},
         2004,
         6,
         nullptr,
         "Não são aceitas declarações para competências anteriores a julho/2004."},
        {{2004, 8, 10}, 2004, 7, nullptr, ""},
        {{2004, 8, 10},
         2003,
         12,
         nullptr,
         "Não são aceitas declarações para competências anteriores a julho/2004."},
        {{2024, 12, 15}, 0, 5, nullptr, "O ano de competência deve ser informado."},
        {{2024, 12, 15}, 2024, 0, nullptr, "O mês de competência deve ser informado."},
        {{2024, 12, 15},
         2023,
         13,
         nullptr,
         "Mês de competência inválido: 13. Informe um mês de 1 a 12."},
        {{2024, 12, 15},
         2018,
         12,
         nullptr,
         "Não são aceitas declarações para competências anteriores a cinco anos"},
        {{2024, 12, 15}, 2019, 1, nullptr, ""},
        {{2024, 12, 15},
         2025,
         1,
         nullptr,
         "Não são aceitas declarações para competências posteriores a Dezembro/2024"},
        {{2025, 1, 2}, 2025, 1, nullptr, ""},
        {{2008, 1, 2},
         2007,
         6,
         "ctrEscSuperSimples",
         "Para fazer declarações anteriores a julho/2007, escolha escriturações diferentes de "
         "Simples Nacional e/ou Escritório Contabilidade - Simples Nacional em Cadastro do "
         "Declarante"},
        {{2008, 1, 2}, 2007, 7, "ctrEscEscrContSN", ""},
        {{2015, 1, 2},
         2014,
         10,
         "ctrEscNFSE",
         "Não é permitido fazer declarações da escrituração NFSE para competências anteriores a "
         "novembro/2014"},
        {{2015, 1, 2}, 2014, 11, "ctrEscNFSE", ""},
    };
    // Type 1 stays enabled for every case; only the three flags below change between cases.
    enable({1});
    for (const auto& c : cases) {
        Clock::setFixed(QDateTime(c.today, QTime(9, 0)));
        // Reset before each case, so a flag set for an earlier case cannot trigger a later case's
        // rule.
        db().exec(
            "update CadContrib set ctrEscSuperSimples = 'F', ctrEscEscrContSN = 'F', ctrEscNFSE = "
            "'F'");
        if (c.flag) db().exec(QStringLiteral("update CadContrib set %1 = 'V'").arg(c.flag));
        // The fields are set directly so that values such as year 0 or month 13 reach the checks
        // unchanged.
        PedidoNovaDeclaracao p = pedido(0);
        p.ano = c.ano;
        p.mes = c.mes;
        // The streamed competence names the case that failed. On 2024-12-15, 2018/12 is refused as
        // older than five years, 2019/1 passes, and 2025/1 is refused as later than December 2024,
        // yet it passes on 2025-01-02.
        EXPECT_EQ(refusal(p), QString::fromUtf8(c.message)) << c.ano << "/" << c.mes;
    }
    // The first accepted month really opens.
    db().exec("update CadContrib set ctrEscNFSE = 'F'");
    today(2004, 8, 10);
    // July 2004 is the earliest competence accepted on 2004-08-10, so it must also insert, not
    // only pass the check.
    const NovaDeclaracao n = IncluiNovaDeclaracao(db(), ui, pedido(200407));
    EXPECT_EQ(n.resultado, R::Incluida);
    EXPECT_EQ(escrit(200407), QStringList({"0:1/0:A"}));
    // Row joins the columns with '/': sequence 0, not delivered, situation A, zero values and
    // origin D.
    EXPECT_EQ(Row(db(),
                  "select dcmSeq, dcmEntregue, dcmSituacao, dcmValUFM, dcmDesenqME, "
                  "dcmValRecOutGuias, dcmOrigem from DclMensal"),
              "0/F/A/0/F/0/D");
    // Exactly one information message is shown on success.
    EXPECT_EQ(ui.texts("inform"), QStringList({QString::fromUtf8("Declaração incluída.")}));
}

// The dialog starts on a competence the rules take: the month after the
// latest closed one, else the open declaration's, else the month that ended
// last; never on no month at all.
TEST_P(NovaDcl, TheDialogStartsOnACompetenceTheRulesTake) {
    enable({1});
    // Formats the start as "month/year firstYear-lastYear" so one string checks all four fields.
    const auto inicio = [&] {
        const InicioNovaDeclaracao i = IniciaNovaDeclaracao(db(), kInsc);
        return QStringLiteral("%1/%2 %3-%4")
            .arg(i.mes)
            .arg(i.ano)
            .arg(i.primeiroAno)
            .arg(i.ultimoAno);
    };
    // With no declarations, the start is the month that ended last: on 2025-01-10 that is December
    // 2024, and the years run from 2004 to the current year.
    today(2025, 1, 10);
    EXPECT_EQ(inicio(), "12/2024 2004-2025");
    today(2024, 6, 15);
    EXPECT_EQ(inicio(), "5/2024 2004-2024");
    // An open declaration for 2023/11 makes the dialog start on its competence.
    bookkeeping(1, 0, 202311, 0, "A");
    EXPECT_EQ(inicio(), "11/2023 2004-2024");
    // Once it is closed and sent, the start moves to the month after it, and the first selectable
    // year becomes 2023.
    db().exec("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V'");
    db().exec("update Escrit set escSituacao = 'E'");
    EXPECT_EQ(inicio(), "12/2023 2023-2024");
}

// The state and order checks, each on a declarant laid out to show it.
TEST_P(NovaDcl, ChecksRefuseInOrderAndChangeNothing) {
    today(2024, 6, 15);
    struct Case {
        const char* name;
        // Builds the declarant state that triggers exactly this case's refusal.
        std::function<void()> layout;
        PedidoNovaDeclaracao request;
        const char* message;
    } cases[] = {
        {"nothing enabled", [] {}, pedido(202405),
         "Antes de criar uma escrituração, você deve definir quais os tipos que irá utilizar. "
         "Isto é feito no cadastro do declarante, pasta \"Tipo de escrituração\"."},
        {"rectifying what was not sent",
         [&] {
             // The declaration for 2024/05 exists but is not sent, so it cannot be rectified.
             enable({1});
             bookkeeping(1, 0, 202405, 0, "P");
         },
         pedido(202405, 1, true),
         "Declaração retificadora somente pode ser criada para competência que esteja enviada."},
        {"another competence open",
         [&] {
             enable({1});
             // April is still open, so May cannot start.
             bookkeeping(1, 0, 202404, 0, "A");
         },
         pedido(202405),
         "Existe uma declaração aberta do mesmo contribuinte para outra competência. Feche todas "
         "as competências anteriores antes de abrir uma nova."},
        {"type already open",
         [&] {
             // Type 4 is enabled too, so the refusal comes from type 1 being open and not from a
             // lack of types.
             enable({1, 4});
             bookkeeping(1, 0, 202405, 0, "A");
         },
         pedido(202405, 1),
         "Este contribuinte já possui uma declaração aberta para esta escrituração. Utilize a "
         "declaração existente ou feche-a, antes de incluir uma nova."},
        {"type already sent",
         [&] {
             enable({1});
             sent(202405, 0, {1});
         },
         pedido(202405, 1),
         "A declaração da competência informada já foi entregue. Só é permitido incluir "
         "declarações retificadoras para esta competência."},
        {"a month skipped",
         [&] {
             // March is the latest sent month; asking for May skips April.
             enable({1});
             sent(202403, 0, {1});
         },
         pedido(202405),
         "A escrituração dever ser feita mês a mês, em ordem cronológica, mesmo na ausência de "
         "movimento em qualquer competência."},
        {"adding to a sent declaration",
         [&] {
             enable({1, 4});
             // Type 4 is enabled but absent from May's sent declaration, so it cannot be added
             // there.
             sent(202405, 0, {1});
         },
         pedido(202405, 4),
         "As escriturações desta declaração já estão fechadas, e não é possível acrescentar novas "
         "escriturações. Se necessário, crie uma declaração retificadora."},
        {"rectifying between normal ones",
         [&] {
             enable({1, 4});
             sent(202405, 0, {1});
             // Only DclMensal goes back to open, while its Escrit rows stay 'E'.
             db().exec("update DclMensal set dcmSituacao = 'A'");
         },
         pedido(202405, 4, true),
         "Uma declaração retificadora não pode ser incluida entre declarações normais. Para abrir "
         "uma retificadora feche todas as declarações pendentes."},
        {"before the registered ones",
         [&] {
             enable({1});
             // May is sent, so April falls before the registered months.
             sent(202405, 0, {1});
         },
         pedido(202404),
         "A escrituração dever ser feita mês a mês, em ordem cronológica, não é possível incluir "
         "escriturações anteriores às cadastradas."},
        {"rectifying with no original bookkeeping",
         [&] {
             enable({1});
             // A delivered DclMensal row with no Escrit row leaves the rectifying request without
             // an original bookkeeping.
             Insert(db(), "DclMensal",
                    {{"ctrInscMun", kInsc},
                     {"dcmCompet", 202405},
                     {"dcmSeq", 0},
                     {"dcmSituacao", "E"},
                     {"dcmEntregue", "V"}});
         },
         pedido(202405, 1, true),
         "Não existe declaração original para esta escrituração/competência. Não pode ser "
         "informada declaração retificadora nesta situação."},
        {"micro-enterprise disqualified",
         [&] {
             enable({13});
             // The April declaration of type 13 is marked disqualified (dcmDesenqME 'V'), which
             // blocks the type in May.
             bookkeeping(13, 0, 202404, 0, "E", {{"dcmDesenqME", "V"}});
         },
         pedido(202405, 13),
         "Este contribuinte teve sua microempresa desenquadrada em uma competência anterior, e não "
         "pode mais incluí-la na declaração do VARDO."},
        {"apostrophe in the chart of accounts",
         [&] {
             enable({9});
             // The apostrophe in an account description is what makes the chart of accounts fail
             // its check.
             Insert(db(), "CtaServ",
                    {{"ctrInscMun", kInsc}, {"ctaCod", "1.1"}, {"ctaDesc", "Tarifa d'água"}});
         },
         pedido(202405, 9),
         "A inscrição apresenta problemas no plano de contas.\nVerifique o plano de contas antes "
         "de incluir nova declaração."},
    };
    // Each case starts from empty tables and cleared flags. The first case runs before any layout
    // has enabled a type.
    for (const auto& c : cases) {
        for (const char* table : {"Escrit", "DclMensal", "CtaServ"})
            db().exec(QStringLiteral("delete from %1").arg(table));
        db().exec(
            "update CadContrib set ctrEscRecBruta = 'F', ctrEscSTNaoPrest = 'F', "
            "ctrEscRegEsp = 'F', ctrEscMicEmp = 'F'");
        c.layout();
        // Snapshot of the rows before the call, to prove that a refusal writes nothing.
        const QStringList before = escrit(202405) + Column(db(), "select dcmSeq from DclMensal");
        RecordingInteraction seen;
        EXPECT_EQ(IncluiNovaDeclaracao(db(), seen, c.request).resultado, R::Recusada) << c.name;
        // Exactly one message per case: the checks stop at the first refusal.
        EXPECT_EQ(seen.texts(), QStringList({QString::fromUtf8(c.message)})) << c.name;
        EXPECT_EQ(escrit(202405) + Column(db(), "select dcmSeq from DclMensal"), before) << c.name;
    }
}

// Three closed, unsent declarations are the default limit: not even one more
// bookkeeping of an open month goes in until one is sent or the limit grows.
TEST_P(NovaDcl, PendingDeclarationsLimit) {
    today(2024, 6, 15);
    enable({1});
    // Three closed ('F') and unsent declarations reach the default limit.
    for (int compet : {202401, 202402, 202403}) bookkeeping(1, 0, compet, 0, "F");
    const QString limit = QString::fromUtf8(
        "Não é permitido haver mais de 3 declarações fechadas e não enviadas à Prefeitura. Envie "
        "todas as declarações fechadas e ainda não remetidas antes de abrir uma nova "
        "competência.");
    // Even the next month in order is refused by the limit.
    EXPECT_EQ(refusal(pedido(202404)), limit);

    // March goes back to 'P' in both tables, yet the other two closed ones and the limit still
    // stand.
    db().exec("update DclMensal set dcmSituacao = 'P' where dcmCompet = 202403");
    db().exec("update Escrit set escSituacao = 'P' where dcmCompet = 202403");
    enable({4});  // enabled in the register while March is prepared
    // Adding a new type to March's existing declaration is refused too.
    EXPECT_EQ(refusal(pedido(202403, 4)), limit);

    // With the limit raised to 4, March gains type 4. Type 1 keeps its 'P' and March still has a
    // single DclMensal row.
    db().exec("update Config set cfgMaxDclPend = 4");
    EXPECT_EQ(IncluiNovaDeclaracao(db(), ui, pedido(202403, 4)).resultado, R::Incluida);
    EXPECT_EQ(escrit(202403), QStringList({"0:1/0:P", "0:4/0:A"}));
    EXPECT_EQ(count("select count(*) from DclMensal where dcmCompet = 202403"), 1);
}

// A first declaration opens every enabled type with the rows each starts
// with; February of a leap year has 29 days of readings per machine.
TEST_P(NovaDcl, EveryEnabledTypeWithItsStartingRows) {
    today(2024, 3, 10);
    enable({1, 7, 10});
    // January is sent with types 1 and 7 only; type 10 is enabled but new in February.
    sent(202401, 0, {1, 7});
    const BookkeepingKey jan{kInsc, 202401, 0, 7, 0};
    // January's professionals. The partner flag of the copies follows QuadSoc, so "Agora sócio"
    // becomes 'V' and the unlisted one is 'F'.
    document("IdProf", jan, {{"prfCNPJCPF", "11144477735"}, {"prfNome", "Beltrano"}});
    document("IdProf", jan,
             {{"prfCNPJCPF", "98765432100"}, {"prfNome", "Agora sócio"}, {"prfSocio", "F"}});
    document("IdProf", jan,
             {{"prfCNPJCPF", "12345678909"}, {"prfNome", "Sócio"}, {"prfSocio", "V"}});
    for (const char* cpf : {"12345678909", "98765432100"})
        Insert(db(), "QuadSoc", {{"ctrInscMun", kInsc}, {"qscCNPJCPF", cpf}, {"qscNome", "Sócio"}});
    // Two machines; each gets one EquipDia row per day of February 2024, which has 29 days.
    for (const char* maq : {"M1", "M2"})
        Insert(db(), "Equip", {{"ctrInscMun", kInsc}, {"maqNum", maq}});

    PedidoNovaDeclaracao p = pedido(202402);
    // With no movement, every type opened is marked escSemMovimento 'V'.
    p.semMovimento = true;
    const NovaDeclaracao n = IncluiNovaDeclaracao(db(), ui, p);
    // On failure the recorded messages are printed to explain the refusal.
    ASSERT_EQ(n.resultado, R::Incluida) << ui.texts().join('\n').toStdString();
    EXPECT_TRUE(n.semMovimento);
    // All three enabled types open, with a single DclMensal row for the competence.
    EXPECT_EQ(escrit(202402), QStringList({"0:1/0:A", "0:7/0:A", "0:10/0:A"}));
    EXPECT_EQ(count("select count(*) from DclMensal where dcmCompet = 202402"), 1);
    EXPECT_EQ(count("select count(*) from Escrit where dcmCompet = 202402 and escSemMovimento = "
                    "'V'"),
              3);
    EXPECT_EQ(Column(db(),
                     "select trim(prfCNPJCPF) || ':' || prfSocio from IdProf where "
                     "dcmCompet = 202402 order by prfCNPJCPF"),
              QStringList({"11144477735:F", "12345678909:V", "98765432100:V"}));
    EXPECT_EQ(Column(db(),
                     "select trim(maqNum) || ':' || count(*) || ':' || min(mqdDia) || '-' "
                     "|| max(mqdDia) from EquipDia group by maqNum order by maqNum"),
              QStringList({"M1:29:1-29", "M2:29:1-29"}));
    // Calculated afterwards: the professionals were counted.
    EXPECT_EQ(Row(db(),
                  "select escNumVeicProf from Escrit where dcmCompet = 202402 and "
                  "escTipoEsc = 7"),
              "3");
}

// Fixture for rectifying declarations: January type 2 is sent as sequence 0, with service lines
// declared at a rate that is no longer current.
class Retificadora : public NovaDcl {
protected:
    void SetUp() override {
        NovaDcl::SetUp();
        // Skips the layout when the base SetUp has stopped the test.
        if (stopped()) return;
        today(2024, 6, 15);
        enable({2});
        sent(202401, 0, {2});
        // Key of January's original type-2 bookkeeping, used by every row inserted below.
        const BookkeepingKey k{kInsc, 202401, 0, 2, 0};
        // Publicity is at 3 % now; these lines were declared at 5 %.
        service(k, {{"svpSeqDoc", 7},
                    {"svpValServ", 333.33},
                    {"svpImpAliq", 5.0},
                    {"svpImpValor", 16.66}});
        // Cancelled line (svpDocCanc 'S'); the copy keeps its 5 % and its tax of 5.
        service(k, {{"svpValServ", 100.0},
                    {"svpImpAliq", 5.0},
                    {"svpImpValor", 5.0},
                    {"svpDocCanc", "S"}});
        // One service taken and one compensation of 12.5, to check that the copy covers those
        // tables too.
        taken(k, {{"svtValTot", 50.0}});
        compensation(k, 12.5);
    }
    // "seq:value:rate:tax" of each service line of a declaration.
    QStringList lines(int seq) {
        // Formatted with 15 significant digits, so 333.33 and 9.99 compare as written and not as
        // float noise.
        QSqlQuery q = db().exec(QStringLiteral("select svpSeqDoc, svpValServ, svpImpAliq, "
                                               "svpImpValor from ServPrest where dcmSeq = %1 "
                                               "order by svpSeqDoc")
                                    .arg(seq));
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 4; ++i) row << QString::number(q.value(i).toDouble(), 'g', 15);
            out << row.join(':');
        }
        return out;
    }
    // Marks a declaration as sent in both tables, so it can become the source of the next
    // rectifying one.
    void send(int seq) {
        db().exec(QStringLiteral("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V' where "
                                 "dcmSeq = %1")
                      .arg(seq));
        db().exec(QStringLiteral("update Escrit set escSituacao = 'E' where dcmSeq = %1").arg(seq));
    }
};
VARDO_ON_EACH_ENGINE(Retificadora);

TEST_P(Retificadora, CopiesTheRightDeclarationAtTodaysRate) {
    const NovaDeclaracao first = IncluiNovaDeclaracao(db(), ui, pedido(202401, 0, true));
    ASSERT_EQ(first.resultado, R::Incluida) << ui.texts().join('\n').toStdString();
    // The first rectifying declaration gets sequence 21, and the original's Escrit row turns to
    // 'R'.
    EXPECT_EQ(first.key.seq, 21);
    EXPECT_EQ(escrit(202401), QStringList({"0:2/0:R", "21:2/0:A"}));
    EXPECT_EQ(Row(db(),
                  "select dcmEntregue, dcmSituacao, dcmOrigem from DclMensal where dcmSeq "
                  "= 21"),
              "F/A/D");
    // Renumbered from 1; the cancelled line keeps its rate and tax.
    EXPECT_EQ(lines(21), QStringList({"1:333.33:3:9.99", "2:100:5:5"}));
    EXPECT_EQ(Row(db(), "select svtSeqDoc, svtValTot from ServTom where dcmSeq = 21"), "1/50");
    EXPECT_EQ(Row(db(), "select cmpImpComp from CompImp where dcmSeq = 21"), "12.5");

    // The second copies the first rectifying one, not the original.
    db().exec("delete from ServPrest where dcmSeq = 21 and svpSeqDoc = 2");
    send(21);
    const NovaDeclaracao second = IncluiNovaDeclaracao(db(), ui, pedido(202401, 0, true));
    ASSERT_EQ(second.resultado, R::Incluida) << ui.texts().join('\n').toStdString();
    // Sequences go up by one: 21, then 22.
    EXPECT_EQ(second.key.seq, 22);
    EXPECT_EQ(lines(22), QStringList({"1:333.33:3:9.99"}));
    EXPECT_EQ(escrit(202401), QStringList({"0:2/0:R", "21:2/0:R", "22:2/0:A"}));
}

// Services taxed in another municipality carry no rate and no tax of ours:
// today's rate reaches only the documents taxed here, in each of the three
// types that take it, and the rectified publicity owes what the original
// owed at the new rate, nothing more.
TEST_P(Retificadora, ServicesTaxedElsewhereStayUntaxed) {
    // Types 17 and 18 get sent January bookkeepings beside type 2.
    enable({17, 18});
    for (int tipo : {17, 18}) bookkeeping(tipo, 0, 202401, 0, "E");
    // Each type gets one line 'M' of 1000 taxed in another municipality with zero tax; its rate
    // and tax must stay 0 in the copy.
    for (int tipo : {2, 17, 18})
        service({kInsc, 202401, 0, tipo, 0}, {{"svpTipoReg", "M"},
                                              {"svpValServ", 1000.0},
                                              {"svpImpValor", 0.0},
                                              {"svpMun", "Lisboa"},
                                              {"svpUF", "EX"}});
    // One line of 200 at 5 % for 17 and 18; type 2's line of this kind is the 333.33 from SetUp.
    for (int tipo : {17, 18})
        service({kInsc, 202401, 0, tipo, 0},
                {{"svpValServ", 200.0}, {"svpImpAliq", 5.0}, {"svpImpValor", 10.0}});

    const NovaDeclaracao n = IncluiNovaDeclaracao(db(), ui, pedido(202401, 0, true));
    ASSERT_EQ(n.resultado, R::Incluida) << ui.texts().join('\n').toStdString();
    // "kind:rate:tax" of each uncancelled line of one type of the rectifying one.
    const auto copied = [&](int tipo) {
        // Cancelled lines are left out, so only the two lines of interest are compared.
        QSqlQuery q = db().exec(QStringLiteral("select svpTipoReg, svpImpAliq, svpImpValor from "
                                               "ServPrest where dcmSeq = 21 and escTipoEsc = %1 "
                                               "and svpDocCanc = 'N' order by svpTipoReg")
                                    .arg(tipo));
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1:%2:%3")
                       .arg(q.value(0).toString(), QString::number(q.value(1).toDouble()),
                            QString::number(q.value(2).toDouble()));
        return out;
    };
    for (int tipo : {2, 17, 18}) {
        // The expected rate is read at run time, not fixed, so the test follows the configured
        // table.
        const double rate = AliquotaDoTipo(db(), tipo, 202401);
        ASSERT_GT(rate, 0) << tipo;
        // Worked value: the tax is ArredValor(value × rate / 100), on 333.33 for type 2 and on 200
        // for 17 and 18.
        const double value = tipo == 2 ? 333.33 : 200.0;
        EXPECT_EQ(copied(tipo), QStringList({QStringLiteral("M:0:0"),
                                             QStringLiteral("P:%1:%2").arg(
                                                 QString::number(rate),
                                                 QString::number(ArredValor(value * rate / 100)))}))
            << tipo;
    }
    // The type's own tax is the recomputed tax of the 333.33 line alone; the 1000 taxed elsewhere
    // and the cancelled line add nothing.
    EXPECT_DOUBLE_EQ(stored({kInsc, 202401, 21, 2, 0}, "escImpRespProp").toDouble(),
                     ArredValor(333.33 * AliquotaDoTipo(db(), 2, 202401) / 100));
}

// A failure while copying undoes everything: no rectifying rows, and the
// original is not marked rectified.
TEST_P(Retificadora, AFailureLeavesNothingBehind) {
    // A trigger that aborts every insert into ServTom fails the copy partway, after the earlier
    // rows were written; each engine needs its own syntax.
    if (db().engine() == Engine::SQLite) {
        db().exec(
            "create trigger fail_copy before insert on ServTom begin select raise(abort, "
            "'falha simulada'); end");
    } else {
        db().exec(
            "create or replace function vardo_test_fail() returns trigger language plpgsql "
            "as $$ begin raise exception 'falha simulada'; end $$");
        db().exec(
            "create trigger fail_copy before insert on ServTom for each row execute "
            "function vardo_test_fail()");
    }
    const QStringList before = escrit(202401);
    // The failure is reported as Falhou, with a single error message.
    EXPECT_EQ(IncluiNovaDeclaracao(db(), ui, pedido(202401, 0, true)).resultado, R::Falhou);
    EXPECT_EQ(ui.texts("error"),
              QStringList({QString::fromUtf8(
                  "Ocorreu um erro ao tentar incluir uma nova declaração! Inclusão cancelada.")}));
    // The original's Escrit row is not left as 'R'.
    EXPECT_EQ(escrit(202401), before);
    for (const char* table : {"DclMensal", "ServPrest", "ServTom", "CompImp"})
        EXPECT_EQ(count(QStringLiteral("select count(*) from %1 where dcmSeq = 21").arg(table)), 0)
            << table;
    // The failed inclusion must leave no transaction open.
    EXPECT_FALSE(db().inTransaction());
}

// Construction: the first work is asked for; later months carry the works
// that are not finished.
TEST_P(NovaDcl, ConstructionWorks) {
    today(2024, 6, 15);
    enable({11});
    // Each case queues text answers for the new-work dialog and yes/no answers, then gives the
    // expected result and Escrit rows.
    struct Case {
        const char* name;
        std::vector<std::optional<QString>> texts;
        std::vector<bool> confirms;
        R result;
        QStringList escrit;
    } cases[] = {
        {"cancelled, then No", {}, {}, R::Cancelada, {}},
        {"cancelled, then Yes", {}, {true}, R::Incluida, {"0:11/0:A"}},
        {"a work",
         {QStringLiteral("123"), QStringLiteral("Rua A, 10"), QStringLiteral("I")},
         {},
         R::Incluida,
         {"0:11/0:A", "0:11/1:A"}},
    };
    // Each case starts from empty tables, so only its own answers decide the result.
    for (const auto& c : cases) {
        for (const char* table : {"Escrit", "DclMensal", "CCivObra"})
            db().exec(QStringLiteral("delete from %1").arg(table));
        RecordingInteraction seen;
        // Answers are queued before the call, in the order the dialogs will ask for them.
        for (const auto& t : c.texts) seen.answerText(t);
        for (bool b : c.confirms) seen.answerConfirm(b);
        EXPECT_EQ(IncluiNovaDeclaracao(db(), seen, pedido(202401)).resultado, c.result) << c.name;
        EXPECT_EQ(escrit(202401), c.escrit) << c.name;
        // A cancelled inclusion writes no DclMensal row either.
        EXPECT_EQ(count("select count(*) from DclMensal"), c.escrit.isEmpty() ? 0 : 1) << c.name;
    }
    // These are the rows left by the last case: subdeclaration 0 with empty registration and
    // address, and work 1 as typed, both marked first declaration.
    EXPECT_EQ(Column(db(),
                     "select escNumSubDecl || ':' || trim(obrMatricula) || ':' || "
                     "trim(obrEnd) || ':' || obrPrimDecl || ':' || obrIdentMatricula "
                     "from CCivObra order by escNumSubDecl"),
              QStringList({"0:0::V:I", "1:123:Rua A, 10:V:I"}));

    // February: work 1 goes on with its credit, work 2 was finished in January.
    db().exec("update DclMensal set dcmSituacao = 'E', dcmEntregue = 'V'");
    // January is now closed and sent, so February can open.
    db().exec("update Escrit set escSituacao = 'E'");
    // Work 1 ends January with a credit of 40.5 and a CUB value.
    db().exec("update CCivObra set obrCredMesAtu = 40.5, obrValCUBMes = 9 where escNumSubDecl = 1");
    // Work 2 is finished (obrConc 'V'), so it must not be carried into February.
    Insert(db(), "CCivObra",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 11},
            {"escNumSubDecl", 2},
            {"obrConc", "V"},
            {"obrPrimDecl", "V"}});
    // A committed unit of work 1, which must follow it into February.
    Insert(db(), "UnidAlien",
           {{"ctrInscMun", kInsc},
            {"dcmCompet", 202401},
            {"dcmSeq", 0},
            {"escTipoEsc", 11},
            {"escNumSubDecl", 1},
            {"ualNumUnid", "101"},
            {"ualComprom", "V"}});
    EXPECT_EQ(IncluiNovaDeclaracao(db(), ui, pedido(202402)).resultado, R::Incluida);
    // Only subdeclarations 0 and 1 open; work 2 is left behind.
    EXPECT_EQ(escrit(202402), QStringList({"0:11/0:A", "0:11/1:A"}));
    // January's current credit becomes February's previous credit, the current one is 0 and the
    // CUB value is cleared (-1 from coalesce); the work is no longer its first declaration.
    EXPECT_EQ(Row(db(),
                  "select trim(obrMatricula), obrPrimDecl, obrCredMesAnt, obrCredMesAtu, "
                  "coalesce(obrValCUBMes, -1) from CCivObra where dcmCompet = 202402 and "
                  "escNumSubDecl = 1"),
              "123/F/40.5/0/-1");
    EXPECT_EQ(Column(db(), "select trim(ualNumUnid) from UnidAlien where dcmCompet = 202402"),
              QStringList({"101"}));
}

// Checks the new-work fields without a database.
TEST(NovaObra, ChecksOfTheDialog) {
    struct Case {
        const char* matricula;
        const char* endereco;
        const char* tipo;
        const char* message;
    } cases[] = {
        {"", "Rua A", "I", "O número da matrícula da obra é obrigatório."},
        {"000", "Rua A", "I", "O número da matrícula da obra não pode ser zero."},
        {"12", "", "I", "O endereço da obra é obrigatório."},
        {"12", "Rua A", "", "É necessário escolher um tipo de identificação de matrícula."},
        {"12", "Rua Łąkowa", "I",
         "O campo Endereço não aceita o caractere \"Ł\", que não pode ser enviado à Prefeitura."},
        {"12", "Rua A", "J", ""},
    };
    // Each case fails on a single field; "J" with filled fields is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(VerificaNovaObra(c.matricula, QString::fromUtf8(c.endereco), c.tipo),
                  QString::fromUtf8(c.message))
            << c.matricula << "|" << c.endereco << "|" << c.tipo;
    // Only digits are kept and cut to 17: the 18 digits typed lose the last one.
    EXPECT_EQ(FiltraMatriculaObra("12.345-678/9012-345678"), "12345678901234567");
    // Quotes, the º sign and the line break are removed; the rest stays.
    EXPECT_EQ(FiltraEnderecoObra(QString::fromUtf8("Rua \"A\", 1º andar\nfundos")),
              "Rua A, 1 andarfundos");
    // "cnpj" maps to "J"; an unknown type gives an empty string.
    EXPECT_EQ(TipoMatriculaObra("cnpj"), "J");
    EXPECT_EQ(TipoMatriculaObra("X"), "");
}

TEST_P(NovaDcl, NewWorkNumbersFillTheFirstGap) {
    // With no works the first number is 1.
    EXPECT_EQ(NovoNumeroObra(db(), kInsc), 1);
    // Numbers 0, 1, 2 and 4 are used across two competences, so the first gap is 3.
    for (const auto& [compet, sub] : {std::pair{202401, 0}, {202401, 1}, {202402, 2}, {202402, 4}})
        Insert(db(), "CCivObra",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", 0},
                {"escTipoEsc", 11},
                {"escNumSubDecl", sub}});
    EXPECT_EQ(NovoNumeroObra(db(), kInsc), 3);
    // Numbers are counted per inscription: another one starts at 1 again.
    EXPECT_EQ(NovoNumeroObra(db(), kInsc + 1), 1);

    // An error keeps the dialog open; the next answers go through.
    RecordingInteraction seen;
    // Each round of the dialog asks for registration, address and type. The first round fails on
    // "0" and reopens; the second, "77" with "CEU", is taken as type "U".
    for (const char* t : {"0", "Rua B", "CEI", "77", "Rua B", "CEU"}) seen.answerText(t);
    const PedidoNovaObra p = PedeNovaObra(db(), seen, kInsc, false);
    EXPECT_EQ(p.resultado, PedidoNovaObra::Resultado::Ok);
    EXPECT_EQ(p.obra.numero, 3);
    EXPECT_EQ(p.obra.matricula, "77");
    EXPECT_EQ(p.obra.identMatricula, "U");
    // Only the rejected round produced an error message.
    EXPECT_EQ(seen.texts("error"),
              QStringList({QString::fromUtf8("O número da matrícula da obra não pode ser zero.")}));
}

}  // namespace
