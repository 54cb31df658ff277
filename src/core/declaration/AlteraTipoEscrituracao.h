#pragma once

#include "model/Declaration.h"

#include <QString>

#include <vector>

namespace vardo {

class Database;
class Interaction;

// "Altera Tipo de Escrituração": one bookkeeping of an open (or prepared)
// monthly declaration becomes a bookkeeping of another type, carrying over
// what the new type can hold and dropping the rest.

// The bookkeeping to convert: the declaration and its type (the general part,
// sub-declaration 0, for construction).
struct OrigemAlteracao {
    DeclarationKey declaracao;
    int tipoEsc = 0;
};

// How the dialog names a type, in its list and in its warnings; empty for a
// code it does not know.
QString RotuloTipoAlteracao(int tipoEsc);

// One type the bookkeeping may become: offered because the declaration has no
// bookkeeping of it yet (16 and 19 only after 200706), enabled when the
// declarant's register enables the type.
struct DestinoAlteracao {
    int tipoEsc = 0;
    bool habilitado = false;
};

// The types offered, in the dialog's order. Throws DbError.
std::vector<DestinoAlteracao> DestinosAlteracao(Database& db, const OrigemAlteracao& origem);

// What the user is told the conversion from `origem` to `destino` loses, one
// paragraph after another, with "Confirma?" at the end; empty when it loses
// nothing worth a question.
QString AvisoAlteracao(int origem, int destino);

// Checks that the bookkeeping may change type (Rejection with the program's
// message otherwise): it exists and may still be changed, and its type is one
// that converts. Throws DbError.
void ExigeAlteravel(Database& db, const OrigemAlteracao& origem);

enum class ResultadoAlteracao {
    Alterada,   // converted and committed; the success message was shown
    Recusada,   // a check refused; its message was shown, nothing changed
    Cancelada,  // the user answered No to the warnings; nothing changed
    Falhou,     // the conversion failed and was undone; the message was shown
};

// The whole operation for one chosen destination: the checks, the warnings
// (a question), the conversion in one transaction and its messages. Leaves
// the declaration and the new bookkeeping open ("A") without payment voucher
// or receipt: it has to be prepared again.
ResultadoAlteracao AlteraTipoEscrituracao(Database& db, Interaction& ui,
                                          const OrigemAlteracao& origem, int destino);

extern const char* const kNadaAOferecerMessage;
extern const char* const kSelecioneDestinoMessage;
extern const char* const kDestinoNaoHabilitadoMessage;
extern const char* const kOrigemNaoPrevistaMessage;
extern const char* const kDestinoNaoPrevistoMessage;
extern const char* const kErroAlteracaoMessage;
extern const char* const kAlteracaoConcluidaMessage;

}  // namespace vardo
