/*
 * Tests deleting declarations: one monthly line with its bookkeeping rows, the state restored to
 * what a rectifying bookkeeping superseded, refusal of delivered lines, atomic failure of a large
 * deletion, annual deletion, and the purge of old declarations. `ExcluiBase` writes rows straight
 * into DclMensal, Escrit, ServPrest, ServTom and GuiaPag. It reads a declaration back as a compact
 * state string, so each expectation is one comparison. To inject failures it installs a delete
 * trigger that aborts, written once for SQLite and once for PostgreSQL. Each test runs on every
 * engine, and `TearDown` undoes the clock the purge test fixes.
 */
#include "EngineFixture.h"

#include "Clock.h"
#include "declaration/DeclarationList.h"
#include "declaration/ExcluiDeclaracao.h"
#include "model/Bookkeeping.h"

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::OnEachEngine;
using vardo::test::Row;

namespace {

// The declarant of every row the helpers write.
constexpr int kInsc = 123420;
// A second declarant, used only to show that the purge list spans declarants.
constexpr int kOutro = 555550;

// The question every single-line deletion asks before doing anything.
const QString kPergunta = QString::fromUtf8("Confirma a exclusão do registro selecionado ?");
const QString kEnviada =
    QString::fromUtf8("Não é possível excluir uma declaração que já foi enviada");

// Declarations written straight into the tables, in the states a case needs.
class ExcluiBase : public vardo::test::EngineFixture {
protected:
    // Without this reset, the fixed time of the purge test would carry into later tests.
    void TearDown() override { Clock::setFixed({}); }

    // Only the DclMensal row; the declarant defaults to `kInsc`.
    void declaracao(int compet, int seq, const char* situacao, int insc = kInsc) {
        Insert(db(), "DclMensal",
               {{"ctrInscMun", insc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"dcmSituacao", situacao},
                {"dcmEntregue", "F"}});
    }
    // `sub` lets one type hold several bookkeepings, as the construction case needs.
    void escrit(int compet, int seq, int tipo, const char* situacao, int sub = 0) {
        Insert(db(), "Escrit",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", tipo},
                {"escNumSubDecl", sub},
                {"escSituacao", situacao}});
    }
    // Rows of a bookkeeping in some of its tables: services provided and
    // taken, a payment voucher.
    void lancamentos(int compet, int seq, int tipo, int quantos = 1) {
        // Prepared once and run per row; `svpSeqDoc` and `svtSeqDoc` take `i`, from 1 to
        // `quantos`, so a trigger can pick out one row.
        QSqlQuery prest = db().prepare(
            "insert into ServPrest (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svpTipoReg, svpSeqDoc, svpValServ) values (?, ?, ?, ?, 0, 'P', ?, 100)");
        QSqlQuery tom = db().prepare(
            "insert into ServTom (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "svtTipoReg, svtSeqDoc, svtValTot) values (?, ?, ?, ?, 0, 'N', ?, 100)");
        // The ServPrest and ServTom rows are committed together.
        Transaction tx(db());
        for (int i = 1; i <= quantos; ++i) {
            Database::run(prest, {kInsc, compet, seq, tipo, i});
            Database::run(tom, {kInsc, compet, seq, tipo, i});
        }
        tx.commit();
        // One voucher per call, whatever `quantos` is.
        Insert(db(), "GuiaPag",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", tipo},
                {"escNumSubDecl", 0},
                {"gpgImpTot", 5.0}});
    }
    // Only the key fields are set; the state and other fields keep their defaults.
    static DeclarationLine linha(int compet, int seq, int tipo) {
        DeclarationLine l;
        l.inscMun = kInsc;
        l.compet = compet;
        l.seq = seq;
        l.tipoEsc = tipo;
        return l;
    }
    // The confirmation answer must be scripted before the call that asks it; by default it is OK.
    Exclusao exclui(const DeclarationLine& l, bool resposta = true) {
        ui.answerConfirm(resposta);
        return DeleteDeclarationLine(db(), ui, l);
    }
    // "DclMensal state|type:state,...|ServPrest types|GuiaPag types" of a declaration.
    QString estado(int compet, int seq) {
        const QString where = QStringLiteral("ctrInscMun = %1 and dcmCompet = %2 and dcmSeq = %3")
                                  .arg(kInsc)
                                  .arg(compet)
                                  .arg(seq);
        // For example, "A|1:A|1|1" is an open declaration with one open type-1 bookkeeping, its
        // services provided and its voucher, and "|||" means nothing is left. The cast turns the
        // type into text for the `||` concatenation.
        return Column(db(), "select dcmSituacao from DclMensal where " + where).join(",") + "|" +
               Column(db(),
                      "select cast(escTipoEsc as varchar(2)) || ':' || escSituacao from Escrit "
                      "where " +
                          where + " order by escTipoEsc, escNumSubDecl")
                   .join(",") +
               "|" +
               Column(db(), "select distinct escTipoEsc from ServPrest where " + where +
                                " order by escTipoEsc")
                   .join(",") +
               "|" +
               Column(db(),
                      "select escTipoEsc from GuiaPag where " + where + " order by escTipoEsc")
                   .join(",");
    }
    // Makes every deletion of the table's rows that meet `when` (a condition
    // on old.*) fail inside the engine.
    void failDeletes(const QString& table, const QString& when = QStringLiteral("1 = 1")) {
        // The name comes from the table, so `dropFailDeletes` can find the same trigger.
        const QString trigger = QStringLiteral("fail_del_") + table.toLower();
        // SQLite raises inside the trigger body with its `when` filter. PostgreSQL needs a plpgsql
        // function, replaced each time so repeated calls succeed, and a row-level trigger with
        // `when (...)` on `old`.
        if (db().engine() == Engine::SQLite) {
            db().exec(QStringLiteral("create trigger %1 before delete on %2 when %3 begin select "
                                     "raise(abort, 'falha simulada'); end")
                          .arg(trigger, table, when));
            return;
        }
        db().exec(
            "create or replace function vardo_test_fail_delete() returns trigger language "
            "plpgsql as $$ begin raise exception 'falha simulada'; end $$");
        db().exec(QStringLiteral("create trigger %1 before delete on %2 for each row when (%3) "
                                 "execute function vardo_test_fail_delete()")
                      .arg(trigger, table, when));
    }
    void dropFailDeletes(const QString& table) {
        const QString trigger = QStringLiteral("fail_del_") + table.toLower();
        // PostgreSQL's `drop trigger` also needs the table name.
        db().exec(db().engine() == Engine::SQLite
                      ? QStringLiteral("drop trigger %1").arg(trigger)
                      : QStringLiteral("drop trigger %1 on %2").arg(trigger, table));
    }

    // Replaced in `DeliveredLinesAreRefused` so each case reads only its own messages.
    RecordingInteraction ui;
};

class ExcluiDeclaracao : public OnEachEngine<ExcluiBase> {};
VARDO_ON_EACH_ENGINE(ExcluiDeclaracao);

// The line's bookkeeping goes with every row entered in it; the declaration
// row goes with its last bookkeeping. What is left of a prepared declaration
// is open again without its voucher; what is left without an open
// bookkeeping is prepared again.
TEST_P(ExcluiDeclaracao, TheDeclarationRowGoesWithItsLastBookkeeping) {
    struct Case {
        const char* name;
        const char* dclMensal;
        std::vector<std::pair<int, const char*>> escrits;  // type, state
        int tipo;                                          // the line deleted
        const char* depois;
    } cases[] = {
        {"the only bookkeeping", "A", {{1, "A"}}, 1, "|||"},
        {"one of two, both open", "A", {{1, "A"}, {4, "A"}}, 4, "A|1:A|1|"},
        {"one of two prepared: the rest reopens", "P", {{1, "P"}, {4, "P"}}, 1, "A|4:A|4|"},
        {"the open one beside a sent one", "A", {{1, "E"}, {4, "A"}}, 4, "P|1:E|1|"},
    };
    // Each case gets its own competence so rows of earlier cases do not mix in.
    int compet = 202401;
    for (const Case& c : cases) {
        declaracao(compet, 0, c.dclMensal);
        for (const auto& [tipo, situacao] : c.escrits) {
            escrit(compet, 0, tipo, situacao);
            // Every bookkeeping gets rows, so removing them can be seen.
            lancamentos(compet, 0, tipo);
        }
        // In every case no voucher is left, not even of the bookkeeping kept. Case three: both
        // bookkeepings prepared, and deleting type 1 leaves "A|4:A|4|", with the declaration and
        // type 4 open again. Case four: deleting the open type 4 beside the sent type 1 leaves the
        // declaration prepared ("P").
        EXPECT_EQ(exclui(linha(compet, 0, c.tipo)), Exclusao::Excluida) << c.name;
        EXPECT_EQ(estado(compet, 0), QString::fromLatin1(c.depois)) << c.name;
        // ServTom is not part of `estado`, so its removal is checked here.
        EXPECT_EQ(db().count(QStringLiteral("select count(*) from ServTom where dcmCompet = %1 "
                                            "and escTipoEsc = %2")
                                 .arg(compet)
                                 .arg(c.tipo)),
                  0)
            << c.name;
        ++compet;
    }
    // The question comes first, with OK and Cancel; Cancel changes nothing.
    ASSERT_FALSE(ui.entries().empty());
    EXPECT_EQ(ui.entries().front().text, kPergunta);
    EXPECT_EQ(ui.entries().front().buttons, Interaction::Buttons::OkCancel);
    declaracao(202501, 0, "A");
    escrit(202501, 0, 1, "A");
    // No rows were entered here, so the state string has empty third and fourth fields.
    EXPECT_EQ(exclui(linha(202501, 0, 1), false), Exclusao::Cancelada);
    EXPECT_EQ(estado(202501, 0), "A|1:A||");
}

// A rectifying bookkeeping deleted gives back to the bookkeeping of its type
// it had superseded the state "E"; other types stay superseded.
TEST_P(ExcluiDeclaracao, DeletingARectifyingBookkeepingMakesTheSupersededOneSentAgain) {
    // A sent declaration whose two bookkeepings were superseded ("R") by the open rectifying
    // sequence 21.
    declaracao(202403, 0, "E");
    escrit(202403, 0, TipoEsc::RecBruta, "R");
    escrit(202403, 0, TipoEsc::STNaoPrest, "R");
    declaracao(202403, 21, "A");
    escrit(202403, 21, TipoEsc::RecBruta, "A");
    escrit(202403, 21, TipoEsc::STNaoPrest, "A");

    EXPECT_EQ(exclui(linha(202403, 21, TipoEsc::RecBruta)), Exclusao::Excluida);
    // `estado` sorts by type, so RecBruta shows as 1 and STNaoPrest as 4. Only RecBruta returns to
    // "E", and the declaration row of sequence 21 stays with type 4.
    EXPECT_EQ(estado(202403, 0), "E|1:E,4:R||");
    EXPECT_EQ(estado(202403, 21), "A|4:A||");
}

// What was delivered stays: a sent, closed or superseded line is refused
// with its message, and a construction declaration with a delivered work
// sends the user to the works screen. Nothing is deleted.
TEST_P(ExcluiDeclaracao, DeliveredLinesAreRefused) {
    struct Case {
        const char* situacao;
        int tipo;
        const char* mensagem;
    } cases[] = {
        {"E", TipoEsc::RecBruta, "Não é possível excluir uma declaração que já foi enviada"},
        {"F", TipoEsc::RecBruta, "Não é possível excluir uma declaração que já foi enviada"},
        {"R", TipoEsc::RecBruta, "Não é possível excluir uma declaração que já foi enviada"},
        {"E", TipoEsc::CCiv,
         "Esta escrituração possui obras já fechadas, para excluir alguma das obras abertas, vá "
         "para tela de construção civil."},
    };
    int compet = 202301;
    for (const Case& c : cases) {
        declaracao(compet, 0, "E");
        escrit(compet, 0, c.tipo, c.situacao);
        lancamentos(compet, 0, c.tipo);
        // The construction line shown is that of its open work.
        if (c.tipo == TipoEsc::CCiv) escrit(compet, 0, c.tipo, "A", 2);
        // Snapshot taken before the attempt, so it can be compared afterwards.
        const QString antes = estado(compet, 0);
        // A fresh recorder keeps earlier cases' messages out of `texts("error")`.
        ui = RecordingInteraction();
        EXPECT_EQ(exclui(linha(compet, 0, c.tipo)), Exclusao::Recusada) << c.situacao;
        EXPECT_EQ(ui.texts("error"), QStringList{QString::fromUtf8(c.mensagem)}) << c.situacao;
        EXPECT_EQ(estado(compet, 0), antes) << c.situacao;
        ++compet;
    }
}

// A large bookkeeping goes in one transaction like a small one: a failure
// half-way, after its services provided went, leaves every row in place.
TEST_P(ExcluiDeclaracao, ALargeDeletionFailingHalfWayChangesNothing) {
    // Three hundred rows of each kind; the trigger fails at document 200, partway through ServTom.
    constexpr int kLinhas = 300;
    declaracao(202404, 0, "A");
    escrit(202404, 0, TipoEsc::RecBruta, "A");
    lancamentos(202404, 0, TipoEsc::RecBruta, kLinhas);
    failDeletes("ServTom", "old.svtSeqDoc = 200");

    // The engine error propagates out of the deletion, and no transaction is left open.
    EXPECT_THROW(exclui(linha(202404, 0, TipoEsc::RecBruta)), DbError);
    EXPECT_FALSE(db().inTransaction());
    // The voucher and the ServPrest rows remain too, matching the state before the attempt.
    EXPECT_EQ(estado(202404, 0), "A|1:A|1|1");
    EXPECT_EQ(db().count("select count(*) from ServPrest"), kLinhas);
    EXPECT_EQ(db().count("select count(*) from ServTom"), kLinhas);

    // With the trigger gone, the same call deletes everything.
    dropFailDeletes("ServTom");
    EXPECT_EQ(exclui(linha(202404, 0, TipoEsc::RecBruta)), Exclusao::Excluida);
    EXPECT_EQ(estado(202404, 0), "|||");
    EXPECT_EQ(db().count("select count(*) from ServPrest"), 0);
}

// An annual declaration goes from the annual tables while it is not delivered.
TEST_P(ExcluiDeclaracao, AnAnnualDeclarationGoesWhileNotDelivered) {
    // Sequence 0 is sent and sequence 1 open, each with one InfEcoFin row.
    for (const auto& [seq, situacao] : {std::pair{0, "E"}, std::pair{1, "A"}}) {
        Insert(db(), "DclAnual",
               {{"ctrInscMun", kInsc},
                {"dcaAnoBase", 2023},
                {"dcaSeq", seq},
                {"dcaSituacao", situacao}});
        Insert(db(), "InfEcoFin",
               {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2023}, {"dcaSeq", seq}, {"iefMes", 1}});
    }
    ui.answerConfirm(true);
    // Refused with the same message as a sent monthly line.
    EXPECT_EQ(DeleteAnnualDeclaration(db(), ui, kInsc, 2023, 0), Exclusao::Recusada);
    EXPECT_EQ(ui.texts("error"), QStringList{kEnviada});
    ui.answerConfirm(true);
    EXPECT_EQ(DeleteAnnualDeclaration(db(), ui, kInsc, 2023, 1), Exclusao::Excluida);
    // Only sequence 1 went, from both tables.
    EXPECT_EQ(Column(db(), "select dcaSeq from DclAnual"), QStringList{"0"});
    EXPECT_EQ(Column(db(), "select dcaSeq from InfEcoFin"), QStringList{"0"});
}

// Declarations six years older than the newest delivered one, and every open
// one, of every declarant; without a delivered one, six years before today.
TEST_P(ExcluiDeclaracao, ThePurgeListKeepsSixYearsBehindTheNewestSentDeclaration) {
    // The clock fixed at 2026-03 puts the limit with nothing delivered at 2020-03: Fev/2020 is
    // listed and Mar/2020 is not.
    Clock::setFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Alfa Ltda"}});
    Insert(db(), "CadContrib", {{"ctrInscMun", kOutro}, {"ctrNome", "Beta"}});
    // Nothing delivered yet: the limits come from today.
    declaracao(202002, 0, "P");
    declaracao(202003, 0, "P");
    // Base year 2019 falls before 2020, so it is listed.
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2019}, {"dcaSeq", 0}, {"dcaSituacao", "P"}});
    auto lista = [&] {
        QStringList out;
        for (const DeclaracaoAntiga& d : LoadPurgeList(db()))
            out << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(d.tipoText(), d.nome, d.periodoText())
                       .arg(d.periodo)
                       .arg(d.seq);
        return out;
    };
    // The "%1 %2" pattern adds one space; the second after "Anual" comes from `tipoText`.
    EXPECT_EQ(lista(),
              (QStringList{"Mensal Alfa Ltda Fev/2020 202002 0", "Anual  Alfa Ltda 2019 2019 0"}));
    db().exec("delete from DclMensal");
    db().exec("delete from DclAnual");

    declaracao(201805, 0, "E");
    declaracao(201805, 21, "E");
    declaracao(201806, 0, "E");
    // The newest delivered month, 202406, sets the monthly limit for every declarant.
    declaracao(202406, 0, "E");
    declaracao(202407, 0, "A", kOutro);
    declaracao(201001, 0, "P", kOutro);
    for (const auto& [ano, situacao] :
         {std::pair{2016, "E"}, std::pair{2017, "P"}, std::pair{2023, "E"}, std::pair{2024, "A"}})
        Insert(
            db(), "DclAnual",
            {{"ctrInscMun", kInsc}, {"dcaAnoBase", ano}, {"dcaSeq", 0}, {"dcaSituacao", situacao}});
    // 202406 minus six years is 201806. Both sequences of 201805 fall before it; 201806 itself is
    // kept.
    EXPECT_EQ(LimitesDeclaracoesAntigas(db()).competencia, 201806);
    // Beta's 202407 is listed because it is open, and its 201010 because it is old. Among annual
    // ones the newest delivered year, 2023, gives the limit 2017: 2016 is listed and the prepared
    // 2017 is not, while the open 2024 is.
    EXPECT_EQ(lista(), (QStringList{
                           "Mensal Alfa Ltda Mai/2018 201805 0",
                           "Mensal Alfa Ltda Mai/2018 201805 21",
                           "Mensal Beta Jan/2010 201001 0",
                           "Mensal Beta Jul/2024 202407 0",
                           "Anual  Alfa Ltda 2016 2016 0",
                           "Anual  Alfa Ltda 2024 2024 0",
                       }));
}

// "&Apagar" deletes the chosen declarations whole, with their receipts, in
// one transaction: a failure at the last receipt leaves them all.
TEST_P(ExcluiDeclaracao, PurgingDeletesTheChosenDeclarationsWithTheirReceipts) {
    // Three sent months, each with two bookkeepings, rows and a monthly ("M") receipt.
    Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrNome", "Alfa Ltda"}});
    for (int compet : {201701, 201702, 202406}) {
        declaracao(compet, 0, "E");
        escrit(compet, 0, TipoEsc::RecBruta, "E");
        escrit(compet, 0, TipoEsc::STNaoPrest, "E");
        lancamentos(compet, 0, TipoEsc::RecBruta);
        Insert(db(), "Recibo",
               {{"ctrInscMun", kInsc}, {"rcbTipo", "M"}, {"rcbCompet", compet}, {"rcbDclSeq", 0}});
    }
    // An estimate request's receipt of the same month and sequence is not the declaration's.
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc}, {"rcbTipo", "P"}, {"rcbCompet", 201701}, {"rcbDclSeq", 0}});
    // A base year old enough to be purged, with its own annual receipt.
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2010}, {"dcaSeq", 0}, {"dcaSituacao", "E"}});
    Insert(db(), "Recibo",
           {{"ctrInscMun", kInsc}, {"rcbTipo", "A"}, {"rcbCompet", 2010}, {"rcbDclSeq", 0}});
    // Delivered annual 2020 sets the annual limit at 2014, so it stays off the list.
    Insert(db(), "DclAnual",
           {{"ctrInscMun", kInsc}, {"dcaAnoBase", 2020}, {"dcaSeq", 0}, {"dcaSituacao", "E"}});
    const std::vector<DeclaracaoAntiga> lista = LoadPurgeList(db());
    // 202406 is the newest month and falls inside its own limit.
    ASSERT_EQ(lista.size(), 3u);  // 201701, 201702 and the base year 2010
    auto restantes = [&] {
        return Column(db(), "select dcmCompet from DclMensal order by dcmCompet").join(",") + "|" +
               Column(db(), "select distinct dcmCompet from Escrit order by dcmCompet").join(",") +
               "|" +
               Column(db(), "select distinct dcmCompet from ServTom order by dcmCompet").join(",") +
               "|" + Column(db(), "select rcbCompet from Recibo order by rcbCompet").join(",") +
               "|" + Column(db(), "select dcaAnoBase from DclAnual order by dcaAnoBase").join(",");
    };
    const QString antes = restantes();

    // The receipt of base year 2010 is the last one the purge deletes; its failure must undo every
    // earlier deletion.
    failDeletes("Recibo", "old.rcbCompet = 2010");
    ui.answerConfirm(true);
    EXPECT_THROW(PurgeOldDeclarations(db(), ui, lista), DbError);
    EXPECT_EQ(restantes(), antes);

    dropFailDeletes("Recibo");
    // Cancel returns `Cancelada` and changes nothing.
    ui.answerConfirm(false);
    EXPECT_EQ(PurgeOldDeclarations(db(), ui, lista), Exclusao::Cancelada);
    EXPECT_EQ(restantes(), antes);
    ui.answerConfirm(true);
    // Only 201701 and base year 2010 go. The "P" receipt of 201701 remains, and 201702 is left
    // whole.
    EXPECT_EQ(PurgeOldDeclarations(db(), ui, {lista[0], lista[2]}), Exclusao::Excluida);
    EXPECT_EQ(restantes(), "201702,202406|201702,202406|201702,202406|201701,201702,202406|2020");
    // The purge asks its own warning rather than `kPergunta`.
    EXPECT_EQ(ui.texts("confirm").last(),
              QString::fromUtf8(
                  "Atenção! Todas as declarações selecionadas serão apagadas definitivamente e não "
                  "será possível recuperá-las, a menos que você tenha alguma cópia de segurança do "
                  "seu banco de dados.\r\n\nSe você não tem certeza, cancele esta operação e faça "
                  "uma cópia de segurança do banco de dados, antes de apagar declarações.\r\n\n"
                  "Deseja prosseguir e apagar as declarações selecionadas?"));
}

}  // namespace
