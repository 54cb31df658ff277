#include "entry/RulesRegistry.h"

#include "db/Dataset.h"
#include "entry/EntryFrame.h"
#include "rules/CadContribRules.h"
#include "rules/CadTomPrestRules.h"
#include "rules/CtaServRules.h"
#include "rules/DocFiscRules.h"
#include "rules/QuadSocRules.h"
#include "rules/ServPrestRules.h"
#include "rules/ServTomRules.h"
#include "rules/TurDedLegRules.h"

#include <stdexcept>

namespace vardo {

namespace {

// The rules classes of the entry frames set their own filter and handlers.
template <typename Rules>
std::unique_ptr<DatasetRules> MakeFrameRules(Dataset& ds, const RulesContext& ctx) {
    auto rules = std::make_unique<Rules>(ctx.ui, ctx.key);
    rules->attach(ds);
    return rules;
}

}  // namespace

FrameRulesFactory FrameRulesFactoryFor(int tabCode) {
    switch (tabCode) {
        case 1:
            return MakeFrameRules<ServPrestSTRules>;
        case 12:
            return MakeFrameRules<ServPrestSemImpRules>;
        case 14:
            return MakeFrameRules<ServPrestCupomRules>;
        case 25:
            return MakeFrameRules<ServPrestOutMunRules>;
        case 26:
            return MakeFrameRules<ServPrestRBCRules>;
        case 2:
        case 4:
            return MakeFrameRules<ServTomNaoDedRules>;
        case 5:
            return MakeFrameRules<ServTomPublRules>;
        case 6:
            return MakeFrameRules<TurDedLegRules>;
        case 7:
            return MakeFrameRules<STAdmMunRules>;
        default:
            return nullptr;
    }
}

bool HasFrameRules(int tabCode) {
    return FrameRulesFactoryFor(tabCode) != nullptr;
}

std::unique_ptr<DatasetRules> AttachFrameRules(int tabCode, Dataset& ds, Interaction& ui,
                                               const BookkeepingKey& key) {
    if (const EntryFrameDef* def = EntryFrameByCode(tabCode)) FilterEntryDataset(ds, *def, key);
    const FrameRulesFactory make = FrameRulesFactoryFor(tabCode);
    if (!make) {
        ds.setRules(nullptr);
        return nullptr;
    }
    return make(ds, RulesContext{ui, key});
}

namespace {

template <typename Rules>
std::unique_ptr<DatasetRules> Attached(Dataset& ds, std::unique_ptr<Rules> rules) {
    rules->attach(ds);
    return rules;
}

}  // namespace

bool HasTableRules(const QString& table) {
    for (const char* t : {"CadContrib", "ContResp", "QuadSoc", "DocFisc", "CtaServ", "CadTomPrest"})
        if (table.compare(QLatin1String(t), Qt::CaseInsensitive) == 0) return true;
    return false;
}

std::unique_ptr<DatasetRules> AttachTableRules(const QString& table, Dataset& ds, Interaction& ui,
                                               int inscMun) {
    auto is = [&](const char* name) {
        return table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("CadContrib")) {
        auto rules = std::make_unique<CadContribRules>(ui);
        rules->attach(ds, inscMun);
        return rules;
    }
    if (is("ContResp")) return Attached(ds, std::make_unique<ContRespRules>(ui, inscMun));
    if (is("QuadSoc")) return Attached(ds, std::make_unique<QuadSocRules>(ui, inscMun));
    if (is("DocFisc")) return Attached(ds, std::make_unique<DocFiscRules>(ui, inscMun));
    if (is("CtaServ")) return Attached(ds, std::make_unique<CtaServRules>(ui, inscMun));
    if (is("CadTomPrest")) return Attached(ds, std::make_unique<CadTomPrestRules>(ui, inscMun));
    throw std::invalid_argument("no rules for table " + table.toStdString());
}

}  // namespace vardo
