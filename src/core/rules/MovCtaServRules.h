#pragma once

#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "model/Declaration.h"

namespace vardo {

class Interaction;

// The account rows of a bank bookkeeping (MovCtaServ): the balance of each
// revenue account at the end of the month before and of this month, whose
// growth is the month's base. The rows follow the declarant's chart of
// accounts; a rectifying declaration takes accounts added by hand, through
// the inclusion form (`inclusao`), which holds the new row to a code, a
// description, a rate and both balances before the checks every row passes.
class MovCtaServRules : public DatasetRules {
public:
    MovCtaServRules(Interaction& ui, const BookkeepingKey& key, bool inclusao = false)
        : m_ui(ui), m_key(key), m_inclusao(inclusao) {}

    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforeEdit(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;
    QString onPostError(Dataset& ds, const DbError& e) override;

private:
    void confereInclusao(const Dataset& ds) const;

    Interaction& m_ui;
    BookkeepingKey m_key;
    bool m_inclusao;
    QVariant m_editedCode;  // the account code when the edit began; null otherwise
};

// The month's growth of an account row (current balance less the previous
// one) and its tax at the row's rate, each taken to four decimals and cut to
// the cent, as the totals under the grid sum them.
double BaseCalculoConta(const Dataset& ds, int row);
double ImpostoConta(const Dataset& ds, int row);

// Brings the bookkeeping's accounts in line with the declarant's chart: an
// account of the chart missing here is added with both balances 0, one
// present takes the chart's description and rate (and, in a bookkeeping
// without movement, this month's balance equal to the month before's), and
// a row whose account left the chart goes with its balances. Codes that
// differ only by trailing blanks are one account. A prepared declaration
// that changed goes back to open. One transaction; gives whether anything
// changed. Throws DbError.
bool SincronizaContas(Database& db, Interaction& ui, const BookkeepingKey& key);

// Entering the accounts screen of a bookkeeping that may change and is not a
// rectifying declaration's: the synchronisation. Gives -1 (no action to run).
int EntraContasServico(const FrameContext& ctx);

// "Limpar Mês Anterior": after the question, every account's balance of the
// month before becomes 0.
FrameOutcome LimpaMesAnterior(const FrameContext& ctx);

// "Excluir" in a rectifying declaration, whose accounts are typed here: the
// chosen account goes, after the question.
FrameOutcome ExcluiContaNaTela(const FrameContext& ctx);

// Whether the account's code, description and rate are typed here: only in a
// rectifying declaration, whose accounts no longer follow the chart.
bool ContaDigitavel(const BookkeepingKey& key);

}  // namespace vardo
