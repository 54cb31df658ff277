/*
 * Splits SQL text into statements and runs a statement list against a Database, optionally inside
 * one Transaction that is committed only after every statement ran.
 */
#include "Script.h"

namespace vardo {

Script SplitScript(const QString& text) {
    Script out;
    QString current;
    QChar quote;
    for (const QChar c : text) {
        // While quote is set, ";" stays text; a doubled quote closes and reopens it, so "x';'y;z"
        // gives "x';'y" and "z".
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty()) out.push_back({current.trimmed(), {}});
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty()) out.push_back({current.trimmed(), {}});
    return out;
}

void RunScript(Database& db, const Script& script, bool transactional) {
    if (!transactional) {
        for (const auto& st : script) db.exec(st.sql, st.binds);
        return;
    }
    Transaction tx(db);
    for (const auto& st : script) db.exec(st.sql, st.binds);
    tx.commit();
}

}  // namespace vardo
