#pragma once

namespace vardo {

class Interaction;
class Session;

// What "Reorganização" came to.
enum class Reorganizacao {
    Cancelada,     // refused in the back office, or the user answered No
    Reorganizada,  // the database was rebuilt from its own tables; the start-up ran again
    Falhou,        // the message was shown; the database holds what it held (names cleaned)
    Recarga,       // rebuilt, but the start-up that followed failed (message shown)
};

// Rebuilds the whole database from text tables of its own rows: the names and
// account texts are cleaned, Dados/ is copied to CopiaDados/, every table of
// the catalogue goes into a backup file in Copias/, and a new database built
// from that backup beside the current one takes its place in one rename. Any
// failure leaves the current database in place; the start-up runs again after
// a rebuild.
// Progress goes to `progress` when given (a progress dialog), else to the session's.
Reorganizacao Reorganiza(Session& s, Interaction* progress = nullptr);

// "Reparar Tabelas...": the engine's integrity check and a rebuild of every
// index, told to the user. False when damage remains (the findings and what
// to do are shown).
bool ReparaTabelas(Session& s);

}  // namespace vardo
