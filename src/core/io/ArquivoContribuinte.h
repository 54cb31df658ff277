#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;

// A declarant file moves one declarant, with everything recorded for it, to
// another installation: a ZIP archive holding, for every table whose rows
// belong to one declarant, the text table of that declarant's rows (an empty
// data file when it has none).

struct ContribuinteDoArquivo {
    int inscMun = 0;
    QString nome;
    QString cnpjCpf;
};

// "Localizar inscrição": the declarant whose registration is typed (its
// digits). Nothing, after the program's message, when the text is empty, no
// number, or no registered declarant.
std::optional<ContribuinteDoArquivo> LocalizaContribuinte(Database& db, Interaction& ui,
                                                          const QString& texto);

// What the questions after an export asked to delete here.
enum class ExclusaoContribuinte {
    Nenhuma,
    Tudo,         // the declarant is gone from this installation
    Declaracoes,  // its register stays; declarations, vouchers and receipts go
};

struct ExportacaoContribuinte {
    bool ok = false;
    QString arquivo;  // the archive written
    ExclusaoContribuinte exclusao = ExclusaoContribuinte::Nenhuma;
};

// Writes the declarant file of `inscMun` under the name `arquivo` (quotes
// removed; no extension added). With `perguntaExclusao` (the installation of
// a declarant, never the back office) the two questions follow and the
// deletions they ask for are one transaction. Every refusal and failure is
// told through `ui`; the working folder is left empty.
ExportacaoContribuinte ExportaContribuinte(Database& db, const ProgramHome& home, Interaction& ui,
                                           int inscMun, const QString& arquivo,
                                           bool perguntaExclusao);

// Deletes the declarant's rows from every table of the declarant file, or,
// with `manterCadastro`, from those that are not its register, walking the
// tables from the last to the first, in one transaction. Throws DbError.
void ExcluiDadosContribuinte(Database& db, int inscMun, bool manterCadastro);

struct ImportacaoContribuinte {
    bool ok = false;
    std::vector<ContribuinteDoArquivo> importados;
    std::vector<ContribuinteDoArquivo> existentes;  // already registered here: left out
};

// Loads a declarant file: every table in one transaction, only the rows of
// the declarants not yet registered here. A file that does not extract,
// lacks a table, or holds a row of a declarant its CadContrib does not bring
// is refused and the database stays as it was. Everything is told through
// `ui`; the working folder is left empty.
ImportacaoContribuinte ImportaContribuintes(Database& db, const ProgramHome& home, Interaction& ui,
                                            const QString& arquivo);

// "001234-2-0 - Loja Um" and a line break: a declarant left out, as listed.
QString LinhaContribuinteExistente(const ContribuinteDoArquivo& c);

}  // namespace vardo
