#include <gtest/gtest.h>

#include "ServerPushNotificationOptions.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

namespace {

CustomPushOptionsForAndroid filledAndroidOptions()
{
    return CustomPushOptionsForAndroid(QStringLiteral("project"), QStringLiteral("app"),
        QStringLiteral("api-key"), QStringLiteral("key-id"), QStringLiteral("-----BEGIN PRIVATE KEY-----x"),
        QStringLiteral("svc@example.org"), QStringLiteral("https://token.example"));
}

} // namespace

TEST(CustomPushOptionsForAndroidTest, NullAndEmptyRecordsRoundTrip)
{
    test_support::LogCapture log;
    const CustomPushOptionsForAndroid null;
    EXPECT_TRUE(null.toByteArray().isEmpty());
    EXPECT_TRUE(CustomPushOptionsForAndroid::fromByteArray(QByteArray()).isNull());

    const QString none;
    const CustomPushOptionsForAndroid empty(none, none, none, none, none, none, none);
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(empty.toByteArray(), &args));
    EXPECT_EQ(args.size(), 7);
    const CustomPushOptionsForAndroid emptyReadBack
        = CustomPushOptionsForAndroid::fromByteArray(empty.toByteArray());
    EXPECT_FALSE(emptyReadBack.isNull());
    EXPECT_EQ(emptyReadBack, empty);

    EXPECT_EQ(CustomPushOptionsForAndroid::fromByteArray(filledAndroidOptions().toByteArray()),
        filledAndroidOptions());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(CustomPushOptionsForAndroidTest, SixStringsGiveNullWithLog)
{
    ArgList args;
    for (int i = 0; i < 6; ++i) {
        args.appendString(QStringLiteral("s"));
    }
    test_support::LogCapture log;
    EXPECT_TRUE(CustomPushOptionsForAndroid::fromByteArray(args.toByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("\"Cannot read QString by index 6\"")));
}

TEST(CustomPushOptionsForAndroidTest, PrintFormShowsKeyLengthOnly)
{
    const QString key(1704, QLatin1Char('k'));
    const CustomPushOptionsForAndroid options(QStringLiteral("p"), QStringLiteral("a"),
        QStringLiteral("apikey"), QStringLiteral("kid"), key, QStringLiteral("e"), QStringLiteral("t"));
    const QString text = options.toString();
    EXPECT_EQ(text,
        QStringLiteral("CustomPushOptionsForAndroid[m_projectId=p, m_applicationId=a, m_apiKey=apikey, "
                       "m_privateKeyId=kid, m_privateKey.size()=1704, m_clientEmail=e, m_tokenUri=t]"));
    EXPECT_EQ(CustomPushOptionsForAndroid().toString(), QStringLiteral("CustomPushOptionsForAndroid[Null]"));
}

TEST(CustomPushOptionsForIOSTest, HoldsNothing)
{
    test_support::LogCapture log;
    EXPECT_TRUE(
        CustomPushOptionsForIOS::fromByteArray(QByteArray::fromHex("ffee")) == CustomPushOptionsForIOS());
    EXPECT_TRUE(CustomPushOptionsForIOS().toByteArray().isEmpty());
    EXPECT_EQ(CustomPushOptionsForIOS().toString(), QStringLiteral("CustomPushOptionsForIOS[]"));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(FirebaseOptionsTest, ComparesAllThreeTexts)
{
    EXPECT_TRUE(FirebaseOptions() == FirebaseOptions());
    EXPECT_TRUE(FirebaseOptions(QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("k1"))
        != FirebaseOptions(QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("k2")));
    EXPECT_EQ(FirebaseOptions(QStringLiteral("p"), QStringLiteral("a"), QStringLiteral("k")).toString(),
        QStringLiteral("FirebaseOptions[m_projectId=p, m_applicationId=a, m_apiKey=k]"));
}

TEST(ServerPushNotificationOptionsTest, NullAndDefaults)
{
    const ServerPushNotificationOptions null;
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(null.isPushNotificationsEnabled());
    EXPECT_FALSE(null.toByteArray().isEmpty());

    const ServerPushNotificationOptions &defaults = ServerPushNotificationOptions::defaultOptions();
    EXPECT_FALSE(defaults.isNull());
    EXPECT_TRUE(defaults.isPushNotificationsEnabledForAndroid());
    EXPECT_TRUE(defaults.isPushNotificationsEnabledForIOS());
    EXPECT_TRUE(defaults.isPushNotificationsEnabled());
    EXPECT_TRUE(defaults.customPushOptionsForAndroid().isNull());

    test_support::LogCapture log;
    EXPECT_FALSE(ServerPushNotificationOptions::fromByteArray(defaults.toByteArray()) != defaults);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ServerPushNotificationOptionsTest, RoundTripWithCustomAndroidOptions)
{
    const ServerPushNotificationOptions options(
        false, true, true, false, filledAndroidOptions(), CustomPushOptionsForIOS());
    EXPECT_EQ(ServerPushNotificationOptions::fromByteArray(options.toByteArray()), options);
    EXPECT_TRUE(options
        != ServerPushNotificationOptions(
            false, true, true, false, CustomPushOptionsForAndroid(), CustomPushOptionsForIOS()));
}

TEST(ServerPushNotificationOptionsTest, LegacyOneFlagForm)
{
    for (const bool flag : {true, false}) {
        ArgList args;
        args.appendBool(flag);
        test_support::LogCapture log;
        const ServerPushNotificationOptions options
            = ServerPushNotificationOptions::fromByteArray(args.toByteArray());
        EXPECT_FALSE(options.isNull());
        EXPECT_EQ(options.isPushNotificationsEnabledForAndroid(), flag);
        EXPECT_EQ(options.isPushNotificationsEnabledForIOS(), flag);
        EXPECT_FALSE(options.isUseCustomPushOptionsForAndroid());
        EXPECT_FALSE(options.isUseCustomPushOptionsForIOS());
        EXPECT_TRUE(options.customPushOptionsForAndroid().isNull());
        EXPECT_TRUE(log.lines().isEmpty());
    }

    ArgList wrongKind;
    wrongKind.appendInt32(1);
    test_support::LogCapture log;
    EXPECT_TRUE(ServerPushNotificationOptions::fromByteArray(wrongKind.toByteArray()).isNull());
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Cannot read bool by index 0")));
}

TEST(ServerPushNotificationOptionsTest, MalformedInputGivesNullWithLog)
{
    ArgList fourFlags;
    for (int i = 0; i < 4; ++i) {
        fourFlags.appendBool(true);
    }
    struct Case
    {
        QByteArray bytes;
        QString error;
    };
    const Case cases[] = {
        {QByteArray(), QStringLiteral("Cannot read bool by index 0")},
        {fourFlags.toByteArray(), QStringLiteral("Cannot read QByteArray by index 4")},
        {QByteArray::fromHex("01"), QStringLiteral("Cannot create ArgList from QByteArray")},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        EXPECT_TRUE(ServerPushNotificationOptions::fromByteArray(c.bytes).isNull()) << c.error.toStdString();
        EXPECT_TRUE(log.contains(QtCriticalMsg, c.error)) << c.error.toStdString();
    }
}

TEST(ServerPushNotificationOptionsTest, FirebaseOptionsOnlyWhenCustomAndroidOptionsAreUsed)
{
    const ServerPushNotificationOptions unused(
        true, true, false, false, filledAndroidOptions(), CustomPushOptionsForIOS());
    EXPECT_TRUE(unused.firebaseOptions() == FirebaseOptions());

    const ServerPushNotificationOptions used(
        true, true, true, false, filledAndroidOptions(), CustomPushOptionsForIOS());
    EXPECT_TRUE(used.firebaseOptions()
        == FirebaseOptions(QStringLiteral("project"), QStringLiteral("app"), QStringLiteral("api-key")));
}

TEST(ServerPushNotificationOptionsTest, ReplaceAndroidPrivateKey)
{
    ServerPushNotificationOptions fromNull = ServerPushNotificationOptions::defaultOptions();
    ServerPushNotificationOptions::replaceAndroidPrivateKey(QString(), &fromNull);
    EXPECT_FALSE(fromNull.customPushOptionsForAndroid().isNull());
    EXPECT_EQ(fromNull.customPushOptionsForAndroid(),
        CustomPushOptionsForAndroid(
            QString(), QString(), QString(), QString(), QString(), QString(), QString()));
    EXPECT_TRUE(fromNull.isPushNotificationsEnabledForAndroid());

    ServerPushNotificationOptions filled(
        false, true, true, false, filledAndroidOptions(), CustomPushOptionsForIOS());
    ServerPushNotificationOptions::replaceAndroidPrivateKey(QStringLiteral("new-key"), &filled);
    EXPECT_EQ(filled.customPushOptionsForAndroid().privateKey(), QStringLiteral("new-key"));
    EXPECT_EQ(filled.customPushOptionsForAndroid().clientEmail(), QStringLiteral("svc@example.org"));
    EXPECT_TRUE(filled.isUseCustomPushOptionsForAndroid());
    EXPECT_FALSE(filled.isPushNotificationsEnabledForAndroid());
}

TEST(ServerPushNotificationOptionsTest, PrintForm)
{
    EXPECT_EQ(
        ServerPushNotificationOptions().toString(), QStringLiteral("ServerPushNotificationOptions[Null]"));
    EXPECT_EQ(ServerPushNotificationOptions::defaultOptions().toString(),
        QStringLiteral("ServerPushNotificationOptions[m_isPushNotificationsEnabledForAndroid=true, "
                       "m_isPushNotificationsEnabledForIOS=true, m_isUseCustomPushOptionsForAndroid=false, "
                       "m_isUseCustomPushOptionsForIOS=false, "
                       "m_customPushOptionsForAndroid=CustomPushOptionsForAndroid[Null], "
                       "m_customPushOptionsForIOS=CustomPushOptionsForIOS[]]"));
}
