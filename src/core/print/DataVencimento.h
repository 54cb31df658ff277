#pragma once

#include <QDate>

namespace vardo {

// True when the date is a business day for the municipal collection: not a
// weekend, not one of the fixed holidays, not 31/12, not a Friday 29 or 30
// December, and not one of the movable days that follow Easter (carnival
// Monday and Tuesday, Ash Wednesday, Good Friday, Corpus Christi).
bool DiaUtil(const QDate& date);

// Due date of the tax of a competence YYYYMM: the 10th of the following month,
// moved forward to the next business day. An invalid date for a competence
// whose month is not 1 to 12.
QDate DataVencimento(int compet);

}  // namespace vardo
