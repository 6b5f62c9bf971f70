/*
 * Checks that text of one to four numbers separated by dots is parsed into a Version and printed
 * back. Malformed text must give the null version, equal to a default-constructed one, and log a
 * critical message.
 */
#include <gtest/gtest.h>

#include "prime/Version.h"
#include "test_support/LogCapture.h"

TEST(Version, ParsesAndPrints)
{
    struct Case
    {
        const char *text;
        Version expected;
        const char *printed;
    };
    // Parts left out count as 0, so "1.2" prints as 1.2.0.0. Negative parts are accepted, and
    // 2147483647, the largest 32-bit int, still fits.
    const Case cases[] = {
        {"2.9.2.26100616", Version(2, 9, 2, 26100616), "2.9.2.26100616"},
        {"3", Version(3, 0, 0, 0), "3.0.0.0"},
        {"1.2", Version(1, 2, 0, 0), "1.2.0.0"},
        {"-1.2147483647.0.0", Version(-1, 2147483647, 0, 0), "-1.2147483647.0.0"},
    };
    for (const Case &c : cases) {
        const Version version = Version::fromString(c.text);
        EXPECT_FALSE(version.isNull()) << c.text;
        EXPECT_EQ(version, c.expected) << c.text;
        EXPECT_EQ(version.toString(), c.printed);
    }
    const Version version = Version::fromString("2.9.2.26100616");
    EXPECT_EQ(version.majorVersion(), 2);
    EXPECT_EQ(version.minorVersion(), 9);
    EXPECT_EQ(version.patchVersion(), 2);
    EXPECT_EQ(version.buildVersion(), 26100616);
    EXPECT_EQ(version.toStringWithoutBuild(), "2.9.2");
}

TEST(Version, MalformedTextIsLoggedAndNull)
{
    // In turn: five parts, no text, an empty middle part, a letter, one more than the largest int,
    // an empty last part.
    for (const char *text : {"1.2.3.4.5", "", "1..2", "1.x", "1.2147483648", "1.2."}) {
        test_support::LogCapture log;
        const Version version = Version::fromString(text);
        EXPECT_TRUE(version.isNull()) << text;
        EXPECT_EQ(version, Version());
        EXPECT_TRUE(log.contains(QtCriticalMsg, "Invalid version format:")) << text;
    }
    EXPECT_EQ(Version().toString(), "0.0.0.0");
    EXPECT_TRUE(Version().isNull());
}
