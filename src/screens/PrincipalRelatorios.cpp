// The print forms of receipts, monthly and annual declarations, commands of
// the main window. Each starts on the declaration open in the window, or
// else on the one highlighted in the declaration list.

#include "Principal.h"

#include "PaginaAnual.h"
#include "PaginaDeclaracoes.h"

namespace vardo {

namespace {

// Calls setImpressora only when the window's stored printer tests true, so a form opened before
// any printer was stored keeps its own; the form then runs modally and this returns when it
// closes.
template <class Form>
void Abre(Form& form, const typename Form::Impressora& impressora) {
    if (impressora) form.setImpressora(impressora);
    form.exec();
}

}  // namespace

// Tries four sources in order and stops at the first that gives a key: the open monthly
// declaration, the open annual one, the highlighted monthly row, then the highlighted annual line.
// If none applies, posicao stays empty and the form opens with no starting receipt. In the annual
// list case the registration comes from m_declarant, not from the line.
void TfmPrincipal::printReceipts() {
    if (!requireDeclarant()) return;
    std::optional<ChaveRecibo> posicao;
    const QString mensal = TipoDeclaracao::Mensal, anual = TipoDeclaracao::Anual;
    if (const auto aberta = m_aberta.declaracao()) {
        posicao = ChaveRecibo{aberta->inscMun, mensal, aberta->compet, aberta->seq};
    } else if (const auto anualAberta = m_anual->chave()) {
        posicao = ChaveRecibo{anualAberta->inscMun, anual, anualAberta->anoBase, anualAberta->seq};
    } else if (m_declarations->kind() == TipoDeclaracao::Mensal &&
               m_declarations->currentRow() >= 0) {
        // currentRow() was checked to be at least 0 just above, so line() is given a real row.
        const DeclarationLine& l = m_declarations->line(m_declarations->currentRow());
        posicao = ChaveRecibo{l.inscMun, mensal, l.compet, l.seq};
    } else if (m_declarations->kind() == TipoDeclaracao::Anual) {
        if (const auto l = m_declarations->currentAnnual())
            posicao = ChaveRecibo{m_declarant, anual, l->anoBase, l->seq};
    }
    TfmImpRecEntDcl form(m_session, m_declarant, posicao, this);
    Abre(form, m_impressoraRecibos);
}

void TfmPrincipal::printMonthlyDeclarations() {
    if (!requireDeclarant()) return;
    // An open monthly declaration takes precedence. The list is read only when none is open, the
    // list shows the monthly kind and a row is highlighted; otherwise the form opens with no
    // position.
    std::optional<DeclarationKey> posicao = m_aberta.declaracao();
    if (!posicao && m_declarations->kind() == TipoDeclaracao::Mensal &&
        m_declarations->currentRow() >= 0) {
        const DeclarationLine& l = m_declarations->line(m_declarations->currentRow());
        posicao = DeclarationKey{l.inscMun, l.compet, l.seq};
    }
    TfmImpDclMensal form(m_session, m_declarant, posicao, this);
    Abre(form, m_impressoraDclMensais);
}

void TfmPrincipal::printAnnualDeclarations() {
    if (!requireDeclarant()) return;
    // As for the monthly forms: the open annual declaration takes precedence, then the highlighted
    // annual line, which takes its registration from m_declarant.
    std::optional<DeclaracaoAnualKey> posicao = m_anual->chave();
    if (!posicao && m_declarations->kind() == TipoDeclaracao::Anual)
        if (const auto l = m_declarations->currentAnnual())
            posicao = DeclaracaoAnualKey{m_declarant, l->anoBase, l->seq};
    TfmImpDclAnual form(m_session, m_declarant, posicao, this);
    Abre(form, m_impressoraDclAnuais);
}

}  // namespace vardo
