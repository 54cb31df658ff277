#include "CalcFixture.h"

#include "Session.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "io/ImportaCupom.h"
#include "model/Bookkeeping.h"
#include "rules/EquipRules.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::Column;
using vardo::test::Insert;
using vardo::test::OnEachEngine;

namespace {

// A coupon file's line with each text at its position, counted from 1.
QString Em(QString line, int at, const QString& text) {
    return line.replace(at - 1, text.size(), text);
}
QByteArray Cabecalho(const QString& mes, const QString& ano) {
    return Em(Em(Em(QString(40, ' '), 1, "CABECALHO"), 31, mes), 34, ano).toLatin1() + "\r\n";
}
// A day of a machine with the values of counters 1 to 10, right-aligned in
// their 14 characters.
QByteArray Dia(const QString& maquina, const QString& dia, const QStringList& valores) {
    QString line = Em(Em(QString(660, ' '), 25, maquina), 92, dia);
    for (int i = 0; i < valores.size(); ++i)
        line = Em(line, 470 + 19 * i, QStringLiteral("%1").arg(valores[i], 14));
    return line.toLatin1() + "\r\n";
}
QStringList Sem(QStringList valores, int contador) {
    valores[contador - 1].clear();
    return valores;
}
const QStringList kDez = {"100,00", "0,00", "33,33", "0,00", "0,00",
                          "0,00",   "0,00", "0,00",  "0,00", "1,50"};

// A declarant with fiscal-coupon machines and an open bookkeeping of
// February 2024.
class Maquinas : public OnEachEngine<vardo::test::CalcFixture> {
protected:
    void SetUp() override {
        OnEachEngine<CalcFixture>::SetUp();
        if (stopped()) return;
        key = bookkeeping(TipoEsc::Cupom, 0, 202402);
    }
    // A new machine through its form; the refusal, empty when stored.
    QString cadastra(const BookkeepingKey& k, const QVariantMap& fields) {
        Dataset ds(db(), "Equip");
        const auto rules = AttachFrameRules(*EntryFrameByName("TfmCadMaq"), ds, ui, k);
        ds.open();
        return vardo::test::RefusalMessage([&] {
            ds.append();
            for (auto it = fields.begin(); it != fields.end(); ++it)
                ds.setText(it.key(), it.value().toString());
            ds.post();
        });
    }
    // Each day row of the machine: day:value1/discount1/cancelled1:value2:value3,
    // numbers as their shortest decimals whatever the engine.
    QStringList dias(const BookkeepingKey& k, const QString& maquina = "ECF1") {
        QSqlQuery q =
            db().exec(QStringLiteral("select mqdDia, mqdValCtd1, mqdDesc1, mqdCanc1, "
                                     "mqdValCtd2, mqdValCtd3 from EquipDia where ") +
                          k.condition() + QStringLiteral(" and maqNum = ? order by mqdDia"),
                      {maquina});
        QStringList rows;
        auto n = [&](int i) { return QString::number(q.value(i).toDouble()); };
        while (q.next())
            rows << n(0) + ':' + n(1) + '/' + n(2) + '/' + n(3) + ':' + n(4) + ':' + n(5);
        return rows;
    }
    QString arquivo(const QByteArray& bytes) {
        home.writeFile("cupom.txt", bytes);
        return home.home().path("cupom.txt");
    }

    BookkeepingKey key;
    RecordingInteraction ui;
};

// A new machine gets one row of zeros per day of the open month, 29 in a
// leap February; a counter with neither number nor rate is no counter.
TEST_P(Maquinas, ANewMachineGetsADayRowForEachDayOfTheMonth) {
    const BookkeepingKey fev2023 = bookkeeping(TipoEsc::Cupom, 0, 202302);
    const BookkeepingKey jan2024 = bookkeeping(TipoEsc::Cupom, 0, 202401);
    for (const auto& [k, days] : {std::pair{key, 29}, {fev2023, 28}, {jan2024, 31}}) {
        db().exec("delete from Equip");
        ASSERT_EQ(cadastra(k, {{"maqNum", "ECF1"},
                               {"maqNumCtd1", "11"},
                               {"maqAliqCtd1", "2,0"},
                               {"maqNumCtd3", "33"},
                               {"maqAliqCtd3", "5,0"}}),
                  "")
            << k.compet;
        const QStringList rows = dias(k);
        ASSERT_EQ(rows.size(), days) << k.compet;
        EXPECT_EQ(rows.first(), "1:0/0/0:0:0");
        EXPECT_TRUE(rows.last().startsWith(QString::number(days) + ":")) << k.compet;
    }
}

// Saving a machine clears, in the open month's day rows, what a counter not
// in use holds; the counters in use keep their figures.
TEST_P(Maquinas, ACounterNotInUseHoldsNothing) {
    ASSERT_EQ(cadastra(key, {{"maqNum", "ECF1"},
                             {"maqNumCtd1", "11"},
                             {"maqAliqCtd1", "2,0"},
                             {"maqNumCtd3", "33"},
                             {"maqAliqCtd3", "5,0"}}),
              "");
    db().exec(
        "update EquipDia set mqdValCtd1 = 100, mqdValCtd2 = 7, mqdValCtd3 = 9 where "
        "mqdDia = 1");
    Dataset ds(db(), "Equip");
    const auto rules = AttachFrameRules(*EntryFrameByName("TfmCadMaq"), ds, ui, key);
    ds.open();
    ds.setCurrent(0);
    ds.setText("maqMarca", "Marca");
    ds.post();
    EXPECT_EQ(dias(key).first(), "1:100/0/0:0:9");
    EXPECT_EQ(PaginaDoContador(ds, 1), "11");
    EXPECT_EQ(PaginaDoContador(ds, 2), "");
    EXPECT_EQ(PaginaDoContador(ds, 3), "33");
}

// The coupon file: each line names a machine's day and gives its ten
// values; discounts and cancellations become 0. A header of another month
// is refused before anything is read; a line without its day row takes the
// whole file back.
TEST_P(Maquinas, TheCouponFileIsImportedWholeOrNotAtAll) {
    ASSERT_EQ(cadastra(key, {{"maqNum", "ECF1"}, {"maqNumCtd1", "11"}, {"maqAliqCtd1", "2,0"}}),
              "");
    db().exec("update EquipDia set mqdDesc1 = 5, mqdCanc1 = 5, mqdValCtd1 = 20");
    const QStringList before = dias(key);
    const QString incompativel = QString::fromUtf8(
        "O Arquivo selecionado se mostrou incompativel ao sistema, verifique se o layout dele "
        "possui as mesmas caracteristicas especificadas pelo sistema.");
    struct Case {
        const char* name;
        QByteArray file;
        QStringList messages;  // told before the refusal
        QString refusal;
    } cases[] = {
        {"another month",
         Cabecalho("03", "2024") + Dia("ECF1", "01", kDez),
         {},
         QString::fromUtf8("A Competência do arquivo é diferente da competência do sistema.")},
        {"an empty file", "", {}, QString::fromUtf8("O arquivo selecionado esta vazio.")},
        {"a machine without day rows",
         Cabecalho("02", "2024") + Dia("ECF1", "01", kDez) + Dia("ECF9", "02", kDez),
         {QString::fromUtf8("Não foi possivel salvar os registros.\nUm dos registros do arquivo "
                            "possui valores incompativeis com o sistema.")},
         incompativel},
        {"a value left blank",
         Cabecalho("02", "2024") + Dia("ECF1", "01", kDez) + Dia("ECF1", "02", Sem(kDez, 10)),
         {QString::fromUtf8(
             "Não foi possível importar o arquivo, um ou mais valores não são válidos.")},
         incompativel},
        {"a day that is no number",
         Cabecalho("02", "2024") + Dia("ECF1", "x1", kDez),
         {QString::fromUtf8(
             "Não foi possível importar o arquivo, um ou mais valores não são válidos.")},
         incompativel},
    };
    for (const Case& c : cases) {
        RecordingInteraction told;
        EXPECT_EQ(
            vardo::test::RefusalMessage([&] { ImportaCupom(db(), told, key, arquivo(c.file)); }),
            c.refusal)
            << c.name;
        EXPECT_EQ(told.texts("error"), c.messages) << c.name;
        EXPECT_EQ(dias(key), before) << c.name;
    }

    const int imported = ImportaCupom(
        db(), ui, key,
        arquivo(Cabecalho("02", "2024") + Dia("ECF1", "01", kDez) + Dia("ECF1", "29", kDez)));
    EXPECT_EQ(imported, 2);
    const QStringList after = dias(key);
    EXPECT_EQ(after[0], "1:100/0/0:0:33.33");
    EXPECT_EQ(after[1], "2:20/5/5:0:0");  // a day the file leaves alone
    EXPECT_EQ(after[28], "29:100/0/0:0:33.33");
    EXPECT_EQ(ui.texts("inform"),
              QStringList({QString::fromUtf8("Importação concluída com sucesso.")}));
}

VARDO_ON_EACH_ENGINE(Maquinas);

class MaquinasSQLite : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        key = bookkeeping(TipoEsc::Cupom, 0, 202402);
        Insert(
            db(), "Equip",
            {{"ctrInscMun", kInsc}, {"maqNum", "ECF1"}, {"maqNumCtd1", "1"}, {"maqAliqCtd1", 5}});
    }
    void dia(const BookkeepingKey& k, const QString& maquina, int d) {
        document("EquipDia", k, {{"maqNum", maquina}, {"mqdDia", d}});
    }
    QString refusal(Dataset& ds) {
        try {
            ds.post();
        } catch (const ColumnRejection& r) {
            return r.message() + " @" + ds.table().columns[size_t(r.column())].name;
        } catch (const Rejection& r) {
            return r.message();
        }
        return {};
    }

    BookkeepingKey key;
    RecordingInteraction ui;
};

// The machine form: a number, each counter with both its number and its
// rate, a CNPJ of 14 valid digits when given, and a number not taken.
TEST_F(MaquinasSQLite, TheMachineFormRefusesIncompleteCountersAndBadCNPJ) {
    const QString par = QString::fromUtf8("É obrigatório o preenchimento de número e alíquota.");
    struct Case {
        QVariantMap fields;
        QString message;
    } cases[] = {
        {{{"maqMarca", "X"}}, "Número da Maquina não foi informado @maqNum"},
        {{{"maqNum", "ECF2"}, {"maqNumCtd2", "22"}}, par + " @maqAliqCtd2"},
        {{{"maqNum", "ECF2"}, {"maqAliqCtd4", "2,0"}}, par + " @maqNumCtd4"},
        {{{"maqNum", "ECF2"}, {"maqCNPJCred", "1144477700016"}}, "CNPJ inválido @maqCNPJCred"},
        {{{"maqNum", "ECF2"}, {"maqCNPJCred", "11444777000162"}}, "CNPJ/CPF inválido @maqCNPJCred"},
        {{{"maqNum", "ECF1"}}, QString::fromUtf8("Esta Máquina já foi incluída.")},
        {{{"maqNum", "ECF2"}, {"maqCNPJCred", "11444777000161"}}, ""},
    };
    Dataset ds(db(), "Equip");
    const auto rules = AttachFrameRules(*EntryFrameByName("TfmCadMaq"), ds, ui, key);
    ds.open();
    for (const Case& c : cases) {
        ds.append();
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            ds.setText(it.key(), it.value().toString());
        EXPECT_EQ(refusal(ds), c.message) << c.message.toStdString();
        ds.cancel();
    }
    EXPECT_EQ(Column(db(), "select maqNum from Equip order by maqNum"),
              QStringList({"ECF1", "ECF2"}));
}

// A day's discounts and cancellations together may reach its value, never
// pass it; empty figures are zeros.
TEST_F(MaquinasSQLite, DiscountsAndCancellationsNeverPassTheValue) {
    dia(key, "ECF1", 1);
    Dataset ds(db(), "EquipDia");
    const auto rules = AttachFrameRules(*EntryFrameByName("TfrDclMensCupomFiscalDia"), ds, ui, key);
    ds.open();
    ds.setCurrent(0);
    const QString soma = QString::fromUtf8(
        "A soma do Desconto e do Cancelado não pode ser superior ao Valor @mqdCanc1");
    for (const auto& [canc, message] : {std::pair{"71", soma}, {"70", QString()}}) {
        ds.setText("mqdValCtd1", "100");
        ds.setText("mqdDesc1", "30");
        ds.setText("mqdCanc1", canc);
        EXPECT_EQ(refusal(ds), message) << canc;
    }
    EXPECT_EQ(vardo::test::Row(db(),
                               "select mqdValCtd1, mqdDesc1, mqdCanc1, mqdValCtd2 from "
                               "EquipDia"),
              "100/30/70/0");
}

// A machine read in an earlier declaration stays; one only of the open
// declaration goes with its day rows, and the prepared declaration opens.
TEST_F(MaquinasSQLite, AMachineWithEarlierMovementCannotBeDeleted) {
    const BookkeepingKey janeiro = bookkeeping(TipoEsc::Cupom, 0, 202401, 0, "E");
    dia(janeiro, "ECF1", 1);
    dia(key, "ECF1", 1);
    Insert(db(), "Equip", {{"ctrInscMun", kInsc}, {"maqNum", "ECF2"}});
    dia(key, "ECF2", 1);
    db().exec("update DclMensal set dcmSituacao = 'P' where dcmCompet = 202402");

    Dataset ds(db(), "Equip");
    const auto rules = AttachFrameRules(*EntryFrameByCode(Tela::CupomFiscal), ds, ui, key);
    ds.open();
    ASSERT_TRUE(ds.locate("maqNum", "ECF1"));
    ui.answerConfirm(true);
    EXPECT_EQ(vardo::test::RefusalMessage([&] {
                  ExcluiMaquinaNaTela(FrameContext{*session, ui, key, true, ds});
              }),
              QString::fromUtf8("Esta máquina não pode ser excluída, pois já existem declarações "
                                "fechadas com movimento para ela."));
    ASSERT_TRUE(ds.locate("maqNum", "ECF2"));
    ui.answerConfirm(true);
    EXPECT_TRUE(ExcluiMaquinaNaTela(FrameContext{*session, ui, key, true, ds}).stored);
    EXPECT_EQ(Column(db(), "select maqNum from Equip"), QStringList({"ECF1"}));
    EXPECT_EQ(Column(db(), "select dcmCompet || ':' || maqNum from EquipDia order by 1"),
              QStringList({"202401:ECF1", "202402:ECF1"}));
    EXPECT_EQ(vardo::test::Row(db(), "select dcmSituacao from DclMensal where dcmCompet = 202402"),
              "A");
}

// "&Importar Cupom ": the question first (Cancel reads nothing), then the
// file the person chooses, its name freed of quotes.
TEST_F(MaquinasSQLite, TheImportAsksBeforeChoosingTheFile) {
    dia(key, "ECF1", 3);
    home.writeFile("cupom.txt", Cabecalho("02", "2024") + Dia("ECF1", "03", kDez));
    Dataset ds(db(), "Equip");
    int chosen = 0;
    const auto choose = [&]() -> std::optional<QString> {
        ++chosen;
        return '"' + home.home().path("cupom.txt") + '"';
    };
    for (const bool ok : {false, true}) {
        ui.answerConfirm(ok);
        EXPECT_EQ(ImportaCupomNaTela(FrameContext{*session, ui, key, true, ds, {}, choose}).stored, ok);
        EXPECT_EQ(chosen, ok ? 1 : 0);
    }
    EXPECT_EQ(vardo::test::Row(db(), "select mqdValCtd1, mqdValCtd10 from EquipDia"), "100/1.5");
    EXPECT_EQ(ui.entries().front().buttons, Interaction::Buttons::OkCancel);
}

}  // namespace
