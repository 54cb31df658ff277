/*
 * Checks the error list that gathers validation messages. An empty list gives empty text, and
 * rejectIfAny returns without throwing. Any message makes the text the fixed heading, a blank
 * line, then each message on its own line after two spaces and a dash. rejectIfAny then throws a
 * Rejection that carries exactly that text. The tests also check the message Rejeitar throws and
 * the fixed suffix NaoInformado appends to a caption.
 */
#include "PrintQt.h"

#include "Rejection.h"
#include "rules/ListaDeErros.h"

#include <gtest/gtest.h>

using namespace vardo;

namespace {

// Every non-empty text must begin with this exact wording, so a change to the heading in
// ListaDeErros makes these expectations fail.
const QString kHeading =
    QStringLiteral("Corrija os seguintes erros antes de gravar suas alterações:");

TEST(ListaDeErrosTest, EmptyListRefusesNothing) {
    ListaDeErros erros;
    EXPECT_TRUE(erros.isEmpty());
    EXPECT_EQ(erros.text(), QString());
    EXPECT_NO_THROW(erros.rejectIfAny());
}

TEST(ListaDeErrosTest, OneMessageFollowsHeadingAndEmptyLine) {
    ListaDeErros erros;
    erros.add(QStringLiteral("Nome não foi informado"));
    EXPECT_FALSE(erros.isEmpty());
    // The first message is separated from the heading by two newlines, the blank line; later
    // messages in the next test follow with one newline each.
    EXPECT_EQ(erros.text(), kHeading + QStringLiteral("\n\n  -Nome não foi informado"));
}

TEST(ListaDeErrosTest, FurtherMessagesGoOnePerLineAndAreRejectedTogether) {
    ListaDeErros erros;
    erros.add(NaoInformado(QStringLiteral("Inscrição Municipal")));
    erros.add(QStringLiteral("CNPJ/CPF inválido"));
    erros.add(QStringLiteral("Endereço de e-mail inválido"));
    const QString expected = kHeading + QStringLiteral(
                                            "\n\n  -Inscrição Municipal não foi informado"
                                            "\n  -CNPJ/CPF inválido"
                                            "\n  -Endereço de e-mail inválido");
    EXPECT_EQ(erros.text(), expected);
    try {
        erros.rejectIfAny();
        // Reached only if rejectIfAny returned even though three messages were queued.
        FAIL() << "no Rejection";
    } catch (const Rejection& r) {
        EXPECT_EQ(r.message(), expected);
    }
}

TEST(ListaDeErrosTest, RejeitarCarriesTheMessage) {
    try {
        Rejeitar(QStringLiteral("Data inválida"));
    } catch (const Rejection& r) {
        EXPECT_EQ(r.message(), QStringLiteral("Data inválida"));
    }
}

TEST(ListaDeErrosTest, NaoInformadoKeepsCaptionLiterally) {
    // The caption is appended as typed, so a caption holding %1 or a lone % comes out unchanged
    // rather than being substituted.
    EXPECT_EQ(NaoInformado(QStringLiteral("Data do documento")),
              QStringLiteral("Data do documento não foi informado"));
    // A caption is text, not a pattern.
    EXPECT_EQ(NaoInformado(QStringLiteral("%1 %")), QStringLiteral("%1 % não foi informado"));
}

}  // namespace
