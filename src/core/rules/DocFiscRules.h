#pragma once

#include "db/Dataset.h"

namespace vardo {

class Interaction;

// The ranges of fiscal documents the tax office authorised the declarant to
// print. A provided document is accepted only inside one of these ranges.
class DocFiscRules : public DatasetRules {
public:
    DocFiscRules(Interaction& ui, int inscMun) : m_ui(ui), m_inscMun(inscMun) {}

    // Sets up the dataset over the declarant's ranges, with these rules and
    // the field handlers of the document grid.
    void attach(Dataset& ds);

    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

private:
    Interaction& m_ui;
    int m_inscMun;
};

// The authorisation is typed as "number/year" and stored as the number
// followed by the two-digit year: "1234/5" is stored "123405". Empty when
// nothing but blanks was typed.
QString DocFiscAutSetText(const QString& text);
// ... and shown as "  1234/05": the number right-aligned in six places.
QString DocFiscAutGetText(const QVariant& value);
// First and last number of a range: at most 11 characters, digits only.
QVariant DocFiscNumeroSetText(const QString& text);
// The series as stored: "ÚNICA" in any case becomes "UNICA", one digit gets a
// leading zero, the rest is trimmed and upper-cased. Empty when nothing was
// given; the caller decides whether the result is a valid series.
QString DocFiscSerie(const QString& text);

}  // namespace vardo
