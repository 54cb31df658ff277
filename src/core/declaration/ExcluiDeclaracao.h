#pragma once

#include "model/Declaration.h"

#include <QString>

#include <vector>

namespace vardo {

class Database;
class Interaction;
struct DeclarationLine;

extern const char* const kDeclaracaoJaEnviada;
extern const char* const kObrasJaFechadas;
extern const char* const kConfirmaApagarDeclaracoes;

// What became of a deletion the user asked for.
enum class Exclusao {
    Excluida,
    Cancelada,  // the question was answered No
    Recusada,   // refused, and the user was told why
};

// "&Excluir" on the declaration list: after the question, the line's
// bookkeepings (every one of its type, construction works included) go with
// all their rows; the declaration row goes with its last bookkeeping. A
// rectifying bookkeeping gives back to the ones it had superseded their
// "E", and what is left of the declaration is reopened. One transaction.
// Throws DbError (rolled back: nothing changed).
Exclusao DeleteDeclarationLine(Database& db, Interaction& ui, const DeclarationLine& line);

// The same for an annual declaration (its base year and sequence), from the
// annual tables. Throws DbError.
Exclusao DeleteAnnualDeclaration(Database& db, Interaction& ui, int inscMun, int anoBase, int seq);

// One declaration "Apagar Declarações" offers: a monthly one (competence)
// or an annual one (base year), of any declarant.
struct DeclaracaoAntiga {
    QString tipo;  // TipoDeclaracao::Mensal or TipoDeclaracao::Anual
    int inscMun = 0;
    QString nome;
    int periodo = 0;  // competence AAAAMM, or base year AAAA
    int seq = 0;

    bool mensal() const { return tipo == TipoDeclaracao::Mensal; }
    QString tipoText() const;     // "Mensal" or "Anual "
    QString periodoText() const;  // "Jan/2018", or the base year
};

// The limits below which declarations are old enough to go: six years
// before the newest closed or sent one, or before today when none was.
struct LimitesExclusao {
    int competencia = 0;  // AAAAMM
    int anoBase = 0;
};
LimitesExclusao LimitesDeclaracoesAntigas(Database& db);

// Every declaration older than the limits, and every open one: the monthly
// ones first, then the annual ones, each by declarant, period and sequence.
// Throws DbError.
std::vector<DeclaracaoAntiga> LoadPurgeList(Database& db);

// "&Apagar": after the warning question, every chosen declaration goes
// whole (all its bookkeepings, its receipt rows), all in one transaction.
// Throws DbError (rolled back: nothing changed).
Exclusao PurgeOldDeclarations(Database& db, Interaction& ui,
                              const std::vector<DeclaracaoAntiga>& escolhidas);

}  // namespace vardo
