#include "CalcFixture.h"

#include "Interaction.h"
#include "declaration/DeclaracaoAberta.h"
#include "model/Bookkeeping.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

class OpenDeclaration : public vardo::test::CalcFixture {};

// The window asks the open declaration whether it may be prepared and
// recalculated, and follows its changes: an open line may, the same line once
// sent may not, and nothing is open after it is closed.
TEST_F(OpenDeclaration, TellsWhatMayBeDoneWithItAndWhenThatChanges) {
    const BookkeepingKey key = bookkeeping(TipoEsc::RecBruta);
    const std::vector<DeclarationLine> lines = LoadDeclarationLines(db(), kInsc);
    ASSERT_EQ(lines.size(), 1u);
    RecordingInteraction ui;
    DeclaracaoAberta aberta;
    int changes = 0;
    QObject::connect(&aberta, &DeclaracaoAberta::mudou, [&] { ++changes; });

    EXPECT_FALSE(aberta.podePreparar());
    EXPECT_EQ(aberta.escrituracao(), std::nullopt);
    ASSERT_TRUE(aberta.abre(db(), ui, lines[0]));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(aberta.escrituracao()->condition(), key.condition());
    EXPECT_TRUE(aberta.editavel());
    EXPECT_TRUE(aberta.podePreparar());
    EXPECT_TRUE(aberta.podeRecalcular(db()));

    // Sent meanwhile (by the remittance form): it may no longer be prepared.
    db().exec("update Escrit set escSituacao = 'E'");
    db().exec("update DclMensal set dcmSituacao = 'E'");
    aberta.releSituacao(db());
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(aberta.podePreparar());
    EXPECT_FALSE(aberta.podeRecalcular(db()));
    aberta.releSituacao(db());
    EXPECT_EQ(changes, 2);  // nothing changed, nothing told

    aberta.fecha();
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(aberta.aberta());
    EXPECT_FALSE(aberta.podePreparar());
    EXPECT_EQ(aberta.declaracao(), std::nullopt);
}

}  // namespace
