#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace vardo {

// The field handlers many datasets share. Display handlers turn the stored
// value into the text shown; entry handlers turn the typed text into the value
// to store (a null QVariant clears the field) or refuse it through Rejeitar
// with the program's message, leaving the field as it was.

// Reads a number typed the Brazilian way, whatever the machine's locale:
// optional sign, decimal comma, optional thousands dots ("-1.234,56",
// "1234,5", ",5"). Without a comma a dot is taken as the thousands separator
// only where it can be one (the groups after it have exactly three digits and
// the first group does not start with 0: "1.234", "1.234.567"); a single dot
// anywhere else is a decimal point ("12.5", "0.0049", "0.004"), because people
// also type that from the numeric keypad. Blanks around the number are
// ignored; anything else (blanks inside, letters, misplaced dots, two commas)
// is not a number.
std::optional<double> LerNumero(const QString& text);

// A field left empty: null, or nothing but blanks.
bool Blank(const QVariant& value);

QString CNPJCPFGetText(const QVariant& value, bool editing = false);
// Registration numbers: "001234-2-0"; while edited, the eight digits "00123420".
QString InscMunGetText(const QVariant& value, bool editing = false);
// "90000-000"; empty stays empty.
QString CEPGetText(const QVariant& value);
// A CEP typed: its 8 digits, bare or as 99999-999 (blanks around ignored),
// stored as the digits; empty, or the bare hyphen an untouched mask leaves,
// clears the field. Anything else (seven digits, a letter) is refused with
// "CEP inválido: ...", never cut down to the digits it has.
QVariant CEPSetText(const QString& text);
// "Mar/2024"; empty when there is no competence.
QString CompetGetText(const QVariant& value);

// "dd/mm/yyyy" (one or two digits for day and month, four for the year);
// the untouched mask ("  /  /    ", "__/__/____") or an empty text clears the
// field. Anything else refuses with "Data inválida" and the form expected;
// the field keeps the date it had.
extern const char* const kDataInvalida;
QVariant DataSetText(const QString& text);

// Amounts: empty clears; otherwise the number cut to the cent by ArredValor.
// Text that is not a number refuses with "'<text>' não é um valor válido".
QVariant SetTextGlobal(const QString& text);
// UFM and CUB values: cut to four decimals.
QVariant UFMCUBSetText(const QString& text);
// Ideal fraction of a sold unit: cut to four decimals.
QVariant fqualFracIdealSetText(const QString& text);
// Quantities: the whole part of the number.
QVariant InteiroSetText(const QString& text);

// Third parties' registration numbers: eight digits, with or without the
// punctuation 000000-0-0 (LerInscMun), stored as the integer they spell;
// anything else is refused with "'<text>' não é um valor válido", never cut
// down to eight characters.
QVariant Set_Inscricao(const QString& text);
// Document series: no quotes; "Única" in any case is stored as "UNICA".
QVariant SetTextUnica(const QString& text);
// Registration number of the register of takers and providers: the same
// forms as Set_Inscricao, refused with the register's own message.
QVariant fqtpsInscMunSetText(const QString& text);

// A number text without "," gets ",0" appended; an empty text stays empty.
QString Inserezero(const QString& text);

}  // namespace vardo
