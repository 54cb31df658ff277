#pragma once

#include "declaration/NovaObra.h"
#include "model/Declaration.h"

#include <vector>

namespace vardo {

class Database;
class Interaction;

// What the new-declaration dialog (TfmDclNova) was filled with.
struct PedidoNovaDeclaracao {
    int inscMun = 0;
    int ano = 0;  // 0: the year was left empty
    int mes = 0;  // 1..12; anything else is refused
    // The type chosen in " Tipo de Escrituração "; 0 takes the first enabled
    // one, as the dialog selects it when it opens.
    int tipoEsc = 0;
    bool retificadora = false;
    bool semMovimento = false;
    int compet() const { return ano * 100 + mes; }
};

// How the dialog starts for a declarant.
struct InicioNovaDeclaracao {
    std::vector<int> tipos;  // the enabled types, in code order
    int primeiroAno = 2004;  // year list: from the earliest sent competence's year...
    int ultimoAno = 2004;    // ... to this year (or the default competence's)
    // Default competence: the month after the latest closed one; without one,
    // the open declaration's month, else the month before today's.
    int ano = 0, mes = 0;
};

// The bookkeeping types whose CadContrib flag is "V", in code order.
std::vector<int> TiposHabilitados(Database& db, int inscMun);

// Years, default month and types of the dialog, "today" from the Clock.
InicioNovaDeclaracao IniciaNovaDeclaracao(Database& db, int inscMun);

// Whether the competence already has bookkeepings of the declarant: only then
// may a rectifying declaration be asked for or a single type be chosen
// (otherwise every enabled type is opened).
bool CompetenciaTemEscrituracao(Database& db, int inscMun, int compet);

// No line break and no apostrophe in the declarant's chart of accounts, nor,
// when a declaration is given, in the account rows it moved.
bool PlanoDeContasLimpo(Database& db, int inscMun, const DeclarationKey* declaracao = nullptr);

// The general part of a declaration's construction bookkeeping (work 0): its
// Escrit row (state "A") and its CCivObra row, each when missing. Throws DbError.
void IncluiObraGeral(Database& db, const DeclarationKey& key, const QString& semMovimento);
// A new work of a declaration: its bookkeeping (type 11, state "A") and its
// row, in its first declaration. Throws DbError.
void IncluiObraNaDeclaracao(Database& db, const DeclarationKey& key, const NovaObra& obra,
                            const QString& semMovimento);

extern const char* const kSemTiposHabilitados;

// What "&Incluir" did.
struct NovaDeclaracao {
    enum class Resultado {
        Incluida,   // created and committed ("Declaração incluída." was shown)
        Recusada,   // a check refused; its message was shown, nothing changed
        Cancelada,  // the first construction work was refused; nothing changed
        Falhou,     // the creation failed and was undone; the message was shown
    };
    Resultado resultado = Resultado::Recusada;
    DeclarationKey key;  // the declaration created or added to
    bool semMovimento = false;
};

// The checks of "&Incluir" in their order, each refusing (Rejeitar) with its
// message. Answers the sequence the bookkeepings go to. Reads only.
int VerificaNovaDeclaracao(Database& db, const PedidoNovaDeclaracao& pedido);

// "&Incluir": the checks, then the declaration (a new one, a bookkeeping added
// to the competence's open one, or a rectifying copy of the declaration it
// rectifies) in one transaction, then each of its bookkeepings calculated.
// Every message goes through `ui`; a failure leaves nothing behind.
NovaDeclaracao IncluiNovaDeclaracao(Database& db, Interaction& ui,
                                    const PedidoNovaDeclaracao& pedido);

}  // namespace vardo
