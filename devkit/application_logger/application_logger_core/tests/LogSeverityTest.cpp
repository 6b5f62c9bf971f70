/*
 * Checks the mapping from Qt message types to severities, their names, and what an unknown value
 * gives. Values rise from 0 for fatal to 4 for debug, so a larger value means a less serious
 * message.
 */
#include "LogSeverity.h"

#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

TEST(LogSeverityTest, MapsMessageTypesAndNamesSeverities)
{
    struct Case
    {
        QtMsgType type;
        int value;
        const char *name;
        const char *upperCaseName;
    };
    // Qt numbers its types in another order (debug 0, info 4), so the value cannot be a plain
    // cast. A type outside the enum, here 5, counts as debug.
    const Case cases[] = {
        {QtFatalMsg, 0, "Fatal", "FATAL"},
        {QtCriticalMsg, 1, "Critical", "CRITICAL"},
        {QtWarningMsg, 2, "Warning", "WARNING"},
        {QtInfoMsg, 3, "Info", "INFO"},
        {QtDebugMsg, 4, "Debug", "DEBUG"},
        {QtMsgType(5), 4, "Debug", "DEBUG"},
    };
    for (const Case &c : cases) {
        const LogSeverity severity = LogSeverity::fromMessageType(c.type);
        EXPECT_EQ(severity.value(), c.value) << c.name;
        EXPECT_EQ(severity.name(), QString::fromLatin1(c.name));
        EXPECT_EQ(severity.upperCaseName(), QByteArray(c.upperCaseName));
    }
}

TEST(LogSeverityTest, UnknownValueLogsAndGivesItsNumber)
{
    // Must exist before name() is called, because the message is logged during that call.
    test_support::LogCapture capture;
    EXPECT_EQ(LogSeverity(7).name(), QStringLiteral("7"));
    EXPECT_TRUE(capture.contains(QtCriticalMsg, QStringLiteral("Unexpected m_value: 7")));
    EXPECT_EQ(LogSeverity(-1).name(), QStringLiteral("-1"));
}
