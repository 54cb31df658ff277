/*
 * Converts competences, which are YYYYMM integers, into month names and the previous month, and
 * compares them with dates. The date helpers reduce a QDate to YYYYMM through AnoMes, so they
 * compare whole months only. An invalid date makes every comparison false.
 */
#include "rules/Competencia.h"

namespace vardo {

namespace {

// CompetPorExtenso and CompetAnterior treat any value below this as no competence.
constexpr int kNoCompetence = 100001;

bool ValidMonth(int month) {
    return month >= 1 && month <= 12;
}

}  // namespace

QString NomeMes(int month) {
    static const char* const names[] = {"Janeiro",  "Fevereiro", "Março",    "Abril",
                                        "Maio",     "Junho",     "Julho",    "Agosto",
                                        "Setembro", "Outubro",   "Novembro", "Dezembro"};
    // names is zero-based, so month 3 reads names[2]. It is read as UTF-8 because "Março" has a
    // non-ASCII letter.
    return ValidMonth(month) ? QString::fromUtf8(names[month - 1]) : QString();
}

QString AbrevMes(int month) {
    static const char* const names[] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                        "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
    return ValidMonth(month) ? QString::fromLatin1(names[month - 1]) : QString();
}

QString CompetPorExtenso(int compet) {
    if (compet < kNoCompetence) return QString();
    // A damaged value with month 0 or 13 shows empty rather than a made-up name.
    const QString month = AbrevMes(compet % 100);
    if (month.isEmpty()) return QString();
    return month + QLatin1Char('/') + QString::number(compet / 100);
}

int CompetAnterior(int compet) {
    if (compet < kNoCompetence) return 0;
    const int month = compet % 100;
    if (!ValidMonth(month)) return 0;
    // January steps back into December of the year before: 202401 gives (2024 - 1) * 100 + 12 =
    // 202312.
    if (month == 1) return (compet / 100 - 1) * 100 + 12;
    return compet - 1;
}

bool DataAlemDoLimite(int compet, int months, const QDate& date) {
    if (!date.isValid()) return false;
    // Counted in calendar months so the limit carries into the next year.
    const int index = (compet / 100) * 12 + (compet % 100 - 1) + months + 1;
    // Example: compet 202403 with months 12 gives index 2024*12 + 2 + 13 = 24303, so limit =
    // 2025*100 + 3 + 1 = 202504.
    const int limit = (index / 12) * 100 + index % 12 + 1;
    return AnoMes(date) >= limit;
}

int AnoMes(const QDate& date) {
    return date.isValid() ? date.year() * 100 + date.month() : 0;
}

bool DataAnterior(const QDate& date, int compet) {
    return date.isValid() && AnoMes(date) < compet;
}

bool DataPosterior(const QDate& date, int compet) {
    return date.isValid() && AnoMes(date) > compet;
}

bool DataIgual(const QDate& date, int compet) {
    return date.isValid() && AnoMes(date) == compet;
}

}  // namespace vardo
