/*
 * Exercises the Dataset editing framework on each engine. The first fixture seeds one declarant
 * with two ContResp rows and one row of another declarant. It opens a Dataset filtered to the
 * first declarant, with ProbeRules attached, so tests can drive browse, edit and insert through
 * setText, setValue, post, cancel and remove, then check the stored rows, the rules' event order
 * and what a refusal rolls back. A second fixture attaches CadTomPrestRules to CadTomPrest to
 * check numbering, the order of refusals and how posts and deletes reset a prepared declaration.
 * Free tests require FitsColumn and CheckColumnValue to agree on numeric, date and text limits.
 */
#include "EngineFixture.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "rules/CadTomPrestRules.h"
#include "rules/FieldHandlers.h"
#include "rules/ListaDeErros.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vardo;
using vardo::test::Column;
using vardo::test::EngineFixture;
using vardo::test::OnEachEngine;

namespace {

// Small rules that record the events and refuse on demand, to pin the
// framework's order of events and its behaviour on refusals.
struct ProbeRules : DatasetRules {
    // Each hook appends its name here, and tests compare the whole list, so an extra, missing or
    // reordered hook call fails them.
    QStringList events;
    // When set, beforePost throws only after its own write to CadContrib, so a test can see
    // whether that write is undone with the refused row.
    bool refuse = false;
    // Runs on append only, not on edit; the "novo" it sets is why appended rows are stored as, for
    // example, "4novo".
    void onNewRecord(Dataset& ds) override {
        events << "new";
        ds.setValue("ctdNome", "novo");
    }
    void beforeEdit(Dataset&) override { events << "beforeEdit"; }
    // The update runs on every post, refused or not; declarantName() then reads "changed" if it
    // was kept and "Loja" if it was rolled back.
    void beforePost(Dataset& ds) override {
        events << "beforePost";
        // What a rule writes before refusing is undone with the row.
        ds.db().exec("update CadContrib set ctrNome = 'changed' where ctrInscMun = 123420");
        if (refuse) Rejeitar("recusado");
    }
    void afterPost(Dataset&) override { events << "afterPost"; }
    void beforeDelete(Dataset&) override { events << "beforeDelete"; }
    // Only duplicate-key errors get a message of their own here; any other DbError yields an empty
    // QString.
    QString onPostError(Dataset&, const DbError& e) override {
        return e.isDuplicateKey() ? QStringLiteral("Responsável já cadastrado") : QString();
    }
};

class DatasetTest : public OnEachEngine<EngineFixture> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The base setup may stop the test; seeding and opening are then skipped, so no later line
        // may assume ds exists in that case.
        if (stopped()) return;
        db().exec("insert into CadContrib (ctrInscMun, ctrNome) values (123420, 'Loja')");
        db().exec(
            "insert into ContResp (ctrInscMun, ctdCNPJCPF, ctdNome) values (123420, '1', 'A')");
        db().exec(
            "insert into ContResp (ctrInscMun, ctdCNPJCPF, ctdNome) values (123420, '2', 'B')");
        // This row belongs to declarant 500011, outside the filter; stored() shows it unchanged
        // after each test, proving writes reach only the filtered declarant's rows by key.
        db().exec(
            "insert into ContResp (ctrInscMun, ctdCNPJCPF, ctdNome) values (500011, '3', 'Other')");
        // Rules and filter are set before open(), so the first load already sees only declarant
        // 123420's two rows.
        ds = std::make_unique<Dataset>(db(), "ContResp");
        ds->setRules(&rules);
        ds->setFilter({{"ctrInscMun", 123420}});
        ds->open();
    }
    // Reads every ContResp row, ignoring the dataset's filter, as key followed by name in key
    // order; the seeded table gives "1A", "2B", "3Other".
    QStringList stored() {
        return Column(db(), "select ctdCNPJCPF || ctdNome from ContResp order by ctdCNPJCPF");
    }
    QString declarantName() { return db().scalar("select ctrNome from CadContrib").toString(); }

    // Declared before ds, so ds, which holds a pointer to these rules, is destroyed first.
    ProbeRules rules;
    std::unique_ptr<Dataset> ds;
};
VARDO_ON_EACH_ENGINE(DatasetTest);

TEST_P(DatasetTest, OpensFilteredAndWritesByKey) {
    ASSERT_EQ(ds->rowCount(), 2);
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
    EXPECT_EQ(ds->value("ctdNome").toString(), "A");

    // Row 1 is "B"; setText from Browse switches to Edit, fires beforeEdit and keeps "B" as the
    // old value until the post.
    ds->setCurrent(1);
    ds->setText("ctdNome", "Bruno");  // enters edit by itself
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    EXPECT_EQ(ds->oldValue("ctdNome").toString(), "B");
    ds->post();
    EXPECT_EQ(stored(), QStringList({"1A", "2Bruno", "3Other"}));

    // The new row takes ctrInscMun from the filter and ctdNome "novo" from onNewRecord; only the
    // key "4" is set by hand.
    ds->append();
    EXPECT_EQ(ds->value("ctrInscMun").toInt(), 123420);  // the filter's value
    ds->setValue("ctdCNPJCPF", "4");
    ds->post();
    ds->setCurrent(0);
    // Removing row 0 deletes "1A" by its key; the other declarant's "3Other" stays.
    ds->remove();
    EXPECT_EQ(stored(), QStringList({"2Bruno", "3Other", "4novo"}));
    // Append fires "new" but no beforeEdit; each post fires beforePost then afterPost; remove
    // fires only beforeDelete.
    EXPECT_EQ(rules.events, QStringList({"beforeEdit", "beforePost", "afterPost", "new",
                                         "beforePost", "afterPost", "beforeDelete"}));
}

TEST_P(DatasetTest, ARefusedPostKeepsTheUsersValuesAndWritesNothing) {
    rules.refuse = true;
    ds->setText("ctdNome", "Typed");
    // beforePost has already updated CadContrib when it throws; the checks below show the post
    // leaves the dataset in Edit with the typed value while both tables keep their earlier
    // contents.
    EXPECT_THROW(ds->post(), Rejection);
    EXPECT_EQ(ds->state(), Dataset::State::Edit);
    EXPECT_EQ(ds->value("ctdNome").toString(), "Typed");
    EXPECT_EQ(stored(), QStringList({"1A", "2B", "3Other"}));
    EXPECT_EQ(declarantName(), "Loja");

    // Moving to another row posts first, so it is refused too.
    EXPECT_THROW(ds->setCurrent(1), Rejection);
    EXPECT_EQ(ds->current(), 0);

    rules.refuse = false;
    // The same pending row is posted without retyping; this time the rule's update to CadContrib
    // stays with it.
    ds->post();
    EXPECT_EQ(stored(), QStringList({"1Typed", "2B", "3Other"}));
    EXPECT_EQ(declarantName(), "changed");
}

// Key "1" already exists for declarant 123420. The insert fails with a duplicate-key DbError, and
// onPostError's text reaches the caller as a Rejection.
TEST_P(DatasetTest, ADuplicateKeyBecomesTheTablesOwnMessage) {
    ds->append();
    ds->setValue("ctdCNPJCPF", "1");
    try {
        ds->post();
        FAIL() << "posted a duplicate key";
    } catch (const Rejection& r) {
        EXPECT_EQ(r.message(), QString::fromUtf8("Responsável já cadastrado"));
    }
    // The row stays in Insert, so the user can correct the key or cancel; beforePost's update was
    // rolled back too.
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    EXPECT_EQ(declarantName(), "Loja");  // the rule's write was undone with the row
    // Cancelling an insert drops the appended row, so the count returns to the two loaded rows.
    ds->cancel();
    EXPECT_EQ(ds->rowCount(), 2);
    EXPECT_EQ(stored(), QStringList({"1A", "2B", "3Other"}));
}

TEST_P(DatasetTest, CancelRestoresTheRow) {
    ds->setText("ctdNome", "Typed");
    // Cancel restores the value loaded from the database, "A", not the one held before the last
    // setText.
    ds->cancel();
    EXPECT_EQ(ds->value("ctdNome").toString(), "A");
    EXPECT_EQ(ds->state(), Dataset::State::Browse);
}

// Every text is held against its column when the row is posted; the row
// keeps what was typed, as with any refusal.
TEST_P(DatasetTest, TextsThatDoNotFitTheirColumnAreRefusedByTheFieldsCaption) {
    // A Dataset without rules, filtered to 500011, which has no CadContrib row, so append starts
    // the only row it will write.
    Dataset contrib(db(), "CadContrib");
    contrib.setFilter({{"ctrInscMun", 500011}});
    contrib.open();
    contrib.append();
    // Sixty accented characters count as sixty, so name60 fits exactly, and one more letter goes
    // past the limit.
    const QString name60(60, QChar(u'ç'));
    const QString kControl = QString::fromUtf8(
        "O campo Nome Empresarial / Nome contém um caractere de controle não permitido.");
    const QString kLayout = QString::fromUtf8(
        "O campo Nome Empresarial / Nome não aceita tabulação nem quebra de linha.");
    // Each case sets one column, expects the post to be refused with that column's caption, and
    // expects the typed text to be kept. Where a column has no caption, as with ctrEscTaxi, the
    // message uses the column name itself.
    struct Case {
        const char* column;
        QString text;
        QString message;
    } cases[] = {
        {"ctrNome", name60 + "x",
         QString::fromUtf8("O campo Nome Empresarial / Nome aceita no máximo 60 caracteres.")},
        {"ctrNome", QString(1 << 20, 'A'),
         QString::fromUtf8("O campo Nome Empresarial / Nome aceita no máximo 60 caracteres.")},
        {"ctrEndUF", "RSX", QString::fromUtf8("O campo UF aceita no máximo 2 caracteres.")},
        {"ctrEndNum", "1234567",
         QString::fromUtf8("O campo Número aceita no máximo 5 caracteres.")},
        {"ctrEndEMail", QString(39, 'a') + "@exemplo.com",
         QString::fromUtf8("O campo Correio Eletrônico aceita no máximo 40 caracteres.")},
        {"ctrEscTaxi", "VV", QString::fromUtf8("O campo ctrEscTaxi aceita no máximo 1 caractere.")},
        {"ctrNome", QString("Ana") + QChar(0) + "Maria", kControl},
        {"ctrNome", QString("Ana") + QChar(0x1b) + "Maria", kControl},
        {"ctrNome", "Ana\tMaria", kLayout},
        {"ctrNome", "Ana\nMaria", kLayout},
        {"ctrNome", "Ana\rMaria", kLayout},
        // What the Windows code page lacks, files for the authority cannot carry.
        {"ctrNome", QString::fromUtf8("Łukasz Serviços"),
         QString::fromUtf8("O campo Nome Empresarial / Nome não aceita o caractere \"Ł\", que não "
                           "pode ser enviado à Prefeitura.")},
        {"ctrEndRua", QString::fromUtf8("Rua Kőrösi"),
         QString::fromUtf8("O campo Rua, Av., Praça, etc. não aceita o caractere \"ő\", que não "
                           "pode ser enviado à Prefeitura.")},
        {"ctrEndMun", QString::fromUtf8("Quelmar 😀"),
         QString::fromUtf8("O campo Município não aceita o caractere \"😀\", que não pode ser "
                           "enviado à Prefeitura.")},
    };
    for (const auto& c : cases) {
        contrib.setText(c.column, c.text);
        // RefusalMessage runs the lambda and returns the refusal's text; the streamed column and
        // first 20 characters name the failing case.
        EXPECT_EQ(vardo::test::RefusalMessage([&] { contrib.post(); }), c.message)
            << c.column << " " << c.text.left(20).toStdString();
        EXPECT_EQ(contrib.state(), Dataset::State::Insert);
        EXPECT_EQ(contrib.value(c.column).toString(), c.text);
        // Clearing the column before the next case leaves each post with only one faulty field.
        contrib.setText(c.column, "");
    }
    // Only the declarant seeded by SetUp exists, so none of the refused cases reached the table.
    EXPECT_EQ(db().scalar("select count(*) from CadContrib").toInt(), 1);

    // What fits goes through; blanks past the end are dropped, not refused.
    // The Windows code page's own letters and signs are welcome.
    contrib.setText("ctrEndRua", QString::fromUtf8("Praça “Œuvre” – € Ÿ ž ™"));
    contrib.setText("ctrNome", name60);
    // The trailing blanks are dropped at the post, so "RS" is stored and nothing is refused.
    contrib.setText("ctrEndUF", "RS   ");
    // 28 letters plus the 12 characters of "@exemplo.com" make exactly 40, the column's limit.
    contrib.setText("ctrEndEMail", QString(28, 'a') + "@exemplo.com");
    contrib.post();
    // "RS", 60 and 40 concatenated give "RS6040", confirming the trimmed UF and both full lengths.
    EXPECT_EQ(Column(db(),
                     "select ctrEndUF || length(ctrNome) || length(ctrEndEMail) from "
                     "CadContrib where ctrInscMun = 500011"),
              QStringList({"RS6040"}));
    EXPECT_EQ(contrib.maxLength("ctrNome"), 60);
    EXPECT_EQ(MaxLength(contrib.table(), "ctrEndUF"), 2);
    // A column with no text limit, such as the integer key, reports 0.
    EXPECT_EQ(MaxLength(contrib.table(), "ctrInscMun"), 0);
    EXPECT_EQ(contrib.caption("ctrEndEMail"), QString::fromUtf8("Correio Eletrônico"));
}

// setValue takes values without checking them; the limits are enforced only when the row is
// posted.
TEST_P(DatasetTest, ThePostChecksWhatTheRulesAndSetValueLeaveAndKeepsTheRow) {
    ds->append();
    ds->setValue("ctdCNPJCPF", "4");
    ds->setValue("ctdEndUF", "RSX");
    EXPECT_EQ(vardo::test::RefusalMessage([&] { ds->post(); }),
              QString::fromUtf8("O campo UF aceita no máximo 2 caracteres."));
    EXPECT_EQ(ds->state(), Dataset::State::Insert);
    // The refused value stays in the row, so correcting one field and posting again is enough.
    EXPECT_EQ(ds->value("ctdEndUF").toString(), "RSX");
    ds->setValue("ctdEndUF", "RS");
    // A NUL in the name is refused at the post with the ContResp caption "Nome / Nome
    // Empresarial".
    ds->setValue("ctdNome", QString("Nome") + QChar(0));
    EXPECT_EQ(
        vardo::test::RefusalMessage([&] { ds->post(); }),
        QString::fromUtf8(
            "O campo Nome / Nome Empresarial contém um caractere de controle não permitido."));
    EXPECT_EQ(stored(), QStringList({"1A", "2B", "3Other"}));
    EXPECT_EQ(declarantName(), "Loja");  // the rule's write went with the row
    ds->setValue("ctdNome", "Nome");
    ds->post();
    EXPECT_EQ(stored(), QStringList({"1A", "2B", "3Other", "4Nome"}));

    // A value stored before these checks (SQLite never refused it) does not
    // stand in the way of an edit that leaves it alone.
    if (db().engine() == Engine::SQLite) {
        // refresh() reloads the rows, so the dataset holds the 'XYZ' written behind its back
        // before row 0 is edited.
        db().exec("update ContResp set ctdEndUF = 'XYZ' where ctdCNPJCPF = '1'");
        ds->refresh();
    }
    ds->setCurrent(0);
    ds->setText("ctdNome", "Ana");
    ds->post();
    EXPECT_EQ(stored(), QStringList({"1Ana", "2B", "3Other", "4Nome"}));

    // A dataset that only appends may let go of what it holds and go on.
    ds->forgetRows();
    EXPECT_EQ(ds->rowCount(), 0);
    ds->append();
    ds->setValue("ctdCNPJCPF", "5");
    ds->post();
    EXPECT_EQ(ds->rowCount(), 1);
    EXPECT_EQ(stored(), QStringList({"1Ana", "2B", "3Other", "4Nome", "5novo"}));
}

// The register of takers and providers on top of the framework.
class TakersAndProviders : public OnEachEngine<EngineFixture> {
protected:
    // Seeds a declarant with one taker numbered 4, and a declaration in state 'P' with one
    // bookkeeping and one payment guide, so declarationState() starts as "P1".
    void SetUp() override {
        EngineFixture::SetUp();
        if (stopped()) return;
        db().exec("insert into CadContrib (ctrInscMun) values (123420)");
        db().exec(
            "insert into CadTomPrest (ctrInscMun, tpsSeq, tpsCNPJCPF, tpsInscMun, tpsTipo) values "
            "(123420, 4, '11222333000181', 123420, 'T')");
        db().exec(
            "insert into DclMensal (ctrInscMun, dcmCompet, dcmSeq, dcmSituacao) values "
            "(123420, 202401, 0, 'P')");
        db().exec(
            "insert into Escrit (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
            "escSituacao) values (123420, 202401, 0, 1, 0, 'P')");
        db().exec(
            "insert into GuiaPag (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl) "
            "values (123420, 202401, 0, 0, 0)");
        ds = std::make_unique<Dataset>(db(), "CadTomPrest");
        // attach() hooks the rules into the dataset before open(), so the first load already goes
        // through them.
        rules.attach(*ds);
        ds->open();
    }
    // Concatenates the declaration's state with the number of guides, e.g. "P1" as seeded and "A0"
    // once the rules have reset it.
    QString declarationState() {
        return db()
            .scalar("select dcmSituacao || (select count(*) from GuiaPag) from DclMensal")
            .toString();
    }
    // Appends and types type, CNPJ/CPF and registration in this order, as a user would, leaving
    // the post to the caller.
    void fill(const QString& tipo, const QString& cnpj, const QString& insc) {
        ds->append();
        ds->setText("tpsTipo", tipo);
        ds->setText("tpsCNPJCPF", cnpj);
        ds->setText("tpsInscMun", insc);
    }
    // Returns an empty string when the post goes through and the refusal text otherwise.
    QString refusal() {
        return vardo::test::RefusalMessage([&] { ds->post(); });
    }

    RecordingInteraction ui;
    CadTomPrestRules rules{ui, 123420};
    std::unique_ptr<Dataset> ds;
};
VARDO_ON_EACH_ENGINE(TakersAndProviders);

TEST_P(TakersAndProviders, ShowsOnlyTheDeclarantsRowsAndNumbersNewOnesAfterTheHighest) {
    ASSERT_EQ(ds->rowCount(), 1);  // the nine public bodies belong to nobody
    // text() shows the stored code 'T' as "Tomador" and the bare digits with the CNPJ mask.
    EXPECT_EQ(ds->text("tpsTipo"), "Tomador");
    EXPECT_EQ(ds->text("tpsCNPJCPF"), "11222333/0001-81");
    // A lower-case type and a masked CNPJ are typed; the query below shows they are stored as "P"
    // and digits only.
    fill("p", "44.555.666/0001-81", "");
    // The sequence is set on append, before the post: the declarant's highest tpsSeq, 4, plus one.
    EXPECT_EQ(ds->value("tpsSeq").toInt(), 5);
    EXPECT_EQ(refusal(), "");
    EXPECT_EQ(
        Column(db(),
               "select tpsSeq || tpsTipo || tpsCNPJCPF from CadTomPrest where ctrInscMun = 123420 "
               "order by tpsSeq"),
        QStringList({"4T11222333000181", "5P44555666000181"}));
    fill("T", "12345678909", "");
    // After the post of 5, the next append takes 6.
    EXPECT_EQ(ds->value("tpsSeq").toInt(), 6);
}

TEST_P(TakersAndProviders, ChecksRefuseInOrderAndLeaveTheDeclarationAlone) {
    const QString kInsc = QString::fromUtf8(
        "Inscrição Municipal não é válida ou é de outro município. Se não for inscrição de "
        "Quelmar, digite "
        "apenas o CNPJ/CPF");
    const QString kDup = QString::fromUtf8("Já existe registro com este CNPJ/CPF");
    struct Case {
        const char* tipo;
        const char* cnpj;
        const char* insc;
        QString message;
    } cases[] = {
        {"", "123", "00000027", "Preencha o Tipo do Declarante"},
        {"T", "11222333000180", "00000027", QString::fromUtf8("CNPJ/CPF inválido")},
        {"T", "", "", QString::fromUtf8("CNPJ/CPF inválido")},
        {"T", "44555666000181", "00123439", kInsc},  // type digit 3 is not a provider's or taker's
        {"T", "11222333000181", "", kDup},           // same CNPJ, same kind
        // A provider may share the registration number of a taker.
        {"P", "44555666000181", "00123420", QString()},
    };
    for (const auto& c : cases) {
        fill(c.tipo, c.cnpj, c.insc);
        EXPECT_EQ(refusal(), c.message) << c.tipo << "/" << c.cnpj << "/" << c.insc;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ds->state(), Dataset::State::Insert);
            EXPECT_EQ(declarationState(), "P1");
            ds->cancel();
        }
    }
    // A taker with a registration number already held by a taker is refused.
    fill("T", "12345678909", "00123420");
    EXPECT_EQ(refusal(), kDup);
}

TEST_P(TakersAndProviders, PostingAndDeletingReopenThePreparedDeclarations) {
    // Posting a provider turns the prepared declaration back to 'A' and deletes its guide, hence
    // "A0".
    fill("P", "12345678909", "");
    ds->post();
    EXPECT_EQ(declarationState(), "A0");

    // The declaration, a guide and the bookkeeping state are set back to prepared, so the delete
    // below must reset them again.
    db().exec("update DclMensal set dcmSituacao = 'P'");
    db().exec(
        "insert into GuiaPag (ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl) values "
        "(123420, 202401, 0, 0, 0)");
    db().exec("update Escrit set escSituacao = 'P'");
    ds->setCurrent(0);
    ds->remove();
    EXPECT_EQ(declarationState(), "A0");
    EXPECT_EQ(ds->rowCount(), 1);
}

}  // namespace

// Whoever hands a value to a column (typing, a file, a server), a figure the
// engine would cut, wrap or round into another one is refused by its caption.
TEST(CheckColumnValue, KeepsEachFigureWithinItsColumnsType) {
    // Four columns of different types; each case names its column by index into this list.
    const TableDef t{"Probe",
                     {{"svpSeq", ColType::SmallInt},
                      {"ctrInscMun", ColType::Integer},
                      {"svpValServ", ColType::Numeric},
                      {"svpDtEmi", ColType::Timestamp}},
                     {}};
    // Used with NaN below to show non-finite amounts are refused.
    const double inf = std::numeric_limits<double>::infinity();
    // SmallInt takes -32768 to 32767 and refuses fractions. Digit text is converted, as "12" to
    // 12. Numeric takes up to ±99999999999999.99, so 1e15 is refused. An empty text is refused for
    // Numeric. A date becomes a timestamp at midnight, and an impossible date is refused.
    struct Case {
        int column;
        QVariant value;
        QVariant stored;  // null: refused
    } cases[] = {
        {0, 32767, 32767},
        {0, -32768, -32768},
        {0, 70000, {}},
        {0, -32769, {}},
        {0, 1.5, {}},
        {0, "12", 12},
        {0, "doze", {}},
        {1, 2147483647.0, 2147483647},
        {1, 5e9, {}},
        {2, 99999999999999.99, 99999999999999.99},
        {2, -99999999999999.99, -99999999999999.99},
        {2, 1e15, {}},
        {2, -1e15, {}},
        {2, 1e20, {}},
        {2, inf, {}},
        {2, std::nan(""), {}},
        {2, "12.5", 12.5},
        {2, "", {}},
        {3, QDate(2024, 7, 31), QDateTime(QDate(2024, 7, 31), QTime(0, 0))},
        {3, QDate(2024, 2, 30), {}},
    };
    for (const auto& c : cases) {
        const std::string what =
            std::string(t.columns[size_t(c.column)].name) + " " + c.value.toString().toStdString();
        // The quick answer of a reader of many rows never differs from the check.
        if (FitsColumn(t.columns[size_t(c.column)], false, c.value)) {
            EXPECT_EQ(c.stored, c.value) << what;
        }
        // A refused value must raise ColumnRejection carrying the same column index and a message
        // starting with "Valor inválido no campo ".
        if (c.stored.isNull()) {
            try {
                CheckColumnValue(t, c.column, c.value);
                ADD_FAILURE() << what << " was taken";
            } catch (const ColumnRejection& r) {
                EXPECT_EQ(r.column(), c.column) << what;
                EXPECT_TRUE(r.message().startsWith(QString::fromUtf8("Valor inválido no campo ")))
                    << what << ": " << r.message().toStdString();
            }
        } else {
            EXPECT_EQ(CheckColumnValue(t, c.column, c.value), c.stored) << what;
        }
    }
    // A null value is returned as null without being refused.
    EXPECT_TRUE(CheckColumnValue(t, 2, QVariant()).isNull());
}

// Whoever hands a text to a column, the quick answer and the check agree:
// what fits is stored as it is, what does not is refused or trimmed.
TEST(CheckColumnValue, TextsFitTheirColumnAsTheCheckSays) {
    // A fixed-width column of 2 and a variable one of 8. MultiLineColumn decides by name whether
    // line breaks are allowed, which is why "a\r\nb" passes in rcbAut while a tab is refused in
    // ctrEndUF.
    const TableDef t{
        "Probe", {{"ctrEndUF", ColType::Char, 2}, {"rcbAut", ColType::VarChar, 8}}, {}};
    struct Case {
        int column;
        QString text;
        QVariant stored;  // null: refused
    } cases[] = {
        {0, "RS", "RS"},
        {0, "RS  ", "RS"},
        {0, "RSX", {}},
        {0, "R\tS", {}},
        {0, QString("R") + QChar(0), {}},
        {0, QString::fromUtf8("\xc5\x81"), {}},
        {0, QString::fromUtf8("\xc3\x89"), QString::fromUtf8("\xc3\x89")},
        {1, "a\r\nb", "a\r\nb"},
        {1, QString("a") + QChar(0x85), {}},
        {1, QString::fromUtf8("\xf0\x9f\x98\x80"), {}},
    };
    for (const auto& c : cases) {
        const bool multiLine = MultiLineColumn(t.columns[size_t(c.column)].name);
        const std::string what = c.text.toStdString();
        const bool fits = FitsColumn(t.columns[size_t(c.column)], multiLine, c.text);
        if (c.stored.isNull()) {
            EXPECT_FALSE(fits) << what;
            EXPECT_THROW(CheckColumnValue(t, c.column, c.text), ColumnRejection) << what;
        } else {
            // FitsColumn must be true exactly when the text is stored unchanged; "RS  " is stored
            // as "RS", so it does not fit, yet it is not refused.
            EXPECT_EQ(fits, c.stored == c.text) << what;
            EXPECT_EQ(CheckColumnValue(t, c.column, c.text), c.stored) << what;
        }
    }
}

// A figure its column cannot hold is refused as it is typed, and the row is
// left as it was, even where the field's handler had already set the row.
TEST_P(DatasetTest, AFigureBeyondItsColumnIsRefusedAsItIsTyped) {
    Dataset contrib(db(), "CadContrib");
    contrib.setFilter({{"ctrInscMun", 123420}});
    // The handler writes ctrNome before converting its text, so the test can check that a refusal
    // also undoes that side write.
    contrib.setFieldHandler("ctrAreaFis", {[&](const QString& text) -> QVariant {
                                               contrib.setValue("ctrNome", "Área " + text);
                                               return SetTextGlobal(text);
                                           },
                                           {}});
    contrib.open();
    // The decimal comma is read as 120.5, and the handler's name change goes through.
    contrib.setText("ctrAreaFis", "120,5");
    ASSERT_EQ(contrib.value("ctrNome").toString(), QString::fromUtf8("Área 120,5"));
    // The converted figure is too large for the column, so the refusal comes from setText itself,
    // not from a later post.
    EXPECT_EQ(vardo::test::RefusalMessage(
                  [&] { contrib.setText("ctrAreaFis", "1.000.000.000.000.000,00"); }),
              QString::fromUtf8("Valor inválido no campo %1.").arg(contrib.caption("ctrAreaFis")));
    // Both the figure and the handler's name write are back at their values from before the
    // refused setText.
    EXPECT_EQ(contrib.value("ctrAreaFis").toDouble(), 120.5);
    EXPECT_EQ(contrib.value("ctrNome").toString(), QString::fromUtf8("Área 120,5"));
    EXPECT_EQ(vardo::test::RefusalMessage([&] { contrib.setText("ctrMesConstME", "70000"); }),
              QString::fromUtf8("Valor inválido no campo Mês de Constituição."));
    // The month field was null and stays null after its refused value.
    EXPECT_TRUE(contrib.value("ctrMesConstME").isNull());
}

TEST_P(DatasetTest, AnAmountBeyondItsColumnIsRefusedAtThePostAndTheRowKept) {
    Dataset contrib(db(), "CadContrib");
    contrib.setFilter({{"ctrInscMun", 123420}});
    contrib.open();
    // setValue takes the amount without checking it; the refusal comes only at the post, as this
    // test's name says.
    contrib.setValue("ctrAreaFis", 1e15);
    EXPECT_EQ(vardo::test::RefusalMessage([&] { contrib.post(); }),
              QString::fromUtf8("Valor inválido no campo %1.").arg(contrib.caption("ctrAreaFis")));
    EXPECT_EQ(contrib.state(), Dataset::State::Edit);
    // The row stays in Edit with its value, and the stored amount is still null.
    EXPECT_TRUE(db().scalar("select ctrAreaFis from CadContrib").isNull());
}
