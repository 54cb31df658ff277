#pragma once

#include "FolderOps.h"  // TiraAspas, for the name the restore is given

#include <QString>
#include <QStringList>

namespace vardo {

class Database;
class ExclusiveHold;
class Interaction;
class ProgramHome;
class Session;

// A backup file is a ZIP archive (level 9, no folder names) holding, for each
// table of the catalogue, the text table pair T.txt / T.sch with all its rows
// and columns, and nothing else; the earlier Windows program reads and writes
// the same files. Its name is VARDO_CS_ followed by the local date and time
// as yyyymmddhhnn and ".bkp".

// What writing a backup file came to.
struct GravacaoCopia {
    enum class Falha { Nenhuma, PastaTrabalho, Exportacao, Compactacao };
    Falha falha = Falha::Nenhuma;
    QString file;    // the backup file written
    QString detail;  // the cause of a failure, in the program's words
    bool ok() const { return falha == Falha::Nenhuma; }
};

// The name the next backup in the folder gets. A backup never replaces an
// earlier one: when two fall in the same minute the later gets _2, _3, ...
QString NomeCopiaSeguranca(const QString& folder);

// Exports every catalogue table into the empty work folder Temp/ and packs
// the pairs into a new backup file in `folder`. The tables are read in one
// read transaction, so the backup is one moment of the database even while
// another connection writes. The NFSe table is left out when the database is
// older than it. No clean-up and no message: progress only ("Exportando
// tabela %s", "Compactando tabela %s"). Temp/ is left empty.
GravacaoCopia GravaCopiaSeguranca(Database& db, const ProgramHome& home, const QString& folder,
                                  Interaction* ui);

// "&Exportar" of the backup form: the name clean-ups the text export needs,
// then the backup file in `folder`, with every message of the form. Answers
// the file written, or empty when the backup was not made (the reason shown).
// Progress goes to `progress` when given (a form's own bar), else to the session's.
QString FazCopiaSeguranca(Session& s, const QString& folder, Interaction* progress = nullptr);

// What a restore came to.
enum class Restauracao {
    Cancelada,   // refused before anything changed, or the user answered No
    Restaurada,  // the database now holds the backup's rows; the start-up ran again
    Falhou,      // the message was shown; the database is as it was before
    Recarga,     // restored, but the start-up that followed failed (message shown)
};

// "&Importar" of the restore form. The current files of Dados/ are copied to
// CopiaDados/ first. The backup is expanded and checked, a new database is
// built beside the current one from its tables, brought up to the current
// version and given the reference tables the backup lacks (UFM and the rate
// table come from the current database), and only then takes the current
// database's place. Any failure before that leaves the current database as
// it was, and says so. Afterwards the start-up runs again.
Restauracao RestauraCopia(Session& s, const QString& file, Interaction* progress = nullptr);

// A database built from the text tables of a backup file, beside the current
// one. Used by the restore and the reorganization.
struct Reconstrucao {
    bool ok = false;
    bool expansionFailed = false;  // the archive could not be expanded or holds no table
    QString built;                 // the new database file
    QString detail;                // the cause of a failure, in the program's words
};
Reconstrucao ReconstroiBanco(Session& s, const QString& archive, Interaction* ui);

// ReconstroiBanco, then TrocaBanco: the database rebuilt from the archive
// takes the current one's place, or (ok false, with the cause) the current
// one stays and nothing of the attempt is left behind.
Reconstrucao SubstituiBanco(Session& s, ExclusiveHold& hold, const QString& archive,
                            Interaction* ui);

// How a restore or a reorganization ended once its backup file was made.
enum class Substituicao {
    Falhou,       // the current database stays; the message is the caller's to show
    Substituida,  // the success was told and the start-up ran again
    Recarga,      // replaced, but the start-up that followed failed (kRecargaFalhou shown)
};
// The words of the caller: when the archive could not be expanded, when the
// rebuild or the swap failed (each followed by the cause and the words that
// the current database was not changed), and the success.
struct TextosSubstituicao {
    QString expansaoFalhou;
    QString substituicaoFalhou;
    QString sucesso;
};
// SubstituiBanco, and when the new database took the current one's place the
// progress cleared, the success told and the start-up run again. On Falhou
// nothing was shown: *falha holds the message for the caller's way out, which
// gives the hold back and restarts the program on the database it had.
Substituicao SubstituiEReinicia(Session& s, ExclusiveHold& hold, const QString& archive,
                                Interaction& bar, const TextosSubstituicao& textos, QString* falha);

// Puts the built database in the place of the current one in one rename,
// while the hold keeps every other connection from writing, and then closes
// the connection. False with *error when the swap failed (the current
// database then stays, still held); the caller starts the program again.
bool TrocaBanco(Session& s, ExclusiveHold& hold, const QString& built, QString* error);

// Why the database could not be held for a restore or a reorganization, for
// the user: another connection has it open, or the engine's error.
QString BancoNaoDisponivel(const Session& s, const ExclusiveHold& hold);

// Copies every file of Dados/ into the emptied CopiaDados/ ("Copiando banco de
// dados"); the open database is copied whole, as its connection sees it,
// through that connection. False when a file could not be copied.
bool CopiaDadosAtuais(Session& s, Interaction* ui);

// Removes what an interrupted backup (an archive under a temporary name in
// Copias/) or an interrupted restore or reorganization (the database being
// built in Dados/) left behind. Only safe while this program holds the
// database: a restore under way elsewhere would have refused to start.
void RemoveInterruptedCopies(const ProgramHome& home);

// When the start-up after a replaced database fails: restart the program.
extern const char* const kRecargaFalhou;

}  // namespace vardo
