/*
 * Checks how client types and presence statuses are read from integers and named, and which client
 * types count as mobile. A log capture runs beside the conversions: valid numbers must stay
 * silent, unknown ones must give a fallback value and a critical message.
 */
#include <gtest/gtest.h>

#include "ClientType.h"
#include "PresenceStatus.h"

#include "test_support/LogCapture.h"

TEST(ClientTypeTest, FromIntNameAndMobile)
{
    test_support::LogCapture log;
    EXPECT_EQ(ClientType::fromInt(6), ClientType::Web);
    EXPECT_EQ(ClientType(ClientType::iOS).name(), QStringLiteral("iOS"));
    EXPECT_EQ(ClientType(ClientType::LinuxDesktop).name(), QStringLiteral("LinuxDesktop"));
    EXPECT_TRUE(log.lines().isEmpty());

    for (const int number : {7, -1}) {
        log.clear();
        EXPECT_EQ(ClientType::fromInt(number), ClientType::Unknown);
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected intValue: %1").arg(number)));
    }

    EXPECT_TRUE(ClientType(ClientType::Android).isMobile());
    EXPECT_TRUE(ClientType(ClientType::iOS).isMobile());
    EXPECT_FALSE(ClientType(ClientType::Web).isMobile());
    EXPECT_FALSE(ClientType().isMobile());
}

TEST(PresenceStatusTest, FromIntAndName)
{
    test_support::LogCapture log;
    EXPECT_EQ(PresenceStatus::fromInt(7), PresenceStatus::BusyMeeting);
    EXPECT_EQ(PresenceStatus(PresenceStatus::BusyWorking).name(), QStringLiteral("BusyWorking"));
    EXPECT_TRUE(log.lines().isEmpty());

    // 4 is a gap below the valid 7, so checking only an upper bound would let it through.
    EXPECT_EQ(PresenceStatus::fromInt(4), PresenceStatus::Undefined);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected intValue: 4")));

    log.clear();
    // Unlike fromInt(), this route keeps the 4, so name() has only the digits to return.
    EXPECT_EQ(PresenceStatus::fromRawValue(4).name(), QStringLiteral("4"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unhandled case: \"4\"")));
}
