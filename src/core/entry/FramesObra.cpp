#include "entry/FramesObra.h"

#include "Session.h"
#include "db/Database.h"
#include "db/Dataset.h"
#include "model/Bookkeeping.h"
#include "rules/UnidAlienRules.h"

namespace vardo {

namespace {

using K = EditorKind;

template <bool compromissadas>
std::unique_ptr<DatasetRules> RegrasUnidades(Dataset& ds, const RulesContext& ctx) {
    auto rules = std::make_unique<UnidAlienRules>(ctx.ui, ctx.key, compromissadas);
    rules->attach(ds);
    return rules;
}

bool DeOutroMes(const Dataset& ds, int row, const BookkeepingKey& key) {
    return UnidadeDeOutroMes(ds, row, key.compet);
}

// A committed unit of the month takes only its fraction here.
bool SoFracao(const Dataset& ds, int row, const BookkeepingKey& key) {
    return UnidadeDeOutroMes(ds, row, key.compet) ||
           UnidadeCompromissadaDoMes(ds, row, key.compet);
}

// Entering the units of an open work puts every unit through the unit check
// again: the work's figures may have changed since they were stored.
int RecalculaAoEntrar(const FrameContext& ctx) {
    Database& db = ctx.session.db();
    const QString state =
        db.scalar(QStringLiteral("select escSituacao from Escrit where ") + ctx.key.condition())
            .toString()
            .trimmed();
    if (!ctx.editable || state != Situacao::Aberta) return -1;
    Transaction t(db);
    RecalculaUnidades(db, ctx.key);
    t.commit();
    return -1;
}

}  // namespace

std::vector<EntryFrameDef> FramesDaObra() {
    const char* const empreitada = "Empreitada";
    auto figura = [](const char* field, const char* caption, const char* group = nullptr) {
        return EntryColumn{.field = field,
                           .caption = caption,
                           .editor = K::Money,
                           .width = 14,
                           .group = group,
                           .readOnly = true,
                           .total = true};
    };
    std::vector<EntryFrameDef> f;
    f.push_back({.code = Tela::CCivUnidAlien,
                 .name = "TfrDclMensCCivUnidAlien",
                 .table = "UnidAlien",
                 .rules = RegrasUnidades<false>,
                 .columns = {{.field = "ualNumUnid",
                              .caption = "Unidade",
                              .editor = K::Code,
                              .width = 8,
                              .lockedIn = SoFracao},
                             {.field = "ualFracIdeal",
                              .caption = "Fração Ideal",
                              .editor = K::Money,
                              .width = 10,
                              .lockedIn = DeOutroMes},
                             {.field = "ualQtTerr",
                              .caption = "Quota Terreno",
                              .editor = K::Money,
                              .width = 14,
                              .readOnly = true},
                             {.field = "ualDtVenda",
                              .caption = "Data Venda",
                              .editor = K::Date,
                              .width = 10,
                              .lockedIn = SoFracao},
                             {.field = "ualValVenda",
                              .caption = "Valor Venda",
                              .editor = K::Money,
                              .width = 14,
                              .total = true,
                              .lockedIn = SoFracao},
                             figura("ualEmpTotal", "Contratada", empreitada),
                             figura("ualEmpReal", "Realiz. no Mês", empreitada),
                             figura("ualDeducoes", "Deduções"),
                             figura("ualBaseCalc", "Base Cálculo"),
                             figura("ualImpDev", "Imp. Devido")},
                 .enter = RecalculaAoEntrar});
    // The units committed for the land, on the works screen: only their
    // number is typed there; the fraction on the units tab.
    f.push_back({.name = "TfrDclMensCCivUnidCompr",
                 .table = "UnidAlien",
                 .kindField = "ualComprom",
                 .kindValue = "V",
                 .rules = RegrasUnidades<true>,
                 .columns = {{.field = "ualNumUnid",
                              .caption = "Número",
                              .editor = K::Code,
                              .width = 8,
                              .lockedIn = DeOutroMes}}});
    return f;
}

}  // namespace vardo
