#pragma once

// The notation of the data file T.txt: a value as its text and back, by the
// type of its field (docs/text-tables.md).

#include "TextTableSchema.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace vardo::texttable {

// A timestamp as its date and its time, kept apart from QDateTime.
struct DateAndTime {
    QDate date;
    QTime time;
};

// A timestamp read from a file travels as its date and time until it is
// bound: building a local QDateTime asks the C library for the time zone and
// formatting it again for SQLite costs more than storing the row.
inline bool IsDateAndTime(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<DateAndTime>();
}

// The text the Qt SQLite driver stores for a local QDateTime.
QString IsoText(const DateAndTime& p);

// A timestamp from whatever a database or a file gave for it: a date, a
// QDateTime, or its text; nothing when it is none.
std::optional<DateAndTime> ToDateAndTime(const QVariant& v);

// The timestamps of a row as QDateTime, for Qt SQL and for the record filter.
void WithDateTimes(QVariantList& row);

// The shortest text that reads back as the same double, without exponent.
QString DoubleText(double d);

// The field's text in the data file, quoting included; nothing on failure.
std::optional<QString> ValueText(const QVariant& v, const Field& f);

// The field's value from its text in the data file (quotes already removed);
// nothing when the text is no value of the field's type. `owned`, when given,
// holds the same text as a string of its own, which a text field keeps
// instead of a copy.
std::optional<QVariant> ParseValue(QStringView raw, const QString* owned, bool quoted,
                                   const Field& f);

// What a value of the type should have been, for the message that refuses it.
QString TypeWord(FieldType t);

}  // namespace vardo::texttable
