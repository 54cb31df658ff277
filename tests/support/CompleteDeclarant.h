#pragma once

#include "db/Database.h"
#include "db/Dataset.h"

#include <QString>
#include <QVariantMap>

#include <vector>

namespace vardo::test {

// A declarant whose register passes every check before preparation: the
// register row typed as a person fills the form and stored through the
// register's rules (so it carries the defaults they give), and its
// responsible accountant. What the tests vary is here; the rest is one valid
// address, telephone and e-mail.
struct CompleteDeclarant {
    int inscMun = 123420;
    QString nome = QStringLiteral("Loja Um");
    QString cnpjCpf = QStringLiteral("11222333000181");
    // The bookkeeping types enabled (TipoEsc codes); none by default.
    std::vector<int> tiposEsc = {};
    // With the responsible accountant's row in ContResp.
    bool responsavel = true;
    // Further register columns, stored as given (ctrEndBairro, ctrDadosAlt).
    QVariantMap outros = {};
};

// Appends a row to `ds` (a CadContrib dataset with its rules attached) and
// types the declarant's number, name, CNPJ/CPF, address, telephone and
// e-mail into it, leaving the post to the caller.
void FillDeclarant(Dataset& ds, const CompleteDeclarant& d = {});

// Stores the declarant, and its responsible accountant when asked. A refusal
// of the register's rules fails the test that asked for it, with the message.
void AddCompleteDeclarant(Database& db, const CompleteDeclarant& d = {});

// The responsible accountant of the declarant, every field the checks ask for filled in.
void AddResponsible(Database& db, int inscMun);

}  // namespace vardo::test
