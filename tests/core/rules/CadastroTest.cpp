/*
 * Tests Cadastro, which opens a saved declarant's register by number and decides which
 * PastaCadastro pages are shown, which page an inclusion moves to next, and whether a page may be
 * saved or left. SetUp fills the declarant's required fields, so that only the type flags, set
 * through tick(), vary between cases. A Cadastro is built on the database and the recording
 * interaction and opened with abre(kInsc); its page datasets are edited through dados() and
 * contrib().
 */
#include "CalcFixture.h"

#include "Interaction.h"
#include "db/Dataset.h"
#include "model/Bookkeeping.h"
#include "rules/Cadastro.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

// The register of a saved declarant, as the form and declarant-add see it.
class RegisterPages : public vardo::test::CalcFixture {
protected:
    void SetUp() override {
        CalcFixture::SetUp();
        // Fills the fields the register checks, so that only what a test changes can cause a
        // refusal.
        db().exec(
            "update CadContrib set ctrNome = 'Sociedade Um', ctrCNPJCPF = '11222333000181', "
            "ctrEndRua = 'Rua A', ctrEndNum = '10', ctrEndCEP = '90000000', ctrEndMun = "
            "'Quelmar', ctrEndUF = 'RS', ctrEndFone = '(51)3333-4444', ctrEndEMail = "
            "'um@exemplo.com.br'");
    }
    // Writes all 20 type flags in one update, V for each listed type and F for every other, so a
    // case never inherits a flag from the case before it.
    void tick(std::initializer_list<int> types) {
        QStringList sets;
        for (int t = 1; t <= 20; ++t)
            sets << QStringLiteral("%1 = '%2'")
                        .arg(QLatin1String(Escrit(t).flagColumn),
                             std::find(types.begin(), types.end(), t) != types.end() ? "V" : "F");
        db().exec(QStringLiteral("update CadContrib set %1").arg(sets.join(", ")));
    }
    RecordingInteraction ui;
};

// The pages a declarant's types show, and the way an inclusion walks them.
TEST_F(RegisterPages, TheTypesChooseThePagesAndTheWayThroughThem) {
    using P = PastaCadastro;
    struct Case {
        std::initializer_list<int> types;
        bool partners, accounts;
        P afterTypes, afterPartners;
    };
    // For example, SocProf alone shows the partners page, so QuadSoc follows Tipos; DocFisc
    // follows QuadSoc because the accounts page stays hidden.
    const Case cases[] = {
        {{TipoEsc::RecBruta}, false, false, P::DocFisc, P::DocFisc},
        {{TipoEsc::SocProf}, true, false, P::QuadSoc, P::DocFisc},
        {{TipoEsc::EscrContSN}, true, false, P::DocFisc, P::DocFisc},
        {{TipoEsc::RegEsp}, false, true, P::Contas, P::Contas},
        {{TipoEsc::SocProf, TipoEsc::RegEsp}, true, true, P::QuadSoc, P::Contas},
    };
    for (const Case& c : cases) {
        tick(c.types);
        // A new Cadastro for each case, so the pages reflect the flags just written.
        Cadastro cadastro(db(), ui);
        ASSERT_TRUE(cadastro.abre(kInsc));
        // On failure, reports the first type of the case.
        SCOPED_TRACE(*c.types.begin());
        EXPECT_EQ(cadastro.pastaVisivel(P::QuadSoc), c.partners);
        EXPECT_EQ(cadastro.pastaVisivel(P::Contas), c.accounts);
        EXPECT_EQ(cadastro.proximaPastaInclusao(P::Tipos), c.afterTypes);
        EXPECT_EQ(cadastro.proximaPastaInclusao(P::QuadSoc), c.afterPartners);
        // In every case, no page follows TomPrest.
        EXPECT_EQ(cadastro.proximaPastaInclusao(P::TomPrest), std::nullopt);
    }
}

// Saving a professional society's partners page with one partner is refused
// and leaves the partners open for the second; an authorisation goes with
// its type; leaving a page with something typed is refused.
TEST_F(RegisterPages, SavingAndLeavingPagesRunTheRegistersChecks) {
    tick({TipoEsc::SocProf, TipoEsc::Cupom});
    db().exec("update CadContrib set ctrAutCupom = '123'");
    Cadastro cadastro(db(), ui);
    ASSERT_TRUE(cadastro.abre(kInsc));
    Dataset& partners = cadastro.dados(PastaCadastro::QuadSoc);
    partners.append();
    partners.setText("qscCNPJCPF", "11222333000181");
    partners.setText("qscNome", "Ana");
    partners.setText("qscPartic", "50");
    partners.setText("qscForm", "Contador");
    // With one partner the save is refused with the two-partner message. The dataset stays in
    // editing, so leaving the page is refused as well.
    EXPECT_FALSE(cadastro.gravar(PastaCadastro::QuadSoc, false).gravado);
    EXPECT_EQ(ui.texts("error").join('|').toStdString(),
              "A sociedade de profissionais deve conter no mínimo dois sócios ou profissionais "
              "relacionados.");
    EXPECT_TRUE(partners.isEditing());
    EXPECT_FALSE(cadastro.podeSairDaPasta(PastaCadastro::QuadSoc, false));

    // Drops the pending partner before the type page is changed.
    cadastro.cancelar();
    Dataset& c = cadastro.contrib();
    c.edit();
    c.setValue(QLatin1String(Escrit(TipoEsc::Cupom).flagColumn), "F");
    EXPECT_FALSE(cadastro.autorizacaoHabilitada("ctrAutCupom"));
    // With the Cupom flag off, its authorisation is cleared in the dataset and, once gravar runs,
    // in the table as well.
    cadastro.limpaAutorizacoesSemTipo();
    EXPECT_TRUE(c.value("ctrAutCupom").isNull());
    EXPECT_TRUE(cadastro.gravar(PastaCadastro::Tipos, false).gravado);
    EXPECT_TRUE(db().scalar("select ctrAutCupom from CadContrib").isNull());
    EXPECT_TRUE(cadastro.podeSairDaPasta(PastaCadastro::Tipos, false));
}

}  // namespace
