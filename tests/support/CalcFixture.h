/*
 * Fixture for calculation tests, built on EngineFixture, with one declarant whose compensation
 * balance is 0. bookkeeping() creates a monthly declaration only when none exists for that
 * competence and seq, then always adds an Escrit row and returns its key. The document helpers
 * take that key to add service, taken-service and compensation rows, each with the next free
 * sequence number. stored() and storedRow() read the Escrit row back after a calculation.
 */
#pragma once

#include "EngineFixture.h"

#include "calc/CalculaEscrituracao.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace vardo::test {

// A started program with one declarant and helpers to lay out one declaration
// with its bookkeepings and documents. OnEachEngine<CalcFixture> runs the
// tests on both engines.
class CalcFixture : public EngineFixture {
protected:
    static constexpr int kInsc = 123420;
    static constexpr int kCompet = 202401;

    void SetUp() override {
        EngineFixture::SetUp();
        // When the base fixture reports stopped, the declarant is not inserted.
        if (stopped()) return;
        Insert(db(), "CadContrib", {{"ctrInscMun", kInsc}, {"ctrSaldoComp", 0.0}});
    }
    BookkeepingKey bookkeeping(int tipo, int sub = 0, int compet = kCompet, int seq = 0,
                               const char* state = "A", QVariantMap decl = {}) {
        // Several bookkeepings share one declaration: bookkeeping(1) then bookkeeping(2) give one
        // DclMensal 202401/0 and two Escrit rows. decl's extra columns are used only when the
        // declaration is created here.
        if (db().scalar(
                    QStringLiteral(
                        "select count(*) from DclMensal where ctrInscMun = %1 and dcmCompet = %2 "
                        "and dcmSeq = %3")
                        .arg(kInsc)
                        .arg(compet)
                        .arg(seq))
                .toInt() == 0) {
            // The key, state and delivery flag overwrite any of those columns given in decl.
            decl.insert({{"ctrInscMun", kInsc},
                         {"dcmCompet", compet},
                         {"dcmSeq", seq},
                         {"dcmSituacao", state},
                         {"dcmEntregue", "F"}});
            Insert(db(), "DclMensal", decl);
        }
        Insert(db(), "Escrit",
               {{"ctrInscMun", kInsc},
                {"dcmCompet", compet},
                {"dcmSeq", seq},
                {"escTipoEsc", tipo},
                {"escNumSubDecl", sub},
                {"escSituacao", state}});
        // The same state is written to both the declaration and the bookkeeping.
        return {kInsc, compet, seq, tipo, sub};
    }
    // A document row of one of the movement tables, with the bookkeeping key filled in.
    void document(const QString& table, const BookkeepingKey& k, QVariantMap values) {
        // The key columns overwrite any given in values.
        values.insert({{"ctrInscMun", k.inscMun},
                       {"dcmCompet", k.compet},
                       {"dcmSeq", k.seq},
                       {"escTipoEsc", k.tipoEsc},
                       {"escNumSubDecl", k.subDecl}});
        Insert(db(), table, values);
    }
    int nextSeq(const QString& table, const QString& column) {
        // One past the highest value in the whole table, not per key; 1 on an empty table.
        return db()
            .scalar(QStringLiteral("select coalesce(max(%1), 0) + 1 from %2").arg(column, table))
            .toInt();
    }
    void service(const BookkeepingKey& k, QVariantMap values) {
        // The sequence is always replaced; the record type and cancel flag are only defaults.
        values.insert("svpSeqDoc", nextSeq("ServPrest", "svpSeqDoc"));
        if (!values.contains("svpTipoReg")) values.insert("svpTipoReg", "P");
        if (!values.contains("svpDocCanc")) values.insert("svpDocCanc", "N");
        document("ServPrest", k, values);
    }
    void taken(const BookkeepingKey& k, QVariantMap values) {
        values.insert("svtSeqDoc", nextSeq("ServTom", "svtSeqDoc"));
        if (!values.contains("svtTipoReg")) values.insert("svtTipoReg", "N");
        document("ServTom", k, values);
    }
    void compensation(const BookkeepingKey& k, double amount, int motivo = 1) {
        document("CompImp", k,
                 {{"cmpSeqDoc", nextSeq("CompImp", "cmpSeqDoc")},
                  {"cmpImpComp", amount},
                  {"cmpMotivo", motivo}});
    }
    // One column of the bookkeeping row as stored.
    QVariant stored(const BookkeepingKey& k, const char* column) {
        // The column name is spliced into the SQL as given.
        return db().scalar(
            QStringLiteral("select %1 from Escrit where ctrInscMun = %2 and dcmCompet = %3 and "
                           "dcmSeq = %4 and escTipoEsc = %5 and escNumSubDecl = %6")
                .arg(QLatin1String(column))
                .arg(k.inscMun)
                .arg(k.compet)
                .arg(k.seq)
                .arg(k.tipoEsc)
                .arg(k.subDecl));
    }
    QVariantList storedRow(const BookkeepingKey& k) {
        // The filter has no ctrInscMun term, so it matches the bookkeeping of any declarant.
        QSqlQuery q = db().exec(
            QStringLiteral("select * from Escrit where escTipoEsc = %1 and escNumSubDecl = %2 "
                           "and dcmCompet = %3 and dcmSeq = %4")
                .arg(k.tipoEsc)
                .arg(k.subDecl)
                .arg(k.compet)
                .arg(k.seq));
        QVariantList out;
        // Only the first match is read, in table column order; an empty list means no row.
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i) out << q.value(i);
        return out;
    }
};

}  // namespace vardo::test
