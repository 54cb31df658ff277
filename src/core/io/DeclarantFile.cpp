#include "io/DeclarantFile.h"

#include "Rejection.h"
#include "db/Dataset.h"
#include "db/Schema.h"
#include "entry/EntryFrame.h"
#include "entry/RulesRegistry.h"
#include "io/FieldFile.h"
#include "rules/CadContribRules.h"
#include "rules/Cadastro.h"
#include "rules/ListaDeErros.h"

#include <map>
#include <memory>
#include <optional>

namespace vardo {

namespace {

// Where a key of the declarant file goes: the declarant's row (id ""), the
// responsible person's ("ContResp") or a numbered detail ("QuadSoc.2").
FieldFile::Target Resolve(const QString& key) {
    const QStringList parts = key.split(QLatin1Char('.'));
    QString column = key;
    QString id;
    if (parts.size() == 2 && parts[0] == QLatin1String("ContResp")) {
        column = parts[1];
        id = parts[0];
    } else if (parts.size() == 3 &&
               (parts[0] == QLatin1String("QuadSoc") || parts[0] == QLatin1String("DocFisc") ||
                parts[0] == QLatin1String("CtaServ"))) {
        column = parts[2];
        id = parts[0] + QLatin1Char('.') + parts[1];
    } else if (parts.size() != 1) {
        Rejeitar(QStringLiteral("campo desconhecido: %1").arg(key));
    }
    const TableDef* table = FindTable(id.isEmpty() ? QStringLiteral("CadContrib") : parts[0]);
    const ColumnDef* c = FindColumn(*table, column);
    // Detail rows take the declarant's registration number by themselves.
    const bool detailKey =
        !id.isEmpty() && column.compare(QLatin1String("ctrInscMun"), Qt::CaseInsensitive) == 0;
    if (!c || detailKey) Rejeitar(QStringLiteral("campo desconhecido: %1").arg(key));
    return {id, table, int(c - table->columns.data())};
}

// The rules of one detail table over a dataset opened once for all of its
// rows, so each row costs the same however many came before it.
struct DetailTable {
    std::unique_ptr<Dataset> ds;
    std::unique_ptr<DatasetRules> rules;
};

DetailTable OpenDetail(Database& db, Interaction& ui, const QString& table, int insc) {
    DetailTable d;
    d.ds = std::make_unique<Dataset>(db, table);
    d.rules = AttachTableRules(table, *d.ds, ui, insc);
    d.ds->open();
    return d;
}

}  // namespace

int AddDeclarantFromFile(Database& db, Interaction& ui, const QString& path) {
    const FieldFile file = FieldFile::read(path, Resolve);
    auto atLine = [&](int line, const Rejection& r) {
        return Rejection(FileLineMessage(file.name(), line, r.message()));
    };
    auto fill = [&](Dataset& ds, const FieldFile::Row& row) {
        // A row is typed as in its frame of the register form.
        const EntryFrameDef* frame = RegisterFrameOfTable(QLatin1String(ds.table().name));
        for (const FieldFile::Field& f : row.fields) {
            try {
                const QString column = QLatin1String(ds.table().columns[size_t(f.column)].name);
                const QString text = file.value(f);
                if (const int at = frame ? frame->columnOf(column) : -1; at >= 0)
                    CheckEntrySign(frame->columns[size_t(at)], text);
                ds.setText(column, text);
            } catch (const Rejection& r) {
                throw atLine(f.line, r);
            }
        }
    };

    Transaction tx(db);
    int insc = 0;
    std::optional<Rejection> semTipo;
    {
        // The declarant's own refusals name its fields; its lines may be
        // anywhere in the file.
        static const FieldFile::Row none;
        const FieldFile::Row* declarant = &none;
        for (const FieldFile::Row& row : file.rows())
            if (row.id.isEmpty()) declarant = &row;
        Dataset ds(db, QStringLiteral("CadContrib"));
        const auto rules = AttachTableRules(QStringLiteral("CadContrib"), ds, ui, 0);
        ds.open();
        ds.append();
        fill(ds, *declarant);
        CheckActivityCodes(ds);
        try {
            ds.post();
        } catch (const ColumnRejection& r) {
            // Named by the line that gave the text, when the file gave it.
            if (const int line = FieldFile::lineOf(*declarant, r.column())) throw atLine(line, r);
            throw;
        }
        insc = ds.value(QStringLiteral("ctrInscMun")).toInt();
        // Told last, as the form asks for it on the tab after the data.
        try {
            CheckTipoEscrituracao(ds);
        } catch (const Rejection& r) {
            semTipo = r;
        }
    }
    std::map<QString, DetailTable> tables;
    for (const FieldFile::Row& row : file.rows()) {
        if (row.id.isEmpty()) continue;
        const QString table = QLatin1String(row.table->name);
        DetailTable& d = tables[table];
        if (!d.ds) d = OpenDetail(db, ui, table, insc);
        d.ds->append();
        fill(*d.ds, row);
        try {
            d.ds->post();
        } catch (const ColumnRejection& r) {
            const int line = FieldFile::lineOf(row, r.column());
            throw atLine(line ? line : row.firstLine, r);
        } catch (const Rejection& r) {
            throw atLine(row.firstLine, r);
        }
        d.ds->forgetRows();
    }
    // The checks the register form runs when its partners are saved.
    VerificaQuadroSocietario(db, insc);
    if (semTipo) throw *semTipo;
    tx.commit();
    return insc;
}

}  // namespace vardo
