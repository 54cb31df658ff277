#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vardo {

class Database;

// The selection lists of LstSel, read once at start-up: every combo box and
// every code-to-text translation reads from here.
class ListCache {
public:
    struct TRegListaSel {
        QString name;  // trimmed, upper case
        QStringList codes;
        QStringList texts;
    };

    void LoadListCache(Database& db);  // throws DbError

    // Clears the lists given and appends the codes and texts of the named list
    // (name compared trimmed and in upper case); an unknown name leaves both empty.
    void GetList(const QString& name, QStringList* codes, QStringList* texts = nullptr) const;

    // Whether the list has a code equal to the rate text.
    bool IsListedRate(const QString& list, const QString& rateText) const;

    int listCount() const { return int(m_lists.size()); }

private:
    QHash<QString, TRegListaSel> m_lists;
};

// The rate in force for a bookkeeping type in a competence: the row of the
// type with the greatest start not after the competence; 0 when there is none.
double RateInForce(Database& db, int tipoEsc, int compet);

// The UFM value of a month, or nothing when the month is missing.
std::optional<double> UFMOfMonth(Database& db, int year, int month);

}  // namespace vardo
