#include "PrintQt.h"

#include "rules/ListaDeErros.h"
#include "rules/Validacoes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vardo;

namespace {

// Decodes the source literal as UTF-8, so accented expected messages compare equal to the QString
// the validators build.
QString Q(const char* s) {
    return QString::fromUtf8(s);
}

// The exact text a ListaDeErros holds after the given findings.
QString Findings(const std::vector<const char*>& messages) {
    // The first message gets the header, a blank line and "  -". Each later one gets only a
    // newline and "  -". For {"A","B"} this gives header + "A\n  -B", and an empty list gives an
    // empty string, matching a list with no findings.
    QString text;
    for (const char* m : messages)
        text += (text.isEmpty()
                     ? Q("Corrija os seguintes erros antes de gravar suas alterações:\n\n  -")
                     : Q("\n  -")) +
                Q(m);
    return text;
}

TEST(SoNumerosTest, KeepsOnlyDigits) {
    // Letters inside the number are dropped too, so "9x5" contributes "95" and the trailing space
    // vanishes.
    EXPECT_EQ(SoNumeros(Q("12.345.678/0001-9x5 ")), Q("12345678000195"));
    EXPECT_EQ(SoNumeros(Q("(51) 3333-4444")), Q("5133334444"));
    EXPECT_EQ(SoNumeros(Q("abc")), QString());
}

TEST(ExtraiDigitosTest, CountsEveryDigitButStoresAtMostN) {
    // count reports all 12 digits found, while d keeps only the first N = 9 of them.
    const Digitos x = ExtraiDigitos(Q("12-34-56-78-90-12"), 9);
    EXPECT_EQ(x.count, 12);
    EXPECT_EQ(x.d, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(ExtraiDigitosTest, OneOrTwoDigitsAreWidenedToThree) {
    // Short inputs are padded with leading zeros to three digits, and count then reports 3 rather
    // than the digits actually found. Text with no digits stays at count 0.
    const Digitos two = ExtraiDigitos(Q("2-7"), 9);
    EXPECT_EQ(two.count, 3);
    EXPECT_EQ(two.d, (std::vector<int>{0, 2, 7}));
    const Digitos one = ExtraiDigitos(Q("5"), 9);
    EXPECT_EQ(one.count, 3);
    EXPECT_EQ(one.d, (std::vector<int>{0, 0, 5}));
    EXPECT_EQ(ExtraiDigitos(Q("abc"), 9).count, 0);
}

// Expected results of the strict and the wide registration check for the same text and empty flag.
struct InscCase {
    const char* text;
    bool emptyAllowed;
    bool type2;  // ValidaInscMun
    bool wide;   // ValidaInscMunAmpla
};

class InscMunTest : public ::testing::TestWithParam<InscCase> {};

TEST_P(InscMunTest, Checks) {
    const InscCase& c = GetParam();
    // Both validators run on every case, and streaming the text names the failing input in the
    // test output.
    EXPECT_EQ(ValidaInscMun(Q(c.text), c.emptyAllowed), c.type2) << c.text;
    EXPECT_EQ(ValidaInscMunAmpla(Q(c.text), c.emptyAllowed), c.wide) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InscMunTest,
    ::testing::Values(
        // weights 2..6 on 2,4,3,2,1 give 44: remainder 0, check digit 0
        InscCase{"00123420", false, true, true},
        InscCase{"123420", false, true, true},  // the stored integer as text
        InscCase{"001234-2-0", false, true, true},
        InscCase{"00123439", false, false, true},  // type 3: takers only
        InscCase{"12345628", false, true, true}, InscCase{"12345636", false, false, true},
        InscCase{"12345629", false, false, false},  // wrong check digit
        InscCase{"12345648", false, false, false},  // type 4
        // surplus leading zeros are dropped; anything else in front is not
        InscCase{"0000123420", false, true, true}, InscCase{"1000123420", false, false, false},
        InscCase{"000000000000123420", false, true, true},
        // base 000000 is no registration, whatever its check digit says
        InscCase{"27", false, false, false}, InscCase{"00000027", false, false, false},
        InscCase{"35", false, false, false}, InscCase{"00000035", false, false, false},
        InscCase{"", false, false, false}, InscCase{"", true, true, true},
        InscCase{"-", true, true, true}));

// Expected result of ValidaCNPJCPF for one text and empty flag.
struct CNPJCPFCase {
    const char* text;
    bool emptyAllowed;
    bool valid;
};

class CNPJCPFTest : public ::testing::TestWithParam<CNPJCPFCase> {};

TEST_P(CNPJCPFTest, Checks) {
    const CNPJCPFCase& c = GetParam();
    EXPECT_EQ(ValidaCNPJCPF(Q(c.text), c.emptyAllowed), c.valid) << c.text;
}

// The rows cover both masks, a wrong first or second check digit, a CPF zero-padded to 14
// positions, and runs of one repeated digit, which are refused even when the check digits match.
// They also cover more than 15 digits and blank text, which passes only with emptyAllowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, CNPJCPFTest,
    ::testing::Values(
        CNPJCPFCase{"31415926590", false, true},     // CPF
        CNPJCPFCase{"314.159.265-90", false, true},  // with the mask's literals
        CNPJCPFCase{"31415926591", false, false},    // second check digit wrong
        CNPJCPFCase{"31415926580", false, false},    // first check digit wrong
        CNPJCPFCase{"27182818205", false, true},     // CPF
        CNPJCPFCase{"27182818000129", false, true},  // CNPJ
        CNPJCPFCase{"27.182.818/0001-29", false, true},
        CNPJCPFCase{"27182818000128", false, false},  // second check digit wrong
        CNPJCPFCase{"14142135000104", false, true},   // CNPJ, check digits 0
        CNPJCPFCase{"14142135000114", false, false},  // first check digit wrong
        // a CPF in the 14 positions of the field
        CNPJCPFCase{"00031415926590", false, true}, CNPJCPFCase{"10031415926590", false, false},
        // the length is the caller's business
        CNPJCPFCase{"3141592667", false, true},
        // check digits match, but no one has this number
        CNPJCPFCase{"11111111111", false, false}, CNPJCPFCase{"111.111.111-11", false, false},
        CNPJCPFCase{"00011111111111", false, false}, CNPJCPFCase{"00000000000", false, false},
        CNPJCPFCase{"1234567890123456", false, false},  // more than 15 digits
        CNPJCPFCase{"", false, false}, CNPJCPFCase{"", true, true},
        CNPJCPFCase{"   ", true, true}));

// Fewer than two characters never counts as all equal, so "1" and the null string both give false.
TEST(TodosIguaisTest, NeedsTwoEqualCharactersOrMore) {
    EXPECT_TRUE(TodosIguais(Q("11")));
    EXPECT_TRUE(TodosIguais(Q("00000000000000")));
    EXPECT_FALSE(TodosIguais(Q("11111111112")));
    EXPECT_FALSE(TodosIguais(Q("1")));
    EXPECT_FALSE(TodosIguais(QString()));
}

TEST(FormataCNPJCPFTest, ShowsCPFAndCNPJ) {
    // Eleven digits show as nine, a slash and two. Fourteen show as eight/four-two after any mask
    // is stripped. Passing true returns the bare digits, and a null or empty value gives an empty
    // string.
    EXPECT_EQ(FormataCNPJCPF(Q("31415926590")), Q("314159265/90"));
    EXPECT_EQ(FormataCNPJCPF(Q("27182818000129")), Q("27182818/0001-29"));
    EXPECT_EQ(FormataCNPJCPF(Q("27.182.818/0001-29")), Q("27182818/0001-29"));
    EXPECT_EQ(FormataCNPJCPF(Q("27182818000129"), true), Q("27182818000129"));
    EXPECT_EQ(FormataCNPJCPF(QVariant()), QString());
    EXPECT_EQ(FormataCNPJCPF(Q("")), QString());
}

// stored is what ValidaTelefone returns, suffix is the text passed with the findings, and findings
// lists the expected messages in order.
struct TelefoneCase {
    const char* text;
    const char* suffix;
    const char* stored;
    std::vector<const char*> findings;
};

class TelefoneTest : public ::testing::TestWithParam<TelefoneCase> {};

TEST_P(TelefoneTest, Checks) {
    const TelefoneCase& c = GetParam();
    // A fresh list per case keeps findings from one row out of the next.
    ListaDeErros erros;
    EXPECT_EQ(ValidaTelefone(Q(c.text), Q(c.suffix), erros), Q(c.stored));
    EXPECT_EQ(erros.text(), Findings(c.findings));
}

// The DDD must exceed 10, so 05, 10 and letters fail. "(05) 4444" shows that both findings can
// come from one call, each with the suffix appended. When nothing is typed, the suffix is worked
// into the sentence instead: ": do Responsável" becomes "Telefone do endereço do Responsável não
// foi informado".
INSTANTIATE_TEST_SUITE_P(
    Cases, TelefoneTest,
    ::testing::Values(
        TelefoneCase{"(51) 3333-4444", "", "(51)3333-4444", {}},
        TelefoneCase{"(51)93333-4444", ": do Responsável", "(51)93333-4444", {}},
        TelefoneCase{"(51)333333",
                     "",
                     "(51)333333",
                     {"Número do telefone deve ter no mínimo 6 dígitos além do DDD"}},
        TelefoneCase{"(51)3333-33", "", "(51)3333-33", {}},
        TelefoneCase{
            "(05)3333-4444", "", "(05)3333-4444", {"DDD do telefone deve ser maior que 10"}},
        TelefoneCase{
            "(10)3333-4444", "", "(10)3333-4444", {"DDD do telefone deve ser maior que 10"}},
        TelefoneCase{
            "(ab)3333-4444", "", "(ab)3333-4444", {"DDD do telefone deve ser maior que 10"}},
        TelefoneCase{"(51)4444",
                     "",
                     "(51)4444",
                     {"Número do telefone deve ter no mínimo 6 dígitos além do DDD"}},
        TelefoneCase{"(05) 4444",
                     ": do Responsável",
                     "(05) 4444",
                     {"DDD do telefone deve ser maior que 10: do Responsável",
                      "Número do telefone deve ter no mínimo 6 dígitos além do DDD: do "
                      "Responsável"}},
        TelefoneCase{
            "(  )     -    ", "", "(  )     -    ", {"Telefone do endereço não foi informado"}},
        TelefoneCase{"",
                     ": do Responsável",
                     "",
                     {"Telefone do endereço do Responsável não foi informado"}}));

struct EMailCase {
    const char* text;
    bool valid;
};

class EMailTest : public ::testing::TestWithParam<EMailCase> {};

TEST_P(EMailTest, Checks) {
    const EMailCase& c = GetParam();
    ListaDeErros erros;
    // The return value is the trimmed input whether or not the address passes.
    EXPECT_EQ(ValidaEMail(Q(c.text), QString(), erros), Q(c.text).trimmed());
    EXPECT_EQ(erros.text(), c.valid ? QString() : Findings({"Endereço de e-mail inválido"}))
        << c.text;
}

// The rows require one @ with text on each side, and no dot at either end of a part, next to the @
// or next to another dot. Plus, space and comma are refused. Accented Latin-1 letters pass in
// either case, while the dotless ı is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, EMailTest,
    ::testing::Values(EMailCase{"a@b", true}, EMailCase{"  fulano_de.tal-2@x.com.br ", true},
                      EMailCase{"conceição@exemplo.com", true},
                      EMailCase{"CONCEIÇÃO@EXEMPLO.COM", true}, EMailCase{"ab", false},
                      EMailCase{"abc", false}, EMailCase{"a.@b.com", false},
                      EMailCase{"a@.b.com", false}, EMailCase{"a..b@c.com", false},
                      EMailCase{"a@b@c.com", false}, EMailCase{".a@b.com", false},
                      EMailCase{"a@b.com.", false}, EMailCase{"@ab.com", false},
                      EMailCase{"ab.com@", false}, EMailCase{"a+b@c.com", false},
                      EMailCase{"a b@c.com", false}, EMailCase{"a,b@c.com", false},
                      // capital I, but not a Latin-1 letter
                      EMailCase{"kı@x.com", false}));

// Blank or null input reports the address as missing rather than invalid.
TEST(EMailMessagesTest, MissingAndResponsiblePerson) {
    ListaDeErros erros;
    EXPECT_EQ(ValidaEMail(Q("   "), QString(), erros), QString());
    EXPECT_EQ(erros.text(), Findings({"Endereço de correio eletrônico não foi informado"}));

    // One list gathers both findings in call order. The suffix is woven into the missing message
    // but appended after the invalid one.
    ListaDeErros responsavel;
    ValidaEMail(QString(), Q(": do Responsável"), responsavel);
    ValidaEMail(Q("a..b@c.com"), Q(": do Responsável"), responsavel);
    EXPECT_EQ(responsavel.text(),
              Findings({"Endereço de correio eletrônico do Responsável não foi informado",
                        "Endereço de e-mail inválido: do Responsável"}));
}

// Input and expected results of the two-decimal and four-decimal cuts.
struct ArredCase {
    double in;
    double two;   // ArredValor
    double four;  // ArredValor4
};

class ArredValorTest : public ::testing::TestWithParam<ArredCase> {};

TEST_P(ArredValorTest, CutsTowardZero) {
    const ArredCase& c = GetParam();
    EXPECT_DOUBLE_EQ(ArredValor(c.in), c.two) << c.in;
    EXPECT_DOUBLE_EQ(ArredValor4(c.in), c.four) << c.in;
    // Cutting a small negative such as -0.001 must yield +0, not a negative zero.
    EXPECT_FALSE(std::signbit(ArredValor(c.in)) && c.two == 0) << "negative zero for " << c.in;
}

// Even around 1e11 the cut keeps the cents exactly instead of losing them to floating-point error.
TEST(ArredValorLargeTest, KeepsTheCents) {
    EXPECT_DOUBLE_EQ(ArredValor(123456789012.349), 123456789012.34);
    EXPECT_DOUBLE_EQ(ArredValor(-98765432.109), -98765432.10);
}

const double kInf = std::numeric_limits<double>::infinity();

// Cutting goes toward zero, so 1.005 gives 1.0 and -1.23456789 gives -1.23. Infinities, NaN and
// the largest double all come back as 0 from both functions.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArredValorTest,
    ::testing::Values(ArredCase{10.567, 10.56, 10.567}, ArredCase{-10.567, -10.56, -10.567},
                      // stored as 0.28999999..., 0.0048999... : the nudge keeps what was typed
                      ArredCase{0.29, 0.29, 0.29}, ArredCase{0.0049, 0, 0.0049},
                      ArredCase{1.23456789, 1.23, 1.2345}, ArredCase{-1.23456789, -1.23, -1.2345},
                      ArredCase{1.005, 1.0, 1.005}, ArredCase{0, 0, 0},
                      ArredCase{-0.001, 0, -0.001}, ArredCase{kInf, 0, 0}, ArredCase{-kInf, 0, 0},
                      ArredCase{std::numeric_limits<double>::quiet_NaN(), 0, 0},
                      ArredCase{std::numeric_limits<double>::max(), 0, 0}));

}  // namespace
