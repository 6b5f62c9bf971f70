#include <gtest/gtest.h>

#include "UserSessionSnapshot.h"

#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"
#include "test_support/LogCapture.h"

namespace {

QList<int> statusNumbers(const UserPushNotificationOptions &options)
{
    QList<int> numbers;
    for (const PresenceStatus &status : options.presenceStatusesWithPushEnabled()) {
        numbers.append(status.intValue());
    }
    return numbers;
}

} // namespace

TEST(UserPushNotificationOptionsTest, DefaultBytesAndPrintForm)
{
    const UserPushNotificationOptions defaults;
    EXPECT_EQ(defaults.toByteArray(), QByteArray::fromHex("01010c050000000203050607"));
    EXPECT_EQ(defaults.toString(),
        QStringLiteral("UserPushNotificationOptions[m_isPushNotificationsEnabled=true, "
                       "m_presenceStatusesWithPushEnabled={2,3,5,6,7}]"));
    test_support::LogCapture log;
    EXPECT_EQ(UserPushNotificationOptions::fromByteArray(QByteArray()), defaults);
    EXPECT_EQ(UserPushNotificationOptions::fromByteArray(defaults.toByteArray()), defaults);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(UserPushNotificationOptionsTest, StatusesAreSortedAndAnyByteIsKept)
{
    ArgList args;
    args.appendBool(false);
    args.appendInt8List({7, 2, 7, 4});
    const UserPushNotificationOptions options
        = UserPushNotificationOptions::fromByteArray(args.toByteArray());
    EXPECT_FALSE(options.isPushNotificationsEnabled());
    EXPECT_EQ(statusNumbers(options), QList<int>({2, 4, 7}));
    EXPECT_EQ(UserPushNotificationOptions::fromByteArray(options.toByteArray()), options);
}

TEST(UserPushNotificationOptionsTest, MissingListGivesDefaultsWithLog)
{
    ArgList args;
    args.appendBool(false);
    test_support::LogCapture log;
    const UserPushNotificationOptions options
        = UserPushNotificationOptions::fromByteArray(args.toByteArray());
    EXPECT_EQ(options, UserPushNotificationOptions());
    EXPECT_TRUE(options.isPushNotificationsEnabled());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read QList<qint8> by index 1")));
}

TEST(UserSessionSnapshotPropertiesTest, RoundTrip)
{
    const UserSessionSnapshotProperties properties(ClientType::Android, QStringLiteral("device"),
        QStringLiteral("voip"), QByteArray::fromHex("a1b2"), true,
        UserPushNotificationOptions(false, FlatSet<PresenceStatus>({PresenceStatus::Away})));
    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(properties.toByteArray(), &map));
    EXPECT_EQ(map.keys(), QList<qint16>({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(map.valueInt8(1, 0), 4);

    test_support::LogCapture log;
    EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(properties.toByteArray()), properties);
    EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(UserSessionSnapshotProperties().toByteArray()),
        UserSessionSnapshotProperties());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(UserSessionSnapshotPropertiesTest, EmptyAndUnreadableInput)
{
    test_support::LogCapture log;
    const UserSessionSnapshotProperties fromEmpty
        = UserSessionSnapshotProperties::fromByteArray(QByteArray());
    EXPECT_EQ(fromEmpty, UserSessionSnapshotProperties());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected intValue: -1")));
    EXPECT_EQ(log.lines().size(), 1);

    log.clear();
    EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(QByteArray::fromHex("0102")),
        UserSessionSnapshotProperties());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(UserSessionSnapshotTest, ValueAndNull)
{
    EXPECT_TRUE(UserSessionSnapshot().isNull());
    const UserSessionSnapshot snapshot(QByteArray(16, 's'), 7, UserSessionSnapshotProperties(), 1234);
    EXPECT_FALSE(snapshot.isNull());
    EXPECT_EQ(snapshot.userId(), 7);
    EXPECT_EQ(snapshot.lastAccessedByClientUtcMillis(), 1234);
    EXPECT_EQ(UserSessionSnapshot().toString(), QStringLiteral("UserSessionSnapshot[Null]"));
    EXPECT_TRUE(snapshot.toString().contains(QStringLiteral("m_userSessionId.size()=16")));
}
