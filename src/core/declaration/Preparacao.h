#pragma once

#include "model/Declaration.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace vardo {

class Database;
class Interaction;
class Settings;
enum class OperatingMode;

// Line breaks (CR LF) and apostrophes become one blank each; with
// loneCarriageReturns a carriage return left alone becomes one as well.
// A lone line feed stays.
QString LimpaTexto(const QString& text, bool loneCarriageReturns = false);

// The same clean-up in SQL, for set-based updates: the column's cleaned value,
// whose binds are LimpaTextoBinds, and the condition of the rows it changes,
// whose binds are TextoALimparBinds.
QString LimpaTextoSql(const QString& column, bool loneCarriageReturns = false);
QVariantList LimpaTextoBinds(bool loneCarriageReturns = false);
QString TextoALimparSql(const QString& column);
QVariantList TextoALimparBinds(bool loneCarriageReturns = false);

// The clean-up applied to the column of the rows the condition picks, in one
// statement. Throws DbError.
void LimpaColuna(Database& db, const QString& table, const QString& column, const QString& where,
                 bool loneCarriageReturns = false);

// Every bookkeeping type the declarant's register enables has a bookkeeping in
// the declaration, and a rectifying declaration of a professional society
// names at least two partners among its professionals. Shows the refusal.
bool CheckBookkeepingsPresent(Database& db, Interaction& ui, const DeclarationKey& key);

// No account code of the declarant's chart, nor of the declaration's account
// movements, repeated once blanks around it are ignored. Lists the repeated
// ones in a warning ending with the support telephone.
bool CheckDuplicateAccounts(Database& db, Interaction& ui, const Settings& settings,
                            const DeclarationKey& key);

// No line break and no apostrophe in the chart of accounts nor in the
// declaration's account movements.
bool CheckAccountTexts(Database& db, const DeclarationKey& key);

// The text clean-ups of the names that travel in the declaration. Takers of
// every declarant and the declaration's professionals: a failure is ignored.
// Partners of every declarant: false when the update failed.
void CleanTakerNames(Database& db);
bool CleanPartnerNames(Database& db);
void CleanProfessionalNames(Database& db, const DeclarationKey& key);
// The professionals of every declaration (the backup): false when the update failed.
bool CleanProfessionalNames(Database& db);

// Document series of the declarant that differ only by blanks become one row
// (the first row's series, the last row's final number and authorisation),
// each group in its own transaction; a group that fails is left as it was.
// Answers how many groups were merged.
int DeduplicateDocumentSeries(Database& db, int inscMun);

// Vehicles of the declaration without a prefix are deleted; false when the
// delete failed.
bool RemoveBlankVehicles(Database& db, const DeclarationKey& key);

// The construction works of the declaration: the declarant's role given, no
// materials deducted by an administrator, every unit sold with its sale value
// and ideal fraction. Shows the refusal (a database error: none) and answers false.
bool CheckConstructionWorks(Database& db, Interaction& ui, const DeclarationKey& key);

// Stores the month's UFM value in the declaration; false with the detail text
// when the table has no value for it.
bool FetchUfmValue(Database& db, const DeclarationKey& key, QString* detail);

// The work-0 row of a declaration with construction, estimated materials
// deductions dropped, and each work's credit carried into its row, in one
// transaction. False (rolled back) on a database error.
bool ConstructionHousekeeping(Database& db, const DeclarationKey& key);

// The declaration exists and its bookkeepings are open ("A"), as the
// verification and the preparation ask; refuses (Rejeitar) otherwise.
void CheckDeclarationOpen(Database& db, const DeclarationKey& key);

// What a preparation came to.
struct Preparacao {
    enum class Resultado {
        Preparada,     // the declaration and its bookkeepings are "P", the voucher row written
        Recusada,      // a check refused; its message was shown, the states are as they were
        Complementar,  // the user chose to complete the declaration first
        Falhou,        // the final transaction failed and was rolled back; the message was shown
    };
    Resultado resultado = Resultado::Recusada;
    double gpgImpTot = 0;  // the voucher's amount, when prepared
    bool prepared() const { return resultado == Resultado::Preparada; }
};

// What the preparation needs of the running program.
struct ContextoPreparacao {
    Database& db;
    Interaction& ui;
    const Settings& settings;
    OperatingMode mode;
    // The bookkeeping the summary stands on, whose figures may not be
    // negative; without one (the command line) no open bookkeeping may be.
    std::optional<BookkeepingKey> current = std::nullopt;
};

// "&Preparar": the register, the entries and the construction works are
// checked, every open bookkeeping recalculated, and then, in one transaction,
// the declaration and all its bookkeepings become "P" with their single
// payment-voucher row. Automatic reopening is suppressed while it runs. The
// caller refuses the back-office mode before.
Preparacao PreparaDeclaracao(const ContextoPreparacao& ctx, const DeclarationKey& key);

// The last part of it, once the declaration as a whole passed: per open
// bookkeeping the notices, checks and recalculation, the NFS-e questions, the
// construction housekeeping and checks, and then the bookkeepings and the
// declaration become "P" with the voucher row.
Preparacao CalculaEPreparaEscrituracoes(Database& db, Interaction& ui, const DeclarationKey& key);

extern const char* const kErroEncerramento;  // the closing-error message, before the error's text

}  // namespace vardo
