/*
 * Recalculates a declaration's bookkeepings and then its totals inside one Transaction.
 * RecalculaDeclaracao reads the bookkeeping keys from Escrit and refuses a missing or non-open
 * declaration before handing them to Recalculate. RecalculaEscrituracao passes a single key
 * without those checks. The commit comes only after every calculation has returned, so a throw on
 * the way unwinds the work.
 */
#include "RecalculaDeclaracao.h"

#include "Rejection.h"
#include "db/Database.h"
#include "model/Declaration.h"
#include "rules/FormatFloat.h"

namespace vardo {

namespace {

Recalculo Recalculate(Database& db, Interaction& ui, const DeclarationKey& key,
                      const std::vector<BookkeepingKey>& bookkeepings) {
    Recalculo out;
    // Joins an enclosing transaction when one is already open, and then commit leaves the outcome
    // to it; otherwise the destructor rolls back if anything throws before commit.
    Transaction tx(db);
    for (const BookkeepingKey& k : bookkeepings)
        out.escrituracoes.push_back({k, CalculaEscrituracao(db, k)});
    // Declaration totals come last, after every listed bookkeeping row has been rewritten in this
    // same transaction.
    out.declaracao = CalculaDeclaracao(db, ui, key);
    tx.commit();
    return out;
}

}  // namespace

Recalculo RecalculaDeclaracao(Database& db, Interaction& ui, const DeclarationKey& key) {
    std::vector<BookkeepingKey> bookkeepings;
    QString firstState;
    QSqlQuery q = db.exec(
        QStringLiteral("select escTipoEsc, escNumSubDecl, escSituacao from Escrit where ctrInscMun "
                       "= %1 and dcmCompet = %2 and dcmSeq = %3 order by escTipoEsc, escNumSubDecl")
            .arg(key.inscMun)
            .arg(key.compet)
            .arg(key.seq));
    while (q.next()) {
        // The state is taken from the first row only, in type and sub-declaration order; the other
        // rows' escSituacao is not read.
        if (bookkeepings.empty()) firstState = q.value(2).toString().trimmed();
        bookkeepings.push_back(
            {key.inscMun, key.compet, key.seq, q.value(0).toInt(), q.value(1).toInt()});
    }
    if (bookkeepings.empty())
        throw Rejection(
            QStringLiteral("Declaração não encontrada: inscrição %1, competência %2, sequência %3.")
                .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), key.inscMun))
                .arg(key.compet)
                .arg(key.seq));
    // As in the window, only an open declaration is recalculated: the
    // calculation reopens what it writes.
    if (firstState != Situacao::Aberta)
        throw Rejection(QStringLiteral(
            "A declaração não está aberta; somente declarações abertas são recalculadas."));
    return Recalculate(db, ui, key, bookkeepings);
}

Recalculo RecalculaEscrituracao(Database& db, Interaction& ui, const BookkeepingKey& key) {
    return Recalculate(db, ui, key.declaration(), {key});
}

}  // namespace vardo
