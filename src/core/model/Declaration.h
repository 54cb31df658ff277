#pragma once

#include <QDate>
#include <QString>

namespace vardo {

// A monthly declaration: declarant, competence (YYYYMM), sequence.
struct DeclarationKey {
    int inscMun = 0;
    int compet = 0;
    int seq = 0;
};

// Sequences: 0 original, 1..20 complementary, 21 and up rectifying.
bool IsRectifying(int seq);
bool IsComplementary(int seq);
QString SequenceText(int seq);      // "Original", "Complementar 3", "Retificadora 1"
QString SequenceKindText(int seq);  // "Normal", "Complementar", "Retificadora"

// State letters shared by declarations and bookkeepings.
QString StateText(const QString& letter);  // "Aberta", "Fechada", ...; empty for anything else

// Competence arithmetic.
int PreviousCompetence(int compet);
QString FormatCompetence(int compet);
// True when the date's year-month is at or after the competence plus n + 1 months.
bool MonthsElapsed(int compet, int n, const QDate& date);

}  // namespace vardo
