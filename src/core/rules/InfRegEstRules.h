#pragma once

#include "db/Dataset.h"

namespace vardo {

// The descriptive lines of an estimate request (area, employees, rent...):
// their items come from the activity's list; only the value is typed, and
// any change marks the request for the next remittance.
class InfRegEstRules : public DatasetRules {
public:
    InfRegEstRules(int inscMun, int tipoAtiv) : m_inscMun(inscMun), m_tipoAtiv(tipoAtiv) {}

    void attach(Dataset& ds);
    void onNewRecord(Dataset& ds) override;
    void afterPost(Dataset& ds) override;

private:
    int m_inscMun;
    int m_tipoAtiv;
};

}  // namespace vardo
