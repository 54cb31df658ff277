#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vardo {

class Database;
class Interaction;
class ListCache;
class ProgramHome;

// Adds accounts to the charts of revenue accounts (CtaServ) of banks and
// other financial declarants: the whole chart of another declarant copied to
// the one whose register is open, or the lines of a fixed-width file, each
// naming its own declarant.

struct ContaDoPlano {
    int inscMun = 0;
    QString cod;
    QString desc;
    double aliq = 0;
};

// Whether the declarant has a register here.
bool DeclaranteCadastrado(Database& db, int inscMun);

// Told of each account as it is added (the command lists them).
using ContaIncluida = std::function<void(const ContaDoPlano&)>;

// "Pesquisar": the chart of the registration number typed (its digits).
// Nothing, after the program's message, when the box is empty, the number
// has no chart, or its chart holds a tab, line break or apostrophe that a
// declaration could not carry.
std::optional<std::vector<ContaDoPlano>> PesquisaPlanoDeContas(Database& db, Interaction& ui,
                                                               const QString& texto);

// Copies the chart of `origem` into `destino`, in one transaction: the
// prepared declarations of `destino` go back to open first, and an account
// whose code `destino` already has is skipped without a word. Returns how
// many were added. Throws DbError after rolling everything back.
int CopiaPlanoDeContas(Database& db, Interaction& ui, int destino, int origem,
                       const ContaIncluida& incluida = {});

// What a file import did.
struct ImportacaoPlano {
    int incluidas = 0;
    int linhasComErro = 0;
    QString listaDeErros;  // the error list (ArqErrosTemp.txt in the program folder)
};

// Reads the account file line by line and adds every line that passes its
// checks, all in one transaction: a line with any problem is not added, and
// its messages, the line and an empty line go to the error list, which is
// made anew for every file. Refuses (Rejeitar) a file that cannot be read,
// before anything is written; throws DbError after rolling everything back.
ImportacaoPlano ImportaArquivoPlanoDeContas(Database& db, Interaction& ui, const ListCache& lists,
                                            const ProgramHome& home, const QString& arquivo,
                                            const ContaIncluida& incluida = {});

// "1 registro incluído com sucesso!" or "N registros incluídos com sucesso!".
QString RegistrosIncluidos(int n);

// How the window ends a file import: the count, and with problems the
// question whether the error list is kept; a yes asks `escolhePasta` for a
// folder (offered at Erros/ under the program folder), keeps the list there
// as "Erros_Importacao_Plano_Contas.txt" and tells where.
void ConcluiImportacaoPlano(
    Interaction& ui, const ProgramHome& home, const ImportacaoPlano& feita,
    const std::function<std::optional<QString>(const QString& inicio)>& escolhePasta);

}  // namespace vardo
