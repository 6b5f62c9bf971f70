#include <gtest/gtest.h>

#include "ServerPropertyType.h"

#include "test_support/LogCapture.h"

TEST(ServerPropertyTypeTest, FromIntKeepsTableValuesAndLogsOthers)
{
    struct Case
    {
        int number;
        ServerPropertyType::Value expected;
        bool logged;
    };
    const Case cases[] = {
        {0, ServerPropertyType::Undefined, false},
        {1, ServerPropertyType::BasicGlobalPermissions, false},
        {4, ServerPropertyType::BasicPrivateRoomPermissions, false},
        {7, ServerPropertyType::ServerPushNotificationOptions, false},
        {13, ServerPropertyType::WebClientOptions, false},
        {5, ServerPropertyType::Undefined, true},
        {6, ServerPropertyType::Undefined, true},
        {14, ServerPropertyType::Undefined, true},
        {-1, ServerPropertyType::Undefined, true},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        EXPECT_EQ(ServerPropertyType::fromInt(c.number), c.expected) << c.number;
        EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("Unexpected value: %1").arg(c.number)), c.logged)
            << c.number;
    }
}

TEST(ServerPropertyTypeTest, NamesAndUnnamedNumber)
{
    EXPECT_EQ(ServerPropertyType(ServerPropertyType::SelfSignedSslCertificateOptions).name(),
        QStringLiteral("SelfSignedSslCertificateOptions"));
    EXPECT_EQ(ServerPropertyType(ServerPropertyType::ServerId).name(), QStringLiteral("ServerId"));

    test_support::LogCapture log;
    EXPECT_EQ(ServerPropertyType::fromRawValue(6).name(), QStringLiteral("6"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected m_value: \"6\"")));
}
