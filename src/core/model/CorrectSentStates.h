#pragma once

namespace vardo {

class Database;
class Interaction;

// Brings the states of declarations that have a receipt back into line: sent
// declarations become "E"/delivered, superseded ones "R", stray "P" bookkeepings
// follow their declaration. Each step commits on its own, so an error leaves
// the steps already done applied. Throws DbError.
void CorrectSentStates(Database& db, Interaction& ui);

}  // namespace vardo
