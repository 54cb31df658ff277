/*
 * Compares output with a stored golden file. On a mismatch or a missing file it saves the actual
 * bytes under the build folder and builds a failure message giving the byte offset of the first
 * difference and both sizes.
 */
#include "Golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vardo::test {

::testing::AssertionResult MatchesGolden(const QByteArray& actual, const QString& name) {
    const QString goldenPath = QStringLiteral(VARDO_TEST_DATA "/") + name;
    QFile golden(goldenPath);
    const bool read = golden.open(QIODevice::ReadOnly);
    // A missing or unreadable golden file reads as empty, but it is reported as missing rather
    // than as a difference.
    const QByteArray expected = read ? golden.readAll() : QByteArray();
    if (read && expected == actual) return ::testing::AssertionSuccess();

    const QString actualPath = QStringLiteral(VARDO_GOLDEN_ACTUAL "/") + name;
    QDir().mkpath(QFileInfo(actualPath).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial file behind.
    QSaveFile out(actualPath);
    const bool written =
        out.open(QIODevice::WriteOnly) && out.write(actual) == actual.size() && out.commit();
    auto failure = ::testing::AssertionFailure();
    if (!read)
        failure << "no golden file " << goldenPath.toStdString();
    else {
        // Offset of the first differing byte; when one content is a prefix of the other it equals
        // the shorter size, e.g. a 10-byte golden and 12 actual bytes sharing the first 10 give
        // 10.
        qsizetype at = 0;
        while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
        failure << "differs from " << goldenPath.toStdString() << " at byte " << at << " ("
                << actual.size() << " bytes, golden " << expected.size() << ")";
    }
    if (written)
        failure << "; the actual output is in " << actualPath.toStdString() << ": diff it with "
                << goldenPath.toStdString();
    else
        failure << "; the actual output could not be written to " << actualPath.toStdString();
    return failure;
}

}  // namespace vardo::test
