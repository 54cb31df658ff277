#pragma once

#include "db/Dataset.h"

namespace vardo {

class Interaction;

// The declarant's register of service takers and providers. The public
// bodies (ctrInscMun 0) belong to nobody and are not part of it.
class CadTomPrestRules : public DatasetRules {
public:
    CadTomPrestRules(Interaction& ui, int inscMun) : m_ui(ui), m_inscMun(inscMun) {}

    // Sets up the dataset over the declarant's rows, with these rules and the
    // field handlers of the register.
    void attach(Dataset& ds);

    void beforeOpen(Dataset& ds) override;
    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

private:
    Interaction& m_ui;
    int m_inscMun;
    int m_lastSeq = 0;
};

}  // namespace vardo
