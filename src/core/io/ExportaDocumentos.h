#pragma once

#include <QChar>
#include <QList>
#include <QString>

#include <vector>

namespace vardo {

class Database;
class Interaction;

// The fiscal documents of services provided and taken of some declarants and
// competences, written as text files in the layouts the document import
// reads, one line per document: "SP" + stamp + ".txt" and "ST" + stamp +
// ".txt", the stamp being the local date and time "yyyymmddhhnn" of the run.

extern const char* const kCompetenciaFinalMenor;
extern const char* const kErroCriacaoArquivoExportacao;
extern const char* const kExportacaoCompletada;

// What the user chose on the export form.
struct PedidoExportacao {
    QList<int> inscricoes;  // the declarants, in the order they were chosen
    int competInicial = 0;
    int competFinal = 0;
    bool prestados = false;               // services provided (SP file)
    bool tomados = false;                 // services taken (ST file)
    QChar separador = QLatin1Char('\t');  // tab or "<"
    QString pasta;                        // made, with its parents, when missing
};

struct ArquivoExportado {
    QString nome;  // the file's name, without its folder
    int linhas = 0;
};

// Every competence that has a monthly declaration, in ascending order: the
// choices of both competence lists.
std::vector<int> CompetenciasDeclaradas(Database& db);

// Whether the export may run: a file ticked, a folder named, a declarant
// chosen and any competence to choose from.
bool ExportacaoPossivel(const PedidoExportacao& p, int competencias);

// Refuses (Rejeitar) a range whose last competence comes before its first.
void VerificaFaixaDeCompetencias(int inicial, int final);

// Writes the files ticked into the folder and returns, for each, its name and
// how many lines it got. Rows are read in one pass per table, ordered by
// declarant, competence, declaration (latest first) and document; of a
// competence whose latest declaration is a rectifying one only that
// declaration's documents are written, otherwise those of the first
// declaration and its complementary ones. Each file appears whole or not at
// all; one written before a failure stays. Refuses (Rejeitar) with the
// program's message when the range is reversed, a file cannot be created or
// anything else fails.
std::vector<ArquivoExportado> ExportaDocumentos(Database& db, Interaction& ui,
                                                const PedidoExportacao& p);

}  // namespace vardo
