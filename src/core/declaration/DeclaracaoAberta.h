#pragma once

#include "declaration/DeclarationList.h"
#include "model/Declaration.h"

#include <QObject>

#include <optional>

namespace vardo {

class Database;
class Interaction;

// The declaration open in the window: the line of the declaration list it
// was opened from, what opening it found, and the state of its bookkeeping.
// The window's pages and commands ask it rather than keeping fields of their
// own; it tells them when it opens, closes or its state changes.
class DeclaracaoAberta : public QObject {
    Q_OBJECT
public:
    explicit DeclaracaoAberta(QObject* parent = nullptr) : QObject(parent) {}

    // Opens a line as "Abrir Declaração" does (OpenDeclarationLine), reading
    // the bookkeeping's state; false, with nothing open, when opening failed
    // (the user was told). Throws DbError.
    bool abre(Database& db, Interaction& ui, const DeclarationLine& line);
    void fecha();
    // Reads the bookkeeping's state again (after a preparation, a change).
    // Throws DbError.
    void releSituacao(Database& db);
    // Another construction work chosen on the works screen: its bookkeeping
    // (sub-declaration) is the one the other tabs show, editable while it is
    // open or prepared. Throws DbError.
    void escolheObra(Database& db, int subDecl);

    bool aberta() const { return m_aberta; }
    const DeclarationLine& linha() const { return m_linha; }
    int subDecl() const { return m_abertura.subDecl; }
    std::optional<BookkeepingKey> escrituracao() const;
    std::optional<DeclarationKey> declaracao() const;
    // Whether its entries may be typed into: the state allowed it when opened.
    bool editavel() const { return m_aberta && m_abertura.editable; }
    // Whether it may be prepared (and verified, and its summary recalculated):
    // editable and still open.
    bool podePreparar() const { return editavel() && m_situacao == Situacao::Aberta; }
    // Whether its summary may be recalculated: editable, and the declaration
    // (its first bookkeeping) still open. Throws DbError.
    bool podeRecalcular(Database& db) const;
    // The open bookkeeping's state letter; empty with nothing open.
    const QString& situacao() const { return m_situacao; }

signals:
    // Opened, closed, or its state changed.
    void mudou();

private:
    bool m_aberta = false;
    DeclarationLine m_linha;
    OpenedDeclaration m_abertura;
    bool m_editavelAoAbrir = false;
    QString m_situacao;
};

}  // namespace vardo
