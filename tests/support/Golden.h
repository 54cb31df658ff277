#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

namespace vardo::test {

// Compares `actual` byte for byte with the golden file tests/data/`name`.
// On a mismatch the actual bytes are written under the build folder
// (golden-actual/`name`) and the failure says where, so a person can diff
// the two and, when the change is meant, check the new output before
// copying it over the golden file.
::testing::AssertionResult MatchesGolden(const QByteArray& actual, const QString& name);

}  // namespace vardo::test
