/*
 * Adds declarants the way the register screen would: the record goes through a Dataset with
 * CadContribRules attached, so the rules check it before it is posted. A rejection becomes a test
 * failure. On success, an accountant responsible row can be inserted directly.
 */
#include "CompleteDeclarant.h"

#include "TestHome.h"

#include "Interaction.h"
#include "Rejection.h"
#include "model/Bookkeeping.h"
#include "rules/CadContribRules.h"

#include <gtest/gtest.h>

namespace vardo::test {

// Appends a new record. The inscription is stored as eight zero-padded digits, e.g. 123420 becomes
// "00123420".
void FillDeclarant(Dataset& ds, const CompleteDeclarant& d) {
    ds.append();
    ds.setText(QStringLiteral("ctrInscMun"),
               QStringLiteral("%1").arg(d.inscMun, 8, 10, QChar('0')));
    ds.setText(QStringLiteral("ctrNome"), d.nome);
    ds.setText(QStringLiteral("ctrCNPJCPF"), d.cnpjCpf);
    ds.setText(QStringLiteral("ctrEndRua"), QStringLiteral("Rua A"));
    ds.setText(QStringLiteral("ctrEndNum"), QStringLiteral("10"));
    ds.setText(QStringLiteral("ctrEndCEP"), QStringLiteral("90000-000"));
    ds.setText(QStringLiteral("ctrEndFone"), QStringLiteral("(51)3333-4444"));
    ds.setText(QStringLiteral("ctrEndEMail"), QStringLiteral("loja@exemplo.com.br"));
}

void AddCompleteDeclarant(Database& db, const CompleteDeclarant& d) {
    RecordingInteraction ui;
    Dataset ds(db, QStringLiteral("CadContrib"));
    CadContribRules rules(ui);
    // Rules are attached before the dataset opens, so post() goes through them.
    rules.attach(ds, 0);
    ds.open();
    FillDeclarant(ds, d);
    for (int tipo : d.tiposEsc)
        ds.setValue(QLatin1String(Escrit(TypeByCode(tipo)).flagColumn), QStringLiteral("V"));
    for (auto it = d.outros.cbegin(); it != d.outros.cend(); ++it)
        ds.setValue(it.key(), it.value());
    try {
        ds.post();
    } catch (const Rejection& r) {
        // Nonfatal, so the test goes on; the responsible row is not added.
        ADD_FAILURE() << "the register refused the declarant " << d.inscMun << ": "
                      << r.message().toStdString();
        return;
    }
    if (d.responsavel) AddResponsible(db, d.inscMun);
}

void AddResponsible(Database& db, int inscMun) {
    // Inserted directly, without the register's rules.
    Insert(db, QStringLiteral("ContResp"),
           {{QStringLiteral("ctrInscMun"), inscMun},
            {QStringLiteral("ctdCNPJCPF"), QStringLiteral("12345678909")},
            {QStringLiteral("ctdNome"), QStringLiteral("Contador")},
            {QStringLiteral("ctdEndRua"), QStringLiteral("Rua B")},
            {QStringLiteral("ctdEndNum"), QStringLiteral("1")},
            {QStringLiteral("ctdEndCEP"), QStringLiteral("90000000")},
            {QStringLiteral("ctdEndMun"), QStringLiteral("Quelmar")},
            {QStringLiteral("ctdEndUF"), QStringLiteral("RS")},
            {QStringLiteral("ctdEndFone"), QStringLiteral("(51)3333-5555")},
            {QStringLiteral("ctdEndEMail"), QStringLiteral("c@exemplo.com.br")}});
}

}  // namespace vardo::test
