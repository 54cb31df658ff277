/*
 * Keeps track of the declaration open in the window. abre opens a line of the declaration list
 * through OpenDeclarationLine and reads its bookkeeping state, escolheObra switches to another
 * sub-declaration and works out again whether it is editable, releSituacao reads the state again,
 * and fecha clears it. Each change emits mudou so the pages read it again. The keys are built from
 * the stored line plus the current sub-declaration, and are empty while nothing is open.
 */
#include "declaration/DeclaracaoAberta.h"

namespace vardo {

bool DeclaracaoAberta::abre(Database& db, Interaction& ui, const DeclarationLine& line) {
    // Closing first means a failed opening leaves nothing open, and the previous declaration's
    // mudou has already been emitted.
    fecha();
    const OpenedDeclaration opened = OpenDeclarationLine(db, ui, line);
    if (opened.failed) return false;
    const QString situacao = BookkeepingState(
        db, BookkeepingKey{line.inscMun, line.compet, line.seq, line.tipoEsc, opened.subDecl});
    m_linha = line;
    m_abertura = opened;
    // Kept apart from m_abertura.editable so escolheObra can narrow editing for each work without
    // losing what opening allowed.
    m_editavelAoAbrir = opened.editable;
    m_situacao = situacao;
    m_aberta = true;
    emit mudou();
    return true;
}

void DeclaracaoAberta::fecha() {
    if (!m_aberta) return;
    m_aberta = false;
    m_situacao.clear();
    emit mudou();
}

void DeclaracaoAberta::releSituacao(Database& db) {
    if (!m_aberta) return;
    const QString situacao = BookkeepingState(db, *escrituracao());
    // Emits only on a real change, so pages are not refreshed for nothing.
    if (situacao == m_situacao) return;
    m_situacao = situacao;
    emit mudou();
}

void DeclaracaoAberta::escolheObra(Database& db, int subDecl) {
    if (!m_aberta || subDecl == m_abertura.subDecl) return;
    m_abertura.subDecl = subDecl;
    // For example, if the declaration opened editable and a work in some other state is chosen, it
    // becomes read-only; choosing an Aberta or Preparada work again restores editing.
    m_situacao = BookkeepingState(db, *escrituracao());
    m_abertura.editable = m_editavelAoAbrir && (m_situacao == Situacao::Aberta ||
                                                m_situacao == Situacao::Preparada);
    emit mudou();
}

bool DeclaracaoAberta::podeRecalcular(Database& db) const {
    return editavel() && DeclarationState(db, *declaracao()) == Situacao::Aberta;
}

std::optional<BookkeepingKey> DeclaracaoAberta::escrituracao() const {
    if (!m_aberta) return std::nullopt;
    return BookkeepingKey{m_linha.inscMun, m_linha.compet, m_linha.seq, m_linha.tipoEsc,
                          m_abertura.subDecl};
}

std::optional<DeclarationKey> DeclaracaoAberta::declaracao() const {
    if (!m_aberta) return std::nullopt;
    return DeclarationKey{m_linha.inscMun, m_linha.compet, m_linha.seq};
}

}  // namespace vardo
