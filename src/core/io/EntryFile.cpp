#include "io/EntryFile.h"

#include "Rejection.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "db/Schema.h"
#include "declaration/DeclarationList.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "io/FieldFile.h"
#include "model/Bookkeeping.h"
#include "model/Declaration.h"
#include "rules/FormatFloat.h"
#include "rules/ListaDeErros.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace vardo {

namespace {

// One entry screen's dataset with its rules, opened once for all its rows.
struct Screen {
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<DatasetRules> rules;
};

// The columns of the table's key that the frame's rows do not share with
// the bookkeeping (a machine's number and the day), by index.
std::vector<int> KeyFieldsOf(const EntryFrameDef& def, const BookkeepingKey& key,
                             const TableDef& table) {
    const auto filter = EntryFilter(def, key);
    std::vector<int> fields;
    for (const char* k : table.primaryKey) {
        bool shared = false;
        for (const auto& [name, value] : filter)
            if (name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0) shared = true;
        if (!shared)
            fields.push_back(int(FindColumn(table, QLatin1String(k)) - table.columns.data()));
    }
    return fields;
}

// The stored row whose key columns hold the values the file gives them.
int RowNamed(const Dataset& ds, const EntryFrameDef& def, const std::vector<int>& keyFields,
             const FieldFile::Row& row, const FieldFile& file) {
    QStringList named, wanted;
    for (int k : keyFields) {
        const ColumnDef& c = ds.table().columns[size_t(k)];
        const FieldFile::Field* given = nullptr;
        for (const FieldFile::Field& f : row.fields)
            if (f.column == k) given = &f;
        if (!given)
            Rejeitar(QStringLiteral("o quadro %1 não recebe linhas novas: informe %2 da linha "
                                    "a alterar")
                         .arg(QLatin1String(def.name), QLatin1String(c.name)));
        named << QLatin1String(c.name) + QLatin1Char('=') + file.value(*given).trimmed();
        wanted << file.value(*given).trimmed();
    }
    for (int r = 0; r < ds.rowCount(); ++r) {
        bool same = true;
        for (size_t i = 0; i < keyFields.size() && same; ++i) {
            const ColumnDef& c = ds.table().columns[size_t(keyFields[i])];
            const QVariant stored = ds.valueAt(r, keyFields[i]);
            if (c.type == ColType::Integer || c.type == ColType::SmallInt) {
                bool whole = false;
                const int n = wanted[int(i)].toInt(&whole);
                same = whole && !stored.isNull() && stored.toInt() == n;
            } else {
                same = stored.toString().trimmed() == wanted[int(i)];
            }
        }
        if (same) return r;
    }
    Rejeitar(QStringLiteral("o quadro %1 não tem a linha %2")
                 .arg(QLatin1String(def.name), named.join(QLatin1String(", "))));
}

}  // namespace

int AddEntriesFromFile(Database& db, Interaction& ui, const BookkeepingKey& key,
                       const QString& path) {
    const QString state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + key.condition())
            .toString()
            .trimmed();
    if (state.isEmpty())
        Rejeitar(QStringLiteral("Escrituração não encontrada: inscrição %1, competência %2, "
                                "sequência %3, tipo %4/%5.")
                     .arg(FormatFloat(QStringLiteral("000000'-'0'-'0"), key.inscMun))
                     .arg(key.compet)
                     .arg(key.seq)
                     .arg(key.tipoEsc)
                     .arg(key.subDecl));
    // As in the window: a sent, closed or superseded declaration keeps its documents.
    if (state != Situacao::Aberta && state != Situacao::Preparada)
        Rejeitar(QStringLiteral("A declaração está %1; seus documentos não podem ser alterados.")
                     .arg(StateText(state).toLower()));
    const std::vector<int> tabs = EntryTabCodes(key.tipoEsc, key.seq, key.compet, state);

    // "4.1.svtValor" -> the frame of tab 4, its row 1, column svtValor.
    std::map<QString, const EntryFrameDef*> frameOfRow;
    const FieldFile file = FieldFile::read(path, [&](const QString& k) -> FieldFile::Target {
        const int lastDot = int(k.lastIndexOf(QLatin1Char('.')));
        const int rowDot = lastDot > 0 ? int(k.lastIndexOf(QLatin1Char('.'), lastDot - 1)) : -1;
        if (rowDot <= 0) Rejeitar(QStringLiteral("esperado QUADRO.N.campo: %1").arg(k));
        const QString tab = k.left(rowDot);
        const QString row = k.mid(rowDot + 1, lastDot - rowDot - 1);
        const QString column = k.mid(lastDot + 1);
        const EntryFrameDef* def = EntryFrameFor(tab);
        if (!def) Rejeitar(QStringLiteral("quadro desconhecido: %1").arg(tab));
        // The tab the bookkeeping shows for that frame (2 and 4 share one),
        // or whose rows a grid below a tab's list shows (a machine's days).
        int code = 0;
        for (int t : tabs)
            if (EntryFrameByCode(t) == def) code = t;
        if (!code && def->kind == FrameKind::Grid)
            for (int t : tabs)
                if (const EntryFrameDef* tabDef = EntryFrameByCode(t);
                    tabDef && tabDef->detail && tabDef->detail() == def)
                    code = t;
        if (!code)
            Rejeitar(QStringLiteral("o quadro %1 não faz parte desta escrituração").arg(tab));
        if (!def->rules)
            Rejeitar(QStringLiteral("o quadro %1 ainda não aceita lançamentos").arg(tab));
        bool numbered = false;
        const int n = row.toInt(&numbered);
        if (!numbered) Rejeitar(QStringLiteral("número de linha inválido: %1").arg(k));
        // A form holds one record, and a frame whose only changeable row is
        // the declaration's own one row: its row 1.
        if ((def->kind == FrameKind::Form || def->ownRowOnly) && n != 1)
            Rejeitar(QStringLiteral("o quadro %1 tem uma linha só, a linha 1: %2").arg(tab, k));
        const TableDef* table = FindTable(QLatin1String(def->table));
        const ColumnDef* c = FindColumn(*table, column);
        // The key columns and the row's kind come from the bookkeeping and the screen.
        bool fixed = false;
        for (const auto& [name, value] : EntryFilter(*def, key))
            if (column.compare(name, Qt::CaseInsensitive) == 0) fixed = true;
        for (const char* keyColumn :
             {"ctrInscMun", "dcmCompet", "dcmSeq", "escTipoEsc", "escNumSubDecl"})
            if (column.compare(QLatin1String(keyColumn), Qt::CaseInsensitive) == 0) fixed = true;
        if (!c || fixed) Rejeitar(QStringLiteral("campo desconhecido: %1").arg(k));
        const QString id = QString::number(code) + QLatin1Char('.') + QLatin1String(def->name) +
                           QLatin1Char('.') + row;
        frameOfRow[id] = def;
        return {id, table, int(c - table->columns.data())};
    });

    // A file of comments alone is no file of documents: most likely the wrong one.
    if (file.rows().empty())
        Rejeitar(QStringLiteral("O arquivo %1 não tem nenhum lançamento (linhas "
                                "QUADRO.N.campo=valor).")
                     .arg(path));

    auto atLine = [&](int line, const Rejection& r) {
        // A refusal without words is a question the terminal answered No.
        return Rejection(FileLineMessage(
            file.name(), line,
            r.message().isEmpty() ? QStringLiteral("lançamento não confirmado") : r.message()));
    };
    Transaction tx(db);
    std::map<const EntryFrameDef*, Screen> screens;
    int posted = 0;
    for (const FieldFile::Row& row : file.rows()) {
        const EntryFrameDef& def = *frameOfRow.at(row.id);
        Screen& s = screens[&def];
        if (!s.ds) {
            s.ds = std::make_unique<Dataset>(db, QLatin1String(row.table->name));
            s.rules = AttachFrameRules(def, *s.ds, ui, key);
            s.ds->open();
        }
        // A grid whose rows come from elsewhere changes the row its key names.
        std::vector<int> keyFields;
        try {
            // A form's record is changed where it exists; only a frame that
            // adds its own row starts one.
            const int own = def.ownRowOnly ? OwnRow(*s.ds, key) : -1;
            if (def.fromFile) {
                s.ds->append();
            } else if (def.kind == FrameKind::Form && s.ds->rowCount() > 0) {
                s.ds->setCurrent(0);
                s.ds->edit();
            } else if (own >= 0) {
                s.ds->setCurrent(own);
                s.ds->edit();
            } else if (def.canInsert) {
                s.ds->append();
            } else if (def.kind == FrameKind::Grid) {
                keyFields = KeyFieldsOf(def, key, *row.table);
                s.ds->setCurrent(RowNamed(*s.ds, def, keyFields, row, file));
                s.ds->edit();
            } else {
                Rejeitar(def.kind == FrameKind::Form
                             ? QStringLiteral("o quadro %1 ainda não tem a sua linha: ela vem "
                                              "dos valores da escrituração, não de um arquivo")
                                   .arg(QLatin1String(def.name))
                             : QStringLiteral("o quadro %1 não recebe linhas de um arquivo: "
                                              "elas vêm de outra tela")
                                   .arg(QLatin1String(def.name)));
            }
        } catch (const Rejection& r) {
            throw atLine(row.firstLine, r);
        }
        for (const FieldFile::Field& f : row.fields) {
            // The key that named the row stays as it is.
            if (std::find(keyFields.begin(), keyFields.end(), f.column) != keyFields.end())
                continue;
            try {
                const QString column = QLatin1String(row.table->columns[size_t(f.column)].name);
                const QString text = file.value(f);
                if (const int at = def.columnOf(column); at >= 0)
                    CheckEntrySign(def.columns[size_t(at)], text);
                s.ds->setText(column, text);
            } catch (const Rejection& r) {
                throw atLine(f.line, r);
            }
        }
        try {
            if (def.fromFile) {
                // The row is a request: what it asks for is stored, not the row.
                def.fromFile(db, ui, key, *s.ds);
                s.ds->cancel();
            } else {
                s.ds->post();
            }
        } catch (const ColumnRejection& r) {
            const int line = FieldFile::lineOf(row, r.column());
            throw atLine(line ? line : row.firstLine, r);
        } catch (const Rejection& r) {
            throw atLine(row.firstLine, r);
        }
        ++posted;
    }
    tx.commit();
    return posted;
}

}  // namespace vardo
