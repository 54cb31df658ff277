#pragma once

#include "entry/EntryFrame.h"
#include "model/Declaration.h"

#include <QString>

namespace vardo {

class Database;
class Interaction;

// Reads the daily readings of a coupon file into the machines' day rows of
// a fiscal-coupon bookkeeping. Line 1 is a header whose year (characters 34
// to 37) and month (31 and 32) must be the bookkeeping's competence; every
// other line is one day of one machine in fixed columns: the machine number
// at 25 to 44, the day at 92 and 93, and the value of counter i at 470 +
// 19 × (i − 1), 14 characters, with the decimal comma. Each day row named
// takes the ten values, its discounts and cancellations 0. All lines in one
// transaction: a value that cannot be read, or a machine and day without a
// day row, is told, everything is rolled back and the import is refused.
// Returns how many day rows were written; throws Rejection or DbError.
int ImportaCupom(Database& db, Interaction& ui, const BookkeepingKey& key, const QString& path);

// "&Importar Cupom " on the machines screen: the question, the file chosen,
// then ImportaCupom.
FrameOutcome ImportaCupomNaTela(const FrameContext& ctx);

}  // namespace vardo
