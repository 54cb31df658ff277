#pragma once

#include "io/ArquivoRecibo.h"
#include "model/Declaration.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;

// A sent monthly declaration travels to another installation of the program
// as two archives side by side: its package, as the remittance builds it,
// and KEY_rec.zip holding its delivery receipt as the text table Recibo.

extern const char* const kInformeInscricao;
extern const char* const kNenhumaEnviada;
extern const char* const kNenhumaDeclaracaoSelecionada;
extern const char* const kSelecioneApenasUma;
extern const char* const kInformeDiretorio;
extern const char* const kDiretorioDestinoNaoExiste;
extern const char* const kReciboJaExiste;
extern const char* const kErroExportRecibo;
extern const char* const kExportacaoRealizada;
extern const char* const kSelecioneArquivo;
extern const char* const kReciboIncorreto;
extern const char* const kArquivoInvalido;
extern const char* const kReciboAusente;
extern const char* const kSituacaoNaoPermite;
extern const char* const kDeclaracaoJaExiste;
extern const char* const kErroExpandirDeclaracao;
extern const char* const kErroApagar;
extern const char* const kErroImportarArquivo;
extern const char* const kErroImportarRecibo;
extern const char* const kImportacaoConcluida;

// "&Exportar": checks the choice (each refusal told through `ui`, nothing
// written), then writes the declaration's package and, beside it, its receipt
// package, asking before an older receipt package is replaced. Returns the
// archives written, in that order: none when refused or failed, the package
// alone when the user kept the older receipt package. Reads only; the working
// folder is left empty.
QStringList ExportaDeclaracaoEnviada(Database& db, const ProgramHome& home, Interaction& ui,
                                     const std::vector<ReciboEnviado>& marcados,
                                     const QString& pasta);

// "&Importar": checks the file's name, its receipt companion beside it and
// whether the declaration may come; asks before a local copy is replaced;
// then loads the declaration's tables and its receipt as one unit of work:
// a file refused or damaged anywhere leaves the database as it was, and the
// message names the file. `antesDeGravar` runs once the questions are
// answered, before anything is written (the window leaves its pages).
// Returns the declaration loaded; nothing when refused, answered No or
// failed (the reason told). The working folder is left empty.
std::optional<DeclarationKey> ImportaDeclaracaoEnviada(
    Database& db, const ProgramHome& home, Interaction& ui, const QString& arquivo,
    const std::function<void()>& antesDeGravar = {});

}  // namespace vardo
