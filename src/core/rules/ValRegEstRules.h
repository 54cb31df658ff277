#pragma once

#include "db/Dataset.h"

namespace vardo {

// How an amount of the request shows: whole numbers for the taxi-sharing
// activity, otherwise "#,0.00" (plain "0.00" while typed); empty stays empty.
QString ValorRegEstGetText(const QVariant& value, bool editing, bool inteiro);

// The price lines of an estimate request: the table's rows (kind "N") and
// its footer rows (kind "R"). Only the taxi-sharing activity adds rows and
// names their service, in whole numbers; the others type cents. A row's
// total is its quantity times its price, except for the motel, whose total
// is typed. Any change marks the request for the next remittance.
class ValRegEstRules : public DatasetRules {
public:
    // `tipoReg` is the kind of rows the dataset shows.
    ValRegEstRules(int inscMun, int tipoAtiv, const char* tipoReg)
        : m_inscMun(inscMun), m_tipoAtiv(tipoAtiv), m_tipoReg(tipoReg) {}

    void attach(Dataset& ds);
    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void afterDelete(Dataset& ds) override;

private:
    int m_inscMun;
    int m_tipoAtiv;
    const char* m_tipoReg;
};

}  // namespace vardo
