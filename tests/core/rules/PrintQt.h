#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <ostream>

// Lets GoogleTest show Qt values in failure messages instead of raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QVariant& v, std::ostream* os) {
    if (v.isNull())
        *os << "null";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
