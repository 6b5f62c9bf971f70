/*
 * Checks how the configuration object treats its file limits, its null and default states, and its
 * equality. The cases read the public fields directly, so a clamped value shows up in the object
 * itself and not only in the logger's later behaviour.
 */
#include "ApplicationLoggerConfig.h"

#include <gtest/gtest.h>

TEST(ApplicationLoggerConfigTest, ClampsFileSizeAndCount)
{
    // Size is clamped to 1048576..1073741824 bytes and count to 1..1024. For example 1048575 is
    // one byte short and becomes 1048576, while 5000000000 with 5000 becomes 1073741824 with 1024.
    // The last row pushes the two values in opposite directions, so the limits must work
    // independently.
    const struct
    {
        qint64 size;
        int count;
        qint64 expectedSize;
        int expectedCount;
    } cases[] = {
        {0, 0, 1048576, 1},
        {-5, -3, 1048576, 1},
        {1048575, 1, 1048576, 1},
        {2097152, 7, 2097152, 7},
        {1073741824, 1024, 1073741824, 1024},
        {5000000000LL, 5000, 1073741824, 1024},
        {std::numeric_limits<qint64>::min(), std::numeric_limits<int>::max(), 1048576, 1024},
    };
    for (const auto &c : cases) {
        const ApplicationLoggerConfig config(true, false, LogSeverity::info(), c.size, c.count, true,
            QStringLiteral("Foo*"), QStringLiteral("/tmp/x"));
        EXPECT_EQ(config.m_maxLogFileSize, c.expectedSize) << c.size;
        EXPECT_EQ(config.m_maxLogFiles, c.expectedCount) << c.count;
        EXPECT_FALSE(config.m_isNull);
        EXPECT_TRUE(config.m_consoleEnabled);
        EXPECT_FALSE(config.m_fileEnabled);
        EXPECT_EQ(config.m_maxSeverity, LogSeverity::info());
        EXPECT_TRUE(config.m_filterEnabled);
        EXPECT_EQ(config.m_filterText, QStringLiteral("Foo*"));
        EXPECT_EQ(config.m_logsDir, QStringLiteral("/tmp/x"));
    }
}

TEST(ApplicationLoggerConfigTest, NullAndDefaultValues)
{
    // The null object skips the clamping: both limits stay 0, which the full constructor never
    // yields in the cases above.
    const ApplicationLoggerConfig null;
    EXPECT_TRUE(null.m_isNull);
    EXPECT_FALSE(null.m_consoleEnabled);
    EXPECT_FALSE(null.m_fileEnabled);
    EXPECT_EQ(null.m_maxSeverity, LogSeverity::critical());
    EXPECT_EQ(null.m_maxLogFileSize, 0);
    EXPECT_EQ(null.m_maxLogFiles, 0);
    EXPECT_FALSE(null.m_filterEnabled);

    const ApplicationLoggerConfig defaults = ApplicationLoggerConfig::defaultConfig();
    EXPECT_EQ(defaults,
        ApplicationLoggerConfig(true, true, LogSeverity::debug(), 1048576, 10, false, QString(), QString()));
    EXPECT_FALSE(defaults.m_isNull);
}

TEST(ApplicationLoggerConfigTest, EqualityComparesEveryFieldButTheNullFlag)
{
    // The size 0 is stored as 1048576, so the increment below compares 1048577 with 1048576.
    const ApplicationLoggerConfig base(
        true, true, LogSeverity::debug(), 0, 3, true, QStringLiteral("A*"), QStringLiteral("/logs"));
    ApplicationLoggerConfig same = base;
    same.m_isNull = true;
    EXPECT_EQ(base, same);

    // One entry per compared field, each moving it away from the value in base. A field added to
    // the equality needs an entry here, or its comparison goes untested.
    std::vector<std::function<void(ApplicationLoggerConfig &)>> changes = {
        [](ApplicationLoggerConfig &c) { c.m_consoleEnabled = false; },
        [](ApplicationLoggerConfig &c) { c.m_fileEnabled = false; },
        [](ApplicationLoggerConfig &c) { c.m_maxSeverity = LogSeverity::info(); },
        [](ApplicationLoggerConfig &c) { c.m_maxLogFileSize += 1; },
        [](ApplicationLoggerConfig &c) { c.m_maxLogFiles += 1; },
        [](ApplicationLoggerConfig &c) { c.m_filterEnabled = false; },
        [](ApplicationLoggerConfig &c) { c.m_filterText = QStringLiteral("B*"); },
        [](ApplicationLoggerConfig &c) { c.m_logsDir = QStringLiteral("/other"); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy for each change keeps the difference to a single field; a reused copy would
        // stay unequal after the first change and prove nothing about the rest.
        ApplicationLoggerConfig changed = base;
        changes[i](changed);
        EXPECT_NE(base, changed) << "field " << i;
    }
}
