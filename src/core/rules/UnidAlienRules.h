#pragma once

#include "calc/CalculaEscrituracao.h"
#include "db/Dataset.h"
#include "model/Declaration.h"

#include <QDate>

#include <optional>

namespace vardo {

class Interaction;

// What the unit check reads of a real-estate development's work row.
struct ObraIncorporacao {
    double orcObra = 0;    // obrValOrcObra, the budget
    double cubMes = 0;     // obrValCUBMes, the CUB of the month
    double cubPond = 0;    // obrValCUBPond, the CUB the budget was made with
    double quotaTerr = 0;  // obrQuotaTerr, the land's share in per cent
    bool concluida = false;
};
// The work row of the bookkeeping (zeros without one). Throws DbError.
ObraIncorporacao LeObraIncorporacao(Database& db, const BookkeepingKey& obra);

// A unit of a development as the check sees it: what was typed, and what the
// check works out.
struct UnidadeObra {
    QString numero;
    std::optional<double> fracIdeal;
    std::optional<double> valVenda;
    QDate dtVenda;
    bool compromissada = false;  // committed in exchange for the land
    double qtTerr = 0;           // the land's part of the sale value
    UnidadeAlienada figuras;
};

// The unit check, run before a unit is stored and for every unit when the
// work is recalculated: the unit's number, date and fraction (and a sold
// unit's value) are required, the number trimmed and in capitals; a
// committed unit's sale value follows the budget at the month's CUB and
// holds no land share; a sold unit's land share follows its value. A unit
// sold in the competence month enters the tax from the next month on: its
// figures are zero. The others get theirs from CalculaUnidadeAlienada.
// Refuses (Rejection) a missing value. Throws DbError.
void ConfereUnidade(Database& db, const BookkeepingKey& obra, const ObraIncorporacao& dados,
                    UnidadeObra& unidade);

// Puts every unit of the work through the check and stores what it works
// out, in the caller's transaction; gives the sum of their deductions.
// Refuses (Rejection, naming the unit) a unit the check refuses. Throws DbError.
double RecalculaUnidades(Database& db, const BookkeepingKey& obra);

// The units of one work ("Unidades Alienadas", and the units committed for
// the land on the works screen): the new row's defaults, the sale date within
// the competence month, the unit check before a row is stored, and the rows
// of earlier months that keep their unit, fraction, date and value.
class UnidAlienRules : public DatasetRules {
public:
    // `compromissadas`: the grid of the units committed for the land, whose
    // new rows are committed units.
    UnidAlienRules(Interaction& ui, const BookkeepingKey& key, bool compromissadas = false)
        : m_ui(ui), m_key(key), m_compromissadas(compromissadas) {}

    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;
    void afterDelete(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    Interaction& m_ui;
    BookkeepingKey m_key;
    bool m_compromissadas;
};

// Whether a unit row of the dataset belongs to an earlier month (a sold unit
// whose sale month is not the competence, a committed unit not dated the
// month before it): its unit, fraction, date and value no longer change.
bool UnidadeDeOutroMes(const Dataset& ds, int row, int compet);
// A committed unit of this competence: only its fraction is typed.
bool UnidadeCompromissadaDoMes(const Dataset& ds, int row, int compet);

}  // namespace vardo
