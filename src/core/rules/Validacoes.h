#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace vardo {

class ListaDeErros;

// The text with everything but "0" to "9" removed.
QString SoNumeros(const QString& text);

// The digits of a text, left to right. count is how many digits the text has;
// d holds at most maxDigits of them. One or two digits are widened to three
// with leading zeros (count becomes 3), so the checks below always have a type
// digit or a weighted position to look at.
struct Digitos {
    int count = 0;
    std::vector<int> d;
};
Digitos ExtraiDigitos(const QString& text, int maxDigits);

// Registration number ("Inscrição Municipal"): six-digit base, type digit,
// check digit, read from the right because the stored integer loses its
// leading zeros. ValidaInscMun accepts type 2 only; ValidaInscMunAmpla also
// type 3. An empty text is valid exactly when emptyAllowed is set.
bool ValidaInscMun(const QString& text, bool emptyAllowed);
bool ValidaInscMunAmpla(const QString& text, bool emptyAllowed);

// A registration number as a person types it: eight digits, bare
// ("00123420") or with the punctuation it is shown with ("001234-2-0"),
// blanks around it ignored. Anything else (more or fewer digits, letters,
// other separators) is no registration number: nothing is cut away to make
// one. The check digits are ValidaInscMun's business.
std::optional<int> LerInscMun(const QString& text);

// Refuses the registration number that once served every unregistered
// substitute and may no longer be used (Rejeitar).
void RecusaInscricaoVedada(int inscMun);

// CNPJ (14 digits) or CPF (11 digits) check digits. The length itself is not
// checked here: callers that need exactly 11 or 14 digits say so themselves.
bool ValidaCNPJCPF(const QString& text, bool emptyAllowed);

// True when the text has at least two characters and all of them are equal
// ("11111111111" passes every check-digit test and is still no one's number).
bool TodosIguais(const QString& text);

// Display form of a CNPJ/CPF: 123456789/09 for up to 11 digits,
// 12345678/0001-95 for more. While editing, the stored text is shown as is.
QString FormataCNPJCPF(const QVariant& value, bool editing = false);

// Telephone of the declarant (suffix "") or of the responsible person
// (suffix ": do Responsável"). Adds its findings to erros and returns the value
// to store: the text without blanks when valid, the text as given otherwise.
QString ValidaTelefone(const QString& fieldText, const QString& suffix, ListaDeErros& erros);

// E-mail address, same suffix convention. Returns the trimmed text.
QString ValidaEMail(const QString& fieldText, const QString& suffix, ListaDeErros& erros);

// Amounts are cut, not rounded, to the cent (ArredValor) or to four decimals
// (ArredValor4, UFM and CUB values). A value that cannot be computed gives 0.
double ArredValor(double x);
double ArredValor4(double x);

}  // namespace vardo
