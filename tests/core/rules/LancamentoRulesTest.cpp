#include "CalcFixture.h"
#include "TestHome.h"

#include "Interaction.h"
#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "model/Bookkeeping.h"
#include "rules/HigSegRules.h"
#include "rules/IdProfRules.h"
#include "rules/OutRecMicEmpRules.h"
#include "rules/OutrasDeducRules.h"
#include "rules/RegEstRules.h"

#include <gtest/gtest.h>

using namespace vardo;
using vardo::test::CalcFixture;
using vardo::test::Column;
using vardo::test::RefusalMessage;
using vardo::test::Row;

namespace {

// The smaller entry tabs over a declarant's declaration of January 2024,
// each tab's rows read as the window reads them: the frame's filter and its
// rules.
class Lancamentos : public CalcFixture {
protected:
    struct Quadro {
        std::unique_ptr<Dataset> ds;
        std::unique_ptr<DatasetRules> rules;
    };
    Quadro tela(int code, const BookkeepingKey& k) {
        Quadro t{std::make_unique<Dataset>(db(), QLatin1String(EntryFrameByCode(code)->table)),
                 nullptr};
        t.rules = AttachFrameRules(code, *t.ds, ui, k);
        t.ds->open();
        return t;
    }
    RecordingInteraction ui;
};

// ---- Profissionais ----

class Profissionais : public Lancamentos {
protected:
    // A partner copied from the register, as a new declaration lists it.
    void socio(const BookkeepingKey& k) {
        document("IdProf", k,
                 {{"prfCNPJCPF", "52998224725"},
                  {"prfNome", "Ana Sócia"},
                  {"prfForm", "Médica"},
                  {"prfSocio", "V"}});
    }
    QString nomeGravado(const BookkeepingKey& k) {
        return Row(db(), QStringLiteral("select prfNome from IdProf where dcmSeq = %1").arg(k.seq));
    }
};

// A partner belongs to the register in a first declaration: changing or
// deleting its row is refused and the row is put back; a rectifying
// declaration may correct it.
TEST_F(Profissionais, APartnerRowChangesOnlyInARectifyingDeclaration) {
    const BookkeepingKey primeira = bookkeeping(TipoEsc::SocProf);
    socio(primeira);
    Quadro t = tela(Tela::AlFxProf, primeira);
    t.ds->setText("prfNome", "Ana Alterada");
    EXPECT_EQ(RefusalMessage([&] { t.ds->post(); }),
              QString::fromUtf8("Para alterar os dados dos sócios, utilize o cadastro de "
                                "declarantes."));
    EXPECT_FALSE(t.ds->isEditing());
    EXPECT_EQ(t.ds->value("prfNome").toString(), QString::fromUtf8("Ana Sócia"));
    EXPECT_EQ(nomeGravado(primeira), QString::fromUtf8("Ana Sócia"));
    EXPECT_EQ(RefusalMessage([&] { t.ds->remove(); }),
              QString::fromUtf8("Nesta tela só é permitido excluir profissionais. Para excluir "
                                "um sócio, abra a tela de informações do declarante e acerte o "
                                "quadro societário."));
    EXPECT_EQ(t.ds->rowCount(), 1);

    const BookkeepingKey retificadora = bookkeeping(TipoEsc::SocProf, 0, kCompet, 21);
    socio(retificadora);
    Quadro r = tela(Tela::AlFxProf, retificadora);
    r.ds->setText("prfNome", "Ana Alterada");
    EXPECT_EQ(RefusalMessage([&] { r.ds->post(); }), QString());
    EXPECT_EQ(nomeGravado(retificadora), "Ana Alterada");
    // The partner mark itself is typed only there.
    EXPECT_FALSE(SocioEditavel(primeira));
    EXPECT_TRUE(SocioEditavel(retificadora));
}

// A new professional passes its checks in order, each with its message; the
// row stays as typed. What passes is stored with its CNPJ/CPF's digits and
// its name trimmed.
TEST_F(Profissionais, ANewProfessionalPassesItsChecksInOrder) {
    const BookkeepingKey k = bookkeeping(TipoEsc::SocProf);
    socio(k);
    struct Case {
        const char* name;
        QVariantMap typed;
        const char* message;
    } cases[] = {
        {"partner mark in a first declaration",
         {{"prfSocio", "V"}},
         "Para alterar os dados dos sócios, utilize o cadastro de declarantes."},
        {"check digits", {{"prfCNPJCPF", "529.982.247-24"}}, "CNPJ/CPF inválido"},
        {"empty CNPJ/CPF", {{"prfCNPJCPF", ""}}, "CNPJ/CPF inválido"},
        {"blank name", {{"prfNome", "   "}}, "Nome do profissional não foi informado"},
        {"listed already",
         {{"prfCNPJCPF", "529.982.247-25"}},
         "Já existe registro com este CNPJ/CPF"},
        {"no formation", {{"prfForm", ""}}, "Formação não foi informado"},
    };
    for (const Case& c : cases) {
        Quadro t = tela(Tela::AlFxProf, k);
        t.ds->append();
        QVariantMap row{
            {"prfCNPJCPF", "111.444.777-35"}, {"prfNome", " Bruno "}, {"prfForm", "Dentista"}};
        for (auto it = c.typed.begin(); it != c.typed.end(); ++it) row[it.key()] = it.value();
        for (auto it = row.begin(); it != row.end(); ++it)
            t.ds->setText(it.key(), it.value().toString());
        EXPECT_EQ(RefusalMessage([&] { t.ds->post(); }), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(db().count("select count(*) from IdProf"), 1) << c.name;
    }
    Quadro t = tela(Tela::AlFxProf, k);
    t.ds->append();
    t.ds->setText("prfCNPJCPF", "111.444.777-35");
    t.ds->setText("prfNome", " Bruno ");
    t.ds->setText("prfForm", "Dentista");
    t.ds->post();
    EXPECT_EQ(Row(db(), "select prfCNPJCPF, prfNome, prfSocio from IdProf where prfSocio = 'F'"),
              "11144477735/Bruno/F");
}

// ---- Identificação dos Veículos ----

// A prefix is stored trimmed and in capitals, once per bookkeeping; a vehicle
// keeping its own prefix is not held against itself; a row without a prefix
// goes without a word.
TEST_F(Lancamentos, VehiclesAreKnownByTheirPrefix) {
    const BookkeepingKey k = bookkeeping(TipoEsc::Taxi);
    Quadro t = tela(Tela::AlFxTxTrEsc, k);
    t.ds->append();
    t.ds->setText("vclPrefixo", " abc-12 ");
    t.ds->post();
    EXPECT_EQ(Column(db(), "select trim(vclPrefixo) from Veiculo"), QStringList{"ABC-12"});

    t.ds->append();
    t.ds->setText("vclPrefixo", "Abc-12");
    EXPECT_EQ(RefusalMessage([&] { t.ds->post(); }),
              QString::fromUtf8("Já existe um veículo com o prefixo informado."));
    EXPECT_TRUE(t.ds->isEditing());
    t.ds->cancel();

    t.ds->setCurrent(0);
    t.ds->setText("vclPrefixo", "abc-12");
    EXPECT_EQ(RefusalMessage([&] { t.ds->post(); }), QString());

    t.ds->append();
    t.ds->setText("vclPrefixo", "   ");
    EXPECT_EQ(RefusalMessage([&] { t.ds->post(); }), QString());
    EXPECT_FALSE(t.ds->isEditing());
    EXPECT_EQ(t.ds->rowCount(), 1);
    EXPECT_TRUE(ui.texts().isEmpty());
}

// ---- Outras Receitas ----

class OutrasReceitas : public Lancamentos {
protected:
    void SetUp() override {
        Lancamentos::SetUp();
        if (stopped()) return;
        // December of the year before is another year; February counts.
        receita(bookkeeping(TipoEsc::MicEmp, 0, 202312), 900);
        receita(bookkeeping(TipoEsc::MicEmp, 0, 202402), 24990);
        open = bookkeeping(TipoEsc::MicEmp, 0, 202403);
    }
    void receita(const BookkeepingKey& k, double totUFM) {
        document("OutRecMicEmp", k, {{"micValUFM", 100.0}, {"micRecTotUFM", totUFM}});
    }
    BookkeepingKey open;
};

// 100 UFM and revenues of 2550 make 25,50 UFM, stored with the row; the
// month's UFM becomes the declaration's. Without a UFM value the total in
// UFM is 0.
TEST_F(OutrasReceitas, TheTotalInUFMFollowsTheMonthsUFM) {
    EXPECT_DOUBLE_EQ(TotalEmUFM(2550, 100), 25.5);
    EXPECT_EQ(TotalEmUFM(2550, 0), 0);
    struct Case {
        const char* ufm;
        double total;
    } cases[] = {{"100", 25.5}, {"0", 0}};
    for (const Case& c : cases) {
        Quadro t = tela(Tela::OutRecME, open);
        if (OwnRow(*t.ds, open) < 0)
            t.ds->append();
        else
            t.ds->setCurrent(OwnRow(*t.ds, open));
        t.ds->setText("micValUFM", c.ufm);
        t.ds->setText("micRecCom", "1.000,00");
        t.ds->setText("micRecInd", "1500");
        t.ds->setText("micOutRec", "50");
        t.ds->post();
        EXPECT_EQ(Row(db(), "select micRecTotUFM from OutRecMicEmp where dcmCompet = 202403"),
                  QString::number(c.total))
            << c.ufm;
        EXPECT_EQ(Row(db(), "select dcmValUFM from DclMensal where dcmCompet = 202403"),
                  QString(c.ufm))
            << c.ufm;
    }
}

// The year's rows show, every sequence; only the open declaration's row
// changes, and there is one: a second new row goes without a word.
TEST_F(OutrasReceitas, OnlyTheOpenDeclarationsRowChanges) {
    receita(open, 0);
    Quadro t = tela(Tela::OutRecME, open);
    ASSERT_EQ(t.ds->rowCount(), 2);
    EXPECT_EQ(t.ds->textAt(0, t.ds->column("dcmCompet")), "Fev/2024");
    EXPECT_EQ(OwnRow(*t.ds, open), 1);
    EXPECT_DOUBLE_EQ(UFMAcumulada(*t.ds), 24990);

    t.ds->setCurrent(0);
    EXPECT_FALSE(RefusalMessage([&] { t.ds->edit(); }).isEmpty());
    EXPECT_FALSE(t.ds->isEditing());
    EXPECT_EQ(RefusalMessage([&] { t.ds->append(); }), QString());
    EXPECT_EQ(t.ds->rowCount(), 2);
}

// Entering the tab gives the declaration its row, with "Serviço" the sum of
// the services provided not cancelled, and warns once the year's UFM pass
// the limit.
TEST_F(OutrasReceitas, EnteringBringsTheServicesAndWarnsOfTheLimit) {
    service(open, {{"svpValServ", 3000.0}});
    service(open, {{"svpValServ", 700.0}, {"svpDocCanc", "S"}});
    EntraOutrasReceitas(db(), ui, open, true);
    EXPECT_EQ(Row(db(),
                  "select micRecServ, micRecTotUFM from OutRecMicEmp where dcmCompet = "
                  "202403"),
              "3000/0");
    EXPECT_TRUE(ui.texts().isEmpty());

    db().exec("update OutRecMicEmp set micValUFM = 100 where dcmCompet = 202403");
    EntraOutrasReceitas(db(), ui, open, true);
    EXPECT_EQ(ui.texts("warn"),
              QStringList{QString::fromUtf8("Atenção! Limite de UFM ultrapassado.")});
    EXPECT_EQ(db().count("select count(*) from OutRecMicEmp where dcmCompet = 202403"), 1);
}

// ---- Estimativa, Desenquadramento, Valores pagos em outras guias, Outras Deduções ----

// The estimate's tax is cut, not rounded; a rate above the ceiling is
// refused as it is typed, and the field keeps the rate it had.
TEST_F(Lancamentos, TheEstimatesTaxIsCutAndItsRateKeptUnderTheCeiling) {
    EXPECT_DOUBLE_EQ(ImpostoEstimado(12345.67, 5), 617.28);
    EXPECT_DOUBLE_EQ(ImpostoEstimado(40, 2.5), 1.0);
    const BookkeepingKey k = bookkeeping(TipoEsc::Estimativa);
    Quadro t = tela(Tela::RegEst, k);
    ASSERT_EQ(t.ds->rowCount(), 1);
    t.ds->setText("escValRecEst", "12.345,67");
    t.ds->setText("escAliqEst", "5");
    EXPECT_EQ(RefusalMessage([&] { t.ds->setText("escAliqEst", "10,01"); }),
              QString::fromUtf8("Alíquota maior do que o máximo permitido (10,00%)."));
    t.ds->post();
    EXPECT_DOUBLE_EQ(db().scalar("select escValRecEst from Escrit").toDouble(), 12345.67);
    EXPECT_DOUBLE_EQ(db().scalar("select escAliqEst from Escrit").toDouble(), 5);
}

// Ticking the disqualification warns that it is final; clearing it empties
// its details; a date outside the competence is warned about.
TEST_F(Lancamentos, TheDisqualificationsDetailsFollowItsBox) {
    const BookkeepingKey k = bookkeeping(TipoEsc::MicEmp);
    Quadro t = tela(Tela::DesenqME, k);
    ASSERT_EQ(t.ds->rowCount(), 1);
    t.ds->setText("dcmDesenqME", "V");
    t.ds->setText("dcmDtDesenqME", "15/01/2024");
    t.ds->setText("dcmMotDesenqME", "99");
    t.ds->setText("dcmRecTribME", "1.000,00");
    t.ds->setText("dcmAliqME", "5");
    EXPECT_EQ(ui.texts("warn"),
              QStringList{QString::fromUtf8(
                  "Atenção: o fechamento de uma declaração com desenquadramento assinalado é "
                  "definitivo, e impede a criação de nova declaração de micro empresa.")});
    t.ds->setText("dcmDtDesenqME", "01/02/2024");
    EXPECT_EQ(ui.texts("warn").last(),
              QString::fromUtf8("Atenção! A data de desenquadramento é diferente da competência "
                                "atual."));
    t.ds->post();
    EXPECT_EQ(Row(db(), "select dcmMotDesenqME, dcmRecTribME from DclMensal"), "99/1000");

    t.ds->setText("dcmDesenqME", "F");
    t.ds->post();
    EXPECT_EQ(Row(db(),
                  "select dcmDesenqME, dcmMotDesenqME, dcmRecTribME, dcmAliqME, "
                  "dcmDtDesenqME from DclMensal"),
              "F////");
    EXPECT_EQ(ui.texts("warn").size(), 2);
}

// The tax paid with other vouchers cannot pass what the competence's other
// declarations had to pay; typed dots are dropped.
TEST_F(Lancamentos, OtherVouchersStayWithinTheOtherDeclarationsTotals) {
    bookkeeping(TipoEsc::RecBruta, 0, kCompet, 0, "E", {{"dcmTotRec", 60.0}});
    bookkeeping(TipoEsc::RecBruta, 0, kCompet, 21, "E", {{"dcmTotRec", 40.0}});
    const BookkeepingKey k =
        bookkeeping(TipoEsc::RecBruta, 0, kCompet, 22, "A", {{"dcmTotRec", 500.0}});
    Quadro t = tela(Tela::VlPgOutrGuias, k);
    ASSERT_EQ(t.ds->rowCount(), 1);
    struct Case {
        const char* typed;
        bool refused;
    } cases[] = {{"100,01", true}, {"1.000", true}, {"100", false}, {"1.0,00", false}};
    for (const Case& c : cases) {
        t.ds->setText("dcmValRecOutGuias", c.typed);
        EXPECT_EQ(RefusalMessage([&] { t.ds->post(); }),
                  c.refused ? QString::fromUtf8("Valor Recolhido em Outras Guias não pode exceder "
                                                "à soma dos Totais a Recolher.")
                            : QString())
            << c.typed;
        t.ds->cancel();
    }
    t.ds->setText("dcmValRecOutGuias", "1.0,00");
    t.ds->post();
    EXPECT_EQ(Row(db(), "select dcmValRecOutGuias from DclMensal where dcmSeq = 22"), "10");
}

// A beauty salon's deductions that are not numbers refuse with their own
// messages, naming their field; a number keeps four decimals.
TEST_F(Lancamentos, TheSalonsDeductionsAreNumbers) {
    const BookkeepingKey k = bookkeeping(TipoEsc::SalBel);
    Quadro t = tela(Tela::OutrasDeduc, k);
    struct Case {
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"escDedMateriais", "12a",
         "O valor total deduzido em materiais não é um valor numérico válido."},
        {"escDedProfissionais", "",
         "O valor do repasse para profissionais não é um valor numérico válido."},
        {"escDedMateriais", "1,2,3",
         "O valor total deduzido em materiais não é um valor numérico válido."},
    };
    for (const Case& c : cases) {
        try {
            t.ds->setText(c.field, c.typed);
            ADD_FAILURE() << c.field << " took " << c.typed;
        } catch (const ColumnRejection& r) {
            EXPECT_EQ(r.message(), QString::fromUtf8(c.message)) << c.field;
            EXPECT_EQ(r.column(), t.ds->column(c.field)) << c.field;
        }
    }
    t.ds->setText("escDedMateriais", "1234,56789");
    t.ds->setText("escDedProfissionais", "10");
    t.ds->post();
    EXPECT_DOUBLE_EQ(db().scalar("select escDedMateriais from Escrit").toDouble(), 1234.5679);
    EXPECT_DOUBLE_EQ(db().scalar("select escDedProfissionais from Escrit").toDouble(), 10);
    // Shown as it is typed again: no thousands dot the field would refuse.
    EXPECT_EQ(t.ds->text("escDedMateriais"), "1234,5679");
    EXPECT_EQ(t.ds->text("escDedProfissionais"), "10,00");
}

// ---- Gastos Com Pessoal ----

// A new row starts at 0; a cost cleared is stored as 0; the totals follow
// the row as it stands.
TEST_F(Lancamentos, PersonnelCostsAddUp) {
    const BookkeepingKey k = bookkeeping(TipoEsc::HigSeg);
    Quadro t = tela(Tela::HigSegDed, k);
    t.ds->append();
    t.ds->setText("gcpTotFolha", "1.000,00");
    t.ds->setText("gcpRescCTrab", "10,50");
    t.ds->setText("gcpEncPrevSoc", "200");
    t.ds->setText("gcpEncFGTS", "80");
    EXPECT_DOUBLE_EQ(TotalGastosI(*t.ds, 0), 1010.5);
    EXPECT_DOUBLE_EQ(TotalGastos(*t.ds, 0), 1290.5);
    t.ds->setText("gcpFerias", "");
    t.ds->post();
    EXPECT_EQ(Row(db(), "select gcpTotFolha, gcpFerias, gcpEncFGTS from HigSeg"), "1000/0/80");

    // Entering another bookkeeping's tab gives it its row at once.
    const BookkeepingKey outra = bookkeeping(TipoEsc::HigSeg, 0, 202402);
    CriaGastosComPessoal(db(), outra);
    CriaGastosComPessoal(db(), outra);
    EXPECT_EQ(Column(db(), "select gcpTotFolha from HigSeg where dcmCompet = 202402"),
              QStringList{"0"});
}

// A bookkeeping sent keeps its rows, whoever asks.
TEST_F(Lancamentos, ASentBookkeepingKeepsItsRows) {
    const BookkeepingKey k = bookkeeping(TipoEsc::Estimativa, 0, kCompet, 0, "E");
    Quadro t = tela(Tela::RegEst, k);
    t.ds->setText("escValRecEst", "100");
    EXPECT_FALSE(RefusalMessage([&] { t.ds->post(); }).isEmpty());
    EXPECT_EQ(Row(db(), "select escValRecEst from Escrit"), "");
}

}  // namespace
