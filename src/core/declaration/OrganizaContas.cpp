/*
 * Removes line breaks and apostrophes from account codes and names, in the chart (CtaServ) and in
 * the movements (MovCtaServ). OrganizaContasReceita runs after a confirmation: first the chart's
 * descriptions and codes in one transaction, then the movement names, then the movement codes one
 * row at a time. Along the way it records, per declaration, whether something changed or a code
 * was refused. Only declarations holding a sent special-regime bookkeeping get a message, one
 * each, in key order. Any refusal or database failure ends in the support message.
 */
#include "OrganizaContas.h"

#include "Interaction.h"
#include "Settings.h"
#include "db/Database.h"
#include "declaration/Preparacao.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"

#include <QSqlQuery>

#include <map>
#include <tuple>

namespace vardo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A code as stored, without the padding a fixed-width column adds on the
// server (on the embedded engine a trailing blank is the user's and counts).
QString Stored(Database& db, const QVariant& v) {
    // On PostgreSQL, trailing blanks are the column's padding and are dropped. On the other engine
    // they are kept, so a code ending in a blank still counts as one to clean.
    QString s = v.toString();
    if (db.engine() == Engine::PostgreSQL)
        while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
}

struct Touched {
    bool changed = false;
    // For example "A1 B2 " when two codes were refused.
    QString rejected;  // codes followed by one blank each
};

// The codes the clean-up takes: with a line break or an apostrophe, and with
// blanks around them as well when asked.
QString CodigoALimpar(const QString& column, CodigosALimpar quais) {
    // The blanks test adds two cases: a leading blank (like ' %') and trailing blanks, found
    // because rtrim changes the text.
    QString sql = TextoALimparSql(column);
    if (quais == CodigosALimpar::SujosOuComBrancos)
        sql += QStringLiteral(" or %1 like ' %' or rtrim(%1) <> %1").arg(column);
    return sql;
}

}  // namespace

void LimpaCodigosDoPlano(Database& db, CodigosALimpar quais) {
    // Binds are positional: the set clause's placeholders come before the where clause's, so
    // LimpaTextoBinds goes first.
    db.exec(QStringLiteral("update CtaServ set ctaCod = trim(%1) where %2")
                .arg(LimpaTextoSql(QStringLiteral("ctaCod")),
                     CodigoALimpar(QStringLiteral("ctaCod"), quais)),
            LimpaTextoBinds() + TextoALimparBinds());
}

void LimpaCodigosDosMovimentos(
    Database& db, CodigosALimpar quais,
    const std::function<void(const DeclarationKey& declaracao, const QString& antigo,
                             const DbError* falha)>& feito) {
    QSqlQuery codes = db.exec(
        QStringLiteral("select ctrInscMun, dcmCompet, dcmSeq, escTipoEsc, escNumSubDecl, "
                       "mcsCodCta from MovCtaServ where %1 order by ctrInscMun, dcmCompet, dcmSeq")
            .arg(CodigoALimpar(QStringLiteral("mcsCodCta"), quais)),
        TextoALimparBinds());
    // Read first: the server keeps one result at a time.
    std::vector<QVariantList> rows;
    while (codes.next())
        rows.push_back({codes.value(0), codes.value(1), codes.value(2), codes.value(3),
                        codes.value(4), codes.value(5)});
    codes.finish();
    QSqlQuery update = db.prepare(QStringLiteral(
        "update MovCtaServ set mcsCodCta = ? where ctrInscMun = ? and dcmCompet = ? and "
        "dcmSeq = ? and escTipoEsc = ? and escNumSubDecl = ? and mcsCodCta = ?"));
    for (const QVariantList& row : rows) {
        // The stripped code is what gets compared and reported. row[5], as fetched, goes to the
        // where clause so the update matches the stored value exactly.
        const QString old = Stored(db, row[5]);
        const QString cleaned = LimpaTexto(old).trimmed();
        // A row the clean-up leaves as it is is neither updated nor reported to feito.
        if (cleaned == old) continue;
        const DeclarationKey declaracao{row[0].toInt(), row[1].toInt(), row[2].toInt()};
        try {
            // The placeholders take the cleaned code first, then the five key columns and the old
            // code in the select's order.
            Database::run(update, QVariantList{cleaned} + row);
        } catch (const DbError& e) {
            // A failing row is reported and the loop goes on, so one clash does not stop the rows
            // after it.
            feito(declaracao, old, &e);
            continue;
        }
        feito(declaracao, old, nullptr);
    }
}

OrganizacaoContas OrganizaContasReceita(Database& db, Interaction& ui, const Settings& settings) {
    // Answering No returns before anything changes and before busy is set.
    if (!ui.confirm(QStringLiteral("Esta operação poderá demorar alguns minutos. Confirma?")))
        return OrganizacaoContas::Cancelada;
    bool ok = true;
    // busy(false) below is reached on every path, because DbError is caught inside and not
    // rethrown.
    ui.busy(true);
    try {
        // Movements without an inscription belong to no declaration and could not be keyed in the
        // map below.
        db.exec(QStringLiteral("delete from MovCtaServ where ctrInscMun is null"));
        {
            // The chart first: descriptions, then codes (all or nothing).
            Transaction tx(db);
            LimpaColuna(db, QStringLiteral("CtaServ"), QStringLiteral("ctaDesc"),
                        QStringLiteral("1 = 1"));
            LimpaCodigosDoPlano(db, CodigosALimpar::SujosOuComBrancos);
            tx.commit();
        }

        // The map is ordered by inscription, competence and sequence, so the messages come in that
        // order.
        std::map<std::tuple<int, int, int>, Touched> declarations;
        {
            // The declarations with dirty names are read before the names are cleaned, since
            // afterwards the query would find none.
            QSqlQuery names = db.exec(
                QStringLiteral("select distinct ctrInscMun, dcmCompet, dcmSeq from MovCtaServ "
                               "where %1")
                    .arg(TextoALimparSql(QStringLiteral("mcsNomeConta"))),
                TextoALimparBinds());
            std::vector<std::tuple<int, int, int>> found;
            while (names.next())
                found.emplace_back(names.value(0).toInt(), names.value(1).toInt(),
                                   names.value(2).toInt());
            try {
                LimpaColuna(db, QStringLiteral("MovCtaServ"), QStringLiteral("mcsNomeConta"),
                            QStringLiteral("1 = 1"));
                // Declarations are marked only once the whole column is cleaned, so a failure
                // leaves them unmarked.
                for (const auto& d : found) declarations[d].changed = true;
            } catch (const DbError&) {
                // The names stay as they were; the codes are what matters.
            }
        }
        LimpaCodigosDosMovimentos(
            db, CodigosALimpar::SujosOuComBrancos,
            [&](const DeclarationKey& d, const QString& old, const DbError* falha) {
                Touched& t = declarations[{d.inscMun, d.compet, d.seq}];
                // A failure: the cleaned code already exists in that bookkeeping.
                if (falha)
                    t.rejected += old + QStringLiteral(" ");
                else
                    t.changed = true;
            });
        for (const auto& [d, t] : declarations) {
            const auto [insc, compet, seq] = d;
            const DeclarationKey key{insc, compet, seq};
            // A declaration without a sent special-regime bookkeeping is corrected without a
            // message.
            if (db.scalar(QStringLiteral("select count(*) from Escrit where %1 and escTipoEsc = %2 "
                                         "and escSituacao = '%3'")
                              .arg(key.condition())
                              .arg(TipoEsc::RegEsp)
                              .arg(Situacao::Enviada))
                    .toInt() == 0)
                continue;
            if (!t.rejected.isEmpty()) {
                ui.inform(QStringLiteral("Atenção: o(s) código(s) de conta ") + t.rejected +
                          QStringLiteral(" da inscrição ") + QString::number(insc) +
                          QStringLiteral(" competência ") + QString::number(compet) +
                          QStringLiteral(" está(ão) em desacordo com os padrões da Declaração "
                                         "Eletrônica e deve(m) ser corrigido(s). ") +
                          QStringLiteral(" Verifique a necessidade de enviar uma retificadora "
                                         "para a competência."));
                // One refused code makes the whole run Falhou, even though the other changes stay
                // stored.
                ok = false;
            } else {
                ui.inform(QStringLiteral("Atenção: A competência ") + QString::number(compet) +
                          QStringLiteral(" da inscrição ") + QString::number(insc) +
                          QStringLiteral(" continha códigos em desacordo com os padrões da "
                                         "Declaração Eletrônica que foram corrigidos "
                                         "automaticamente. ") +
                          QStringLiteral(" Verifique a necessidade de enviar uma retificadora "
                                         "para a competência."));
            }
        }
    } catch (const DbError&) {
        // A DbError stops the run where it is; whatever was committed before it stays.
        ok = false;
    }
    // Busy is cleared before the closing message is shown.
    ui.busy(false);
    if (ok) {
        ui.inform(QStringLiteral("Contas reorganizadas com sucesso"));
        return OrganizacaoContas::Organizada;
    }
    ui.error(QStringLiteral("Não foi possível reorganizar as contas de receita.") + kCrLf + kCrLf +
             QStringLiteral("Faça uma CÓPIA COMPACTADA do conteúdo dos diretórios Dados e envie "
                            "para ") +
             settings.supportEmail + QStringLiteral(" relatando o problema.") + kCrLf + kCrLf +
             QStringLiteral("Não faça nenhuma digitação no programa até receber nova versão de "
                            "sua base de dados."));
    return OrganizacaoContas::Falhou;
}

}  // namespace vardo
