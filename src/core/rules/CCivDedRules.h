#pragma once

#include "rules/ServPrestRules.h"
#include "rules/ServTomRules.h"

#include <QSet>

namespace vardo {

// The documents a construction work (a type-11 bookkeeping, whose
// sub-declaration is the work) deducts from its tax: the materials bought
// for it and the subcontractors' invoices, rows of ServTom under the work.
// They share the services-taken counter, defaults, field handlers and the
// last date and kind with the other services-taken screens. They carry no
// retention over from a rectified declaration, so any row may be changed or
// deleted while the work may.
class CCivDedRules : public ServTomRules {
public:
    void beforeEdit(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

protected:
    CCivDedRules(Interaction& ui, const BookkeepingKey& key, const char* tipoReg)
        : ServTomRules(ui, key, tipoReg) {}

    // A supplier's CNPJ is a company's: 14 digits that pass the check
    // digits, or none. Stored as its digits. With `notOwn` it must not be
    // the declarant's own.
    void checkSupplierCNPJ(Dataset& ds, bool notOwn) const;
};

// Invoices of materials bought for the work, of which the deductible part
// lowers its tax (kind "M"; frame TfrDclMensCCivDedMat, entry tab 17).
class CCivDedMatRules : public CCivDedRules {
public:
    CCivDedMatRules(Interaction& ui, const BookkeepingKey& key);
    void beforePost(Dataset& ds) override;

protected:
    // The whole value is taken as deductible as it is typed; the person
    // lowers it where only a part is.
    void fieldChanged(Dataset& ds, const QString& column) override;

private:
    // One invoice may be spread over several rows (several works, several
    // declarations of the month): together they deduct no more than it is
    // worth.
    void checkSameInvoice(Dataset& ds) const;
};

// Subcontractors' invoices, with the materials and the outsourced services
// inside them and the rate of the tax retained from them (kind "S"; frame
// TfrDclMensCCivDedServ, entry tab 18).
class CCivDedServRules : public CCivDedRules {
public:
    CCivDedServRules(Interaction& ui, const BookkeepingKey& key);
    void beforeOpen(Dataset& ds) override;
    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;

protected:
    void fieldChanged(Dataset& ds, const QString& column) override;

private:
    // The rates of list ALIQST, in cents.
    QSet<qint64> m_aliquotas;
};

// The work's services taxed in another municipality (services provided of
// kind "M" under the work; frame TfrDclMensCCivSrvOutMun, entry tab 20).
// New rows, field handlers, counter and the last document are those of the
// services-provided screens; the checks are the work's own: a taker within
// the country, named by CNPJ/CPF, municipality and state.
class CCivSrvOutMunRules : public ServPrestRules {
public:
    CCivSrvOutMunRules(Interaction& ui, const BookkeepingKey& key)
        : ServPrestRules(ui, key, ServPrestVariante::ForaMunicipio), m_key(key) {}

    void attach(Dataset& ds);
    void beforePost(Dataset& ds) override;

private:
    void checkTaker(Dataset& ds) const;
    void checkDocument(Dataset& ds) const;

    BookkeepingKey m_key;
};

}  // namespace vardo
