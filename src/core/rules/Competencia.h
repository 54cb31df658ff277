#pragma once

#include <QDate>
#include <QString>

namespace vardo {

// A competence is the integer YYYYMM of a declaration's month; values below
// 100001 mean "no competence".

// "Mar/2024"; empty when there is no competence.
QString CompetPorExtenso(int compet);

// The month before; 0 when there is no competence.
int CompetAnterior(int compet);

// True when the date's month is at or after the month lying months + 1 months
// after the competence: with 12, documents dated 13 months or more after it.
bool DataAlemDoLimite(int compet, int months, const QDate& date);

// The date's month as YYYYMM; 0 for an invalid (empty) date.
int AnoMes(const QDate& date);

// A document date's month before, after or equal to the competence. An empty
// date is none of the three.
bool DataAnterior(const QDate& date, int compet);
bool DataPosterior(const QDate& date, int compet);
bool DataIgual(const QDate& date, int compet);

// "Janeiro".."Dezembro" and "Jan".."Dez"; empty outside 1..12.
QString NomeMes(int month);
QString AbrevMes(int month);

}  // namespace vardo
