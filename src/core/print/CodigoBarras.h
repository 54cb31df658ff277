#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QStringList>

namespace vardo {

// Check digits of the bank collection standard. DigitoMod10 doubles the digits
// at odd positions counted from the left (for the odd-length texts used here
// that is the usual 2, 1, 2, 1 ... from the right); DigitoMod11 weighs from the
// right with 2 to 9 and gives 0 for a remainder below 2.
QChar DigitoMod10(const QString& digits);
int DigitoMod11(const QString& digits);

// Month index of a competence in the collection code: January 2003 is 1.
int IndiceMes(int compet);

// The 13 characters the collection code and the bar code share: "3", the month
// index (3 digits), the sequence (2) and the registration without its check
// digit (7). Callers check the limits first (LimitesCodigoBarras).
QString IdentificacaoGuia(int inscMun, int compet, int seq);

// The 15-character collection code: the 13 characters and two DigitoMod11.
QString CodArrecadacao(int inscMun, int compet, int seq);

// The 44-digit bar code for an amount in cents and a pay-until date.
QString CodigoBarras(qint64 cents, const QDate& pagarAte, int inscMun, int compet, int seq);

// The four 12-digit groups of the typed line of a 44-digit bar code.
QStringList LinhaDigitavel(const QString& codBarras);

// Empty when the figures fit the codes; otherwise the reason, in the program's
// words, why no voucher can carry them.
QString LimitesCodigoBarras(qint64 cents, int compet, int seq);

}  // namespace vardo
