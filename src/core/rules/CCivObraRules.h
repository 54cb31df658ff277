#pragma once

#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Declaration.h"

#include <QString>

#include <vector>

namespace vardo {

class Interaction;

// A work's qualifications (list CCIVQUALIF) that the rules name.
namespace QualifObra {
inline constexpr int Administrador = 2;
inline constexpr int Incorporador = 4;  // real-estate development
}  // namespace QualifObra

// A work's materials deduction kinds (list CCIVDEDUCAO); the general part of
// the construction bookkeeping (work 0) holds "0".
namespace DeducaoObra {
inline constexpr QLatin1String Comprovada{"C"};
inline constexpr QLatin1String Estimada{"E"};
inline constexpr QLatin1String Geral{"0"};
}  // namespace DeducaoObra

// What the works screen asks of the selected work's row.
bool ObraGeral(const Dataset& obra);           // work 0: the general part only
bool ObraDeIncorporacao(const Dataset& obra);  // qualification 4
// The work's initial data are entered in its first declaration only (never
// in a complementary one).
bool PrimeiraDeclaracaoObra(const Dataset& obra);

// The credit a work brings from the month before ("Saldo da obra do mês
// anterior") is typed only in the first competence of the declarant's
// construction bookkeeping, or in a rectifying declaration.
bool CreditoDaObraEditavel(const Dataset& obra);

// A work takes changes while its own bookkeeping is open or prepared: a
// closed work of an open declaration only shows its data. Throws DbError.
bool ObraEditavel(const Dataset& obra);

// The entry tabs a work shows, from its qualification and deduction kind,
// among the construction bookkeeping's tabs (`codes`), in their order.
std::vector<int> AbasDaObra(const std::vector<int>& codes, int qualif, const QString& tipoDed);
// The same for a work of the open declaration, read from its row (the
// general part when the row is missing). Throws DbError.
std::vector<int> AbasDaObra(Database& db, const BookkeepingKey& obra,
                            const std::vector<int>& codes);

// The rules of a work's row (CCivObra) on the works screen and the "Outras
// Despesas" tab: the qualification and deduction kind that follow one
// another, the 60 %/70 % estimate, the dates, the expenses never left empty.
class CCivObraRules : public DatasetRules {
public:
    CCivObraRules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}

    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    Interaction& m_ui;
    BookkeepingKey m_key;
};

// Entering the works screen: in a declaration that may change, a work's later
// rows take its initial data (address, qualification, deduction kind and
// percentage) from its latest first declaration; one that may not change and
// differs from it is told to need a rectifying declaration. Gives -1 (no
// action to run). Throws DbError.
int EntraObras(const FrameContext& ctx);
// The same, with the facts it needs given: whether a warning was due.
bool AlinhaDadosIniciais(Database& db, const DeclarationKey& declaracao, bool editavel);

// What the works screen needs before it is left, on the selected work's row:
// its qualification, and for a development every detail of its budget.
// Refuses (ColumnRejection, naming the field to put right).
void ConfereObraAoSair(const Dataset& obra);

// "&Incluir" on the works screen: asks for the new work (PedeNovaObra) and
// adds its bookkeeping and its row, in one transaction; tells "Incluída a obra
// N". Refuses (Rejection) with the program's message when it cannot be stored.
FrameOutcome IncluiObraNaTela(const FrameContext& ctx);
// "&Excluir" on the works screen: deletes the selected work with everything
// entered under it, after the question; work 0 and a work no longer open are
// refused. A declaration left without an open bookkeeping becomes prepared.
FrameOutcome ExcluiObraNaTela(const FrameContext& ctx);
// A double click on a work of the list ("Alterar Obra"): in the work's first
// declaration, while it is open and has movement, asks its identification,
// address and kind again and stores them.
FrameOutcome AlteraObraNaTela(const FrameContext& ctx);
// Adds a work to a declaration (the command line's way in). Gives its number.
int IncluiObra(Database& db, Interaction& ui, const DeclarationKey& declaracao,
               const QString& matricula, const QString& endereco, const QString& tipoMatricula);
extern const char* const kConfirmaExclusaoObra;
// Refuses (Rejection) to delete work 0, or a work no longer open or prepared:
// asked before the question, so that nothing is asked in vain.
void ExigeObraExcluivel(Database& db, const BookkeepingKey& obra);
// Deletes a work of a declaration as "&Excluir" does, without asking; work 0
// and a work no longer open or prepared are refused (Rejection).
void ExcluiObra(Database& db, const BookkeepingKey& obra);
// Changes the identification of a work in its first declaration
// ("Alterar Obra"): the same checks as a new work's.
void AlteraObra(Database& db, const BookkeepingKey& obra, const QString& matricula,
                const QString& endereco, const QString& tipoMatricula);

}  // namespace vardo
