/*
 * Checks that error codes turn into the system's own message text, and that codes without such a
 * text give a fallback holding the number.
 */
#include "exceptions/SystemErrorUtil.h"

#include <cerrno>
#include <climits>

#include <gtest/gtest.h>

TEST(SystemErrorUtilTest, GivesSystemTextsWithoutSurroundingWhiteSpace)
{
    const QString missingFile = SystemErrorUtil::toText(ENOENT);
    EXPECT_EQ(missingFile, QStringLiteral("No such file or directory"));
    EXPECT_EQ(SystemErrorUtil::toText(EACCES), QStringLiteral("Permission denied"));
    EXPECT_EQ(SystemErrorUtil::toText(ENOENT), missingFile.trimmed());
}

TEST(SystemErrorUtilTest, CodesWithoutTextGiveTheFallback)
{
    // The fallback prints the code as an unsigned 32-bit number, so -1 becomes 2^32 - 1 =
    // 4294967295.
    EXPECT_EQ(SystemErrorUtil::toText(-1), QStringLiteral("System error code 4294967295"));
    EXPECT_EQ(SystemErrorUtil::toText(INT_MAX), QStringLiteral("System error code 2147483647"));
    EXPECT_EQ(SystemErrorUtil::toText(100000), QStringLiteral("System error code 100000"));
}
