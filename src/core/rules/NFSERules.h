#pragma once

#include "db/Dataset.h"
#include "declaration/ValoresNFSE.h"
#include "entry/EntryFrame.h"

namespace vardo {

class Interaction;

// The question asked when "Valores de NFSE" is left with values typed and
// not stored.
extern const char* const kPerguntaGravarNFSE;

// The user chose a deduction kind: health plans and none clear the beauty
// salons' boxes.
void EscolheDeducaoNFSE(TelaNFSE& tela, DeducaoNFSE kind);

// Recomputes the tab after a deduction kind was chosen, a deduction box left
// or "Pago através do SIAFI" clicked: the own tax less the deductions' tax,
// the tax to pay, and the voucher value (kept when the user had changed it
// and it is not above the new tax to pay). An unreadable deduction of the
// kind chosen refuses (ColumnRejection, naming its NFSE column) and nothing
// changes.
void RecalculaNFSE(Database& db, int compet, bool temAdmPub, TelaNFSE& tela);

// What the tab shows of the current row of an NFSE dataset.
TelaNFSE TelaDaLinhaNFSE(const Dataset& row);

// The rules of "Valores de NFSE": the declaration's one NFSE row (its type-20
// bookkeeping). Choosing a deduction kind, leaving a deduction box and
// ticking "Pago através do SIAFI" recompute the tax to pay and the voucher
// value at once; storing checks the voucher value and the deductions against
// the month's figures, and reopens a prepared declaration.
class NFSERules : public DatasetRules {
public:
    NFSERules(Interaction& ui, const BookkeepingKey& key) : m_ui(ui), m_key(key) {}

    // Sets the field handlers of the amounts, the boxes and the options.
    void attach(Dataset& ds);

    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;

private:
    // Recomputes with the row as `change` leaves the tab, and sets what follows.
    void recompute(Dataset& ds, const std::function<void(TelaNFSE&)>& change);

    Interaction& m_ui;
    BookkeepingKey m_key;
};

// The frame's entering and buttons. Entering brings the stored row up to date
// (EntraValoresNFSE) and gives 0, the index of the fetch, when the values of
// a past month are still to be fetched; else -1.
int EntraTelaNFSE(const FrameContext& ctx);
// "Buscar Valores na Base de Dados da NFSE": values typed and not stored are
// asked about first (stored, or put back), then the fetch runs.
FrameOutcome BuscaValoresTelaNFSE(const FrameContext& ctx);
// "Gravar Valores": stores the row through its checks, even when nothing was
// typed (the tax to pay follows the month's figures); without a row the user
// is told to fetch the values first.
FrameOutcome GravaValoresTelaNFSE(const FrameContext& ctx);

}  // namespace vardo
