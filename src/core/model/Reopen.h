#pragma once

#include "model/Declaration.h"

namespace vardo {

class Database;
class Interaction;

// While a preparation runs it changes entries itself; those changes must not
// send the declaration back to "A". The preparation holds one of these.
class PreparationScope {
public:
    PreparationScope();
    ~PreparationScope();
    PreparationScope(const PreparationScope&) = delete;
    PreparationScope& operator=(const PreparationScope&) = delete;
    static bool running();
};

extern const char* const kReopenErrorMessage;
extern const char* const kNaoEditavelMessage;

// Every change to a bookkeeping's entries asks here first: one that was
// closed, sent or rectified refuses (Rejection), whoever asks (a grid, a file,
// a command). A bookkeeping that does not exist refuses too.
void ExigeEditavel(Database& db, const BookkeepingKey& key);

// The same for a whole declaration, by its own state, with the same message:
// for the commands that change what belongs to the declaration rather than
// to one of its bookkeepings. A declaration that does not exist refuses too.
void ExigeDeclaracaoEditavel(Database& db, const DeclarationKey& key);

// A prepared declaration whose entries the user starts to change goes back to
// "A" with its bookkeepings, and loses its payment-voucher row. Within the
// caller's transaction an error is the caller's; otherwise it is rolled back,
// shown, and false is returned.
bool ReopenDeclaration(Database& db, Interaction& ui, const DeclarationKey& key);

// The same for every declaration of a declarant, when register data that
// enter the declarations change.
bool ReopenDeclarant(Database& db, Interaction& ui, int inscMun);

// When a rectifying declaration is created: the sent (or closed) bookkeepings
// it supersedes become "R". Throws DbError.
void MarkRectified(Database& db, int inscMun, int compet);

// When a rectifying bookkeeping of a type is deleted: the bookkeepings of that
// type it had superseded become "E" again. Throws DbError.
void UnmarkRectified(Database& db, int inscMun, int compet, int tipoEsc);

}  // namespace vardo
