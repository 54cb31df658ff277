/*
 * Supports tests with a program folder and helpers to start sessions, reach the database file
 * directly, write and damage files, and read query results as text. A TestHome owns a temporary
 * directory whose path becomes the ProgramHome. Sessions and direct connections both work on files
 * beneath it. Row and Column turn query results into plain strings that compare alike on either
 * engine.
 */
#include "TestHome.h"

#include "Rejection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace vardo::test {

// m_dir is declared before m_home, so the temporary directory exists when its path is taken.
TestHome::TestHome() : m_home(m_dir.path()) {}

std::unique_ptr<Session> TestHome::session(Interaction* ui) {
    // Without a ui the session reports to the home's own recorder, which ui() exposes to the test.
    return std::make_unique<Session>(m_home, Settings(), ui ? *ui : m_ui);
}

std::unique_ptr<Database> TestHome::openDirect(const QString& name) {
    auto db = std::make_unique<Database>(name);
    ConnectionParams p;
    p.databaseName = m_home.databaseFile();
    // The data folder is made before opening, since the database file is meant to live there and
    // the folder may not exist before start-up.
    QDir().mkpath(m_home.dados());
    QString why;
    if (!db->open(p, &why)) ADD_FAILURE() << why.toStdString();
    return db;
}

void TestHome::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString path = m_home.path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT_TRUE returns only from this helper; the calling test goes on unless it
    // checks for a fatal failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void DamageArchiveEntry(const QString& archive, const QByteArray& name) {
    QByteArray bytes = FileBytes(archive);
    // Reads a little-endian unsigned field of `size` bytes: the bytes 10 00 give 16.
    auto number = [&](qsizetype at, int size) {
        quint32 n = 0;
        for (int i = size - 1; i >= 0; --i) n = (n << 8) | quint8(bytes[at + i]);
        return qsizetype(n);
    };
    // Local headers: signature, then the compressed size at 18, the name's
    // and the extra field's lengths at 26 and 28, the name at 30, the data.
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0;
         at = bytes.indexOf("PK\x03\x04", at + 4)) {
        const qsizetype nameSize = number(at + 26, 2);
        if (bytes.mid(at + 30, nameSize) != name) continue;
        // The entry's data starts after the 30-byte fixed header, the name and the extra field;
        // XOR with 0x55 in its middle changes stored bytes while every header stays intact.
        const qsizetype data = at + 30 + nameSize + number(at + 28, 2);
        const qsizetype size = number(at + 18, 4);
        ASSERT_GT(size, 0) << "no data to damage in " << name.toStdString();
        bytes[data + size / 2] = char(bytes[data + size / 2] ^ 0x55);
        QFile f(archive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
        return;
    }
    ADD_FAILURE() << archive.toStdString() << " has no entry " << name.toStdString();
}

QStringList Column(Database& db, const QString& sql) {
    QStringList out;
    QSqlQuery q = db.exec(sql);
    while (q.next()) out << q.value(0).toString().trimmed();
    return out;
}

QString Row(Database& db, const QString& sql) {
    QSqlQuery q = db.exec(sql);
    // An empty result gives an empty string.
    if (!q.next()) return {};
    QStringList out;
    for (int i = 0; i < q.record().count(); ++i) {
        const QVariant v = q.value(i);
        const auto type = v.metaType().id();
        // Integers and reals both print through double, so 900 reads "900" whether the engine
        // returned it as int, bigint or double.
        const bool number =
            type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
        out << (v.isNull() ? QString()
                : number   ? QString::number(v.toDouble())
                           : v.toString().trimmed());
    }
    return out.join(QLatin1Char('/'));
}

// Only a Rejection is caught; any other exception reaches the test.
QString RefusalMessage(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const Rejection& r) {
        return r.message();
    }
    return {};
}

void Insert(Database& db, const QString& table, const QVariantMap& values) {
    QStringList marks;
    QVariantList binds;
    // Column names and bound values are walked in the same map order, so they line up; QVariantMap
    // sorts its keys, so {b, a} is inserted as (a, b).
    for (auto it = values.begin(); it != values.end(); ++it) {
        marks << QStringLiteral("?");
        binds << it.value();
    }
    db.exec(
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
        binds);
}

}  // namespace vardo::test
