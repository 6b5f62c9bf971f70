/*
 * Pins print forms, comparison and byte formats of the records about server, users and sessions.
 * The byte tests compare against fixed hex strings as well as reading back what was written, since
 * a round trip alone would not notice a format that changed in both directions. The log capture
 * separates input that is accepted silently from input that is reported.
 */
#include <gtest/gtest.h>

#include "SorbelServerHealth.h"
#include "TelemetrySnapshot.h"
#include "UserIntercomSummary.h"
#include "UserSessionDiagnosticSettings.h"
#include "UserSessionInfo.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

TEST(SorbelServerHealthTest, PrintForms)
{
    EXPECT_EQ(SorbelServerHealth().toString(), QStringLiteral("SorbelServerHealth[Null]"));
    // The measurements all differ, so two mixed-up fields would show in the text. 1234567.0 checks
    // that percentages print with six significant digits, as 1.23457e+06.
    const SorbelServerHealth health(
        1000, 2000, 300, 77, 40, 50, 600, 70, 80, 12.5, 1234567.0, 0.1, 1, 2, 3, 4);
    const QString text = health.toString();
    EXPECT_EQ(text,
        QStringLiteral("SorbelServerHealth[m_serverUptimeInMillis=1000, m_samplingTimestampInMillis=2000, "
                       "m_totalDiskSpaceInBytes=300, m_diskSpaceUsedByDatabaseInBytes=40, "
                       "m_diskSpaceUsedByAttachmentsInBytes=50, m_totalRamInBytes=600, "
                       "m_freeRamInBytes=70, m_ramUsedByCurrentProcessInBytes=80, "
                       "m_totalCpuUsageInPercents=12.5, m_cpuUsageByCurrentProcessInPercents=1.23457e+06, "
                       "m_cpuUsageByMainThreadInPercents=0.1, m_tcpDataInputInBytesPerSecond=1, "
                       "m_tcpDataOutputInBytesPerSecond=2, m_udpDataInputInBytesPerSecond=3, "
                       "m_udpDataOutputInBytesPerSecond=4]"));
    // The value is stored although the text leaves it out; the next check states that omission on
    // its own.
    EXPECT_EQ(health.freeDiskSpaceInBytes(), 77);
    EXPECT_FALSE(text.contains(QStringLiteral("freeDisk")));
}

TEST(UserIntercomSummaryTest, ComparisonAndPrintForm)
{
    // The compiler derives != from the defaulted ==.
    EXPECT_FALSE(UserIntercomSummary() != UserIntercomSummary());
    const UserIntercomSummary a(5, {1, 2}, {3}, {}, {9});
    // The room ids are given in another order, but as sets they are equal.
    EXPECT_FALSE(a != UserIntercomSummary(5, {2, 1}, {3}, {}, {9}));
    EXPECT_TRUE(a != UserIntercomSummary(5, {1, 2}, {3}, {4}, {9}));
    EXPECT_TRUE(a != UserIntercomSummary(6, {1, 2}, {3}, {}, {9}));
    // User 0 with four empty sets differs from the null summary in nothing but the null flag.
    EXPECT_TRUE(UserIntercomSummary(0, {}, {}, {}, {}) != UserIntercomSummary());
    EXPECT_EQ(a.toString(),
        QStringLiteral("UserIntercomSummary[m_userId=5, m_roomIdsToReceiveAudioFrom.list()={1,2}, "
                       "m_roomIdsToStreamAudioTo.list()={3}, "
                       "m_roomIdsToReceiveCameraFrom.list()={}, "
                       "m_roomIdsToStreamCameraTo.list()={9}]"));
    EXPECT_EQ(UserIntercomSummary().toString(), QStringLiteral("UserIntercomSummary[Null]"));
}

TEST(UserSessionDiagnosticSettingsTest, RoundTripAndOlderPeers)
{
    const UserSessionDiagnosticSettings settings(true, false, true);
    // Two bytes for each switch, the second being its value: 0101, 0100, 0101 stand for true,
    // false, true.
    EXPECT_EQ(settings.toByteArray(), QByteArray::fromHex("010101000101"));
    // Voice, screen sharing, video: the first and the last differ here.
    EXPECT_EQ(
        UserSessionDiagnosticSettings(false, false, true).toByteArray(), QByteArray::fromHex("010001000101"));
    EXPECT_TRUE(UserSessionDiagnosticSettings::fromByteArray(QByteArray::fromHex("010001000101"))
                    .isVideoEchoEnabled());
    EXPECT_EQ(UserSessionDiagnosticSettings::fromByteArray(settings.toByteArray()), settings);
    // The same bytes as for three switches set to false, as the null flag is lost in writing.
    EXPECT_EQ(UserSessionDiagnosticSettings().toByteArray(), QByteArray::fromHex("010001000100"));

    test_support::LogCapture log;
    // Two Bools, both true: accepted without a log line, with video echo left off.
    const UserSessionDiagnosticSettings twoSwitches
        = UserSessionDiagnosticSettings::fromByteArray(QByteArray::fromHex("01010101"));
    EXPECT_FALSE(twoSwitches.isNull());
    EXPECT_TRUE(twoSwitches.isVoiceEchoEnabled());
    EXPECT_TRUE(twoSwitches.isScreenSharingEchoEnabled());
    EXPECT_FALSE(twoSwitches.isVideoEchoEnabled());
    EXPECT_TRUE(log.lines().isEmpty());

    // The first read already fails on empty bytes, hence index 0 in the message.
    EXPECT_TRUE(UserSessionDiagnosticSettings::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read bool by index 0")));
    // Switches that were set to off are not the same as no settings.
    EXPECT_TRUE(UserSessionDiagnosticSettings(false, false, false) != UserSessionDiagnosticSettings());
    EXPECT_EQ(settings.toString(),
        QStringLiteral("UserSessionDiagnosticSettings[m_isVoiceEchoEnabled=true, "
                       "m_isScreenSharingEchoEnabled=false, m_isVideoEchoEnabled=true]"));
}

TEST(UserSessionInfoTest, PrintForm)
{
    EXPECT_EQ(UserSessionInfo().toString(), QStringLiteral("UserSessionInfo[Null]"));
    // The hash starts with a small byte to show that its leading zero is printed, 0aff. The four
    // address bytes differ, which would reveal a wrong byte order.
    const UserSessionInfo info(QByteArray::fromHex("0aff"), 1234, 0xC0A80105u, ClientType::iOS);
    EXPECT_EQ(info.toString(),
        QStringLiteral("UserSessionInfo[m_userSessionIdHash=0aff, "
                       "m_userSessionCreatedUtcInMillis=1234, "
                       "m_clientIpV4Address=192.168.1.5, m_clientType=5]"));
}

TEST(TelemetrySnapshotTest, RoundTripAndFallbacks)
{
    EXPECT_EQ(TelemetrySnapshot::fromByteArray(TelemetrySnapshot(3).toByteArray()).tcpConnectionCount(), 3);
    // An ArgMap with key 0: Int16 0, then the value list [Int32 0x01020304] as a ByteArray.
    const QByteArray expected = QByteArray::fromHex("040000"
                                                    "1805000000"
                                                    "0604030201");
    // 0x01020304 has four different bytes, so the expected 04030201 proves that the low byte is
    // written first.
    EXPECT_EQ(TelemetrySnapshot(0x01020304).toByteArray(), expected);
    EXPECT_EQ(TelemetrySnapshot::fromByteArray(expected).tcpConnectionCount(), 0x01020304);

    test_support::LogCapture log;
    // Empty bytes count as a map without the key: the count is 0 and nothing is logged.
    EXPECT_EQ(TelemetrySnapshot::fromByteArray(QByteArray()).tcpConnectionCount(), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    // These bytes are not a map. The count is 0 again, so the log line is what tells this case
    // from the empty one.
    EXPECT_EQ(TelemetrySnapshot::fromByteArray(QByteArray::fromHex("0101")).tcpConnectionCount(), 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Wrong serializedTelemetrySnapshot format")));
    EXPECT_EQ(TelemetrySnapshot(3).toString(), QStringLiteral("TelemetrySnapshot[m_tcpConnectionCount=3]"));
}
