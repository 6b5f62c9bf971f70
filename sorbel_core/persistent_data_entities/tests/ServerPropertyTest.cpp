#include <gtest/gtest.h>

#include "ServerProperty.h"

#include "test_support/LogCapture.h"

#include <functional>

namespace {

GlobalPermissions mixedGlobalPermissions()
{
    GlobalPermissions permissions;
    permissions.item(0) = PermissionState::Granted;
    permissions.item(1) = PermissionState::Denied;
    return permissions;
}

RoomPermissions mixedRoomPermissions()
{
    RoomPermissions permissions;
    permissions.item(3) = PermissionState::Denied;
    permissions.item(24) = PermissionState::Granted;
    return permissions;
}

bool allGranted(const GlobalPermissions &permissions)
{
    return permissions == GlobalPermissions::allGranted();
}

bool allGranted(const RoomPermissions &permissions)
{
    return permissions == RoomPermissions::allGranted();
}

WebApiAccessTokens someTokens()
{
    WebApiAccessTokens tokens;
    tokens.insert(WebApiAccessToken(3, -1, QByteArray(20, 'x')));
    return tokens;
}

} // namespace

TEST(ServerPropertyTest, NullProperty)
{
    const ServerProperty null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.type(), ServerPropertyType::Undefined);
    EXPECT_TRUE(null.data().isEmpty());
    EXPECT_EQ(null.toString(), QStringLiteral("ServerProperty[Null]"));
    EXPECT_EQ(null, ServerProperty());
    EXPECT_TRUE(allGranted(null.toBasicGlobalPermissions()));
    EXPECT_TRUE(allGranted(null.toBasicPublicRoomPermissions()));
    EXPECT_TRUE(null.toWebApiAccessTokens().userIdToTokenMap().isEmpty());
    EXPECT_TRUE(null.toSmtpServerOptions().isNull());
    EXPECT_TRUE(null.toServerId().isEmpty());
}

TEST(ServerPropertyTest, FactoriesAgreeWithLoadingForEveryType)
{
    const ServerProperty properties[] = {
        ServerProperty::fromBasicGlobalPermissions(GlobalPermissions()),
        ServerProperty::fromBasicGlobalPermissions(mixedGlobalPermissions()),
        ServerProperty::fromWebApiAccessTokens(WebApiAccessTokens()),
        ServerProperty::fromWebApiAccessTokens(someTokens()),
        ServerProperty::fromBasicPublicRoomPermissions(RoomPermissions()),
        ServerProperty::fromBasicPublicRoomPermissions(mixedRoomPermissions()),
        ServerProperty::fromBasicPrivateRoomPermissions(mixedRoomPermissions()),
        ServerProperty::fromServerPushNotificationOptions(ServerPushNotificationOptions()),
        ServerProperty::fromServerPushNotificationOptions(ServerPushNotificationOptions::defaultOptions()),
        ServerProperty::fromDirectoryServerOptions(DirectoryServerOptions()),
        ServerProperty::fromDirectoryServerOptions(DirectoryServerOptions::defaultOptions()),
        ServerProperty::fromSmtpServerOptions(SmtpServerOptions()),
        ServerProperty::fromSmtpServerOptions(SmtpServerOptions::defaultOptions()),
        ServerProperty::fromUserSelfRegistrationOptions(UserSelfRegistrationOptions()),
        ServerProperty::fromUserSelfRegistrationOptions(UserSelfRegistrationOptions(true, true)),
        ServerProperty::fromServerId(QByteArray()),
        ServerProperty::fromServerId(QByteArray::fromHex("00112233445566778899aabbccddeeff")),
        ServerProperty::fromSelfSignedSslCertificateOptions(SelfSignedSslCertificateOptions()),
        ServerProperty::fromSelfSignedSslCertificateOptions(SelfSignedSslCertificateOptions("CERT", "KEY")),
        ServerProperty::fromWebClientOptions(WebClientOptions()),
        ServerProperty::fromWebClientOptions(WebClientOptions::defaultOptions()),
    };
    for (const ServerProperty &property : properties) {
        test_support::LogCapture log;
        EXPECT_FALSE(property.isNull());
        const ServerProperty loaded = ServerProperty::fromTypeAndData(property.type(), property.data());
        EXPECT_EQ(loaded, property) << property.toString().toStdString();
        EXPECT_TRUE(log.lines().isEmpty()) << property.toString().toStdString();
    }
}

TEST(ServerPropertyTest, UndefinedAndUnhandledTypesGiveNullProperty)
{
    test_support::LogCapture log;
    EXPECT_EQ(
        ServerProperty::fromTypeAndData(ServerPropertyType::Undefined, QByteArray("abc")), ServerProperty());
    EXPECT_TRUE(log.lines().isEmpty());

    for (const quint8 number : {quint8(6), quint8(14)}) {
        log.clear();
        EXPECT_EQ(
            ServerProperty::fromTypeAndData(ServerPropertyType::fromRawValue(number), QByteArray("abc")),
            ServerProperty());
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unhandled: \"%1\"").arg(number)));
    }
}

TEST(ServerPropertyTest, ServerIdKeepsItsBytes)
{
    const ServerProperty empty = ServerProperty::fromTypeAndData(ServerPropertyType::ServerId, QByteArray());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.toServerId().isEmpty());

    const QByteArray id = QByteArray::fromHex("01ab");
    const ServerProperty property = ServerProperty::fromTypeAndData(ServerPropertyType::ServerId, id);
    EXPECT_EQ(property.toServerId(), id);
    EXPECT_EQ(property.toString(), QStringLiteral("ServerProperty[m_type=ServerId, toServerId()=01ab]"));
}

TEST(ServerPropertyTest, LoadingNormalisesPermissionBlobs)
{
    const ServerProperty fromEmpty
        = ServerProperty::fromTypeAndData(ServerPropertyType::BasicGlobalPermissions, QByteArray());
    EXPECT_EQ(fromEmpty.data().size(), 70);
    EXPECT_EQ(fromEmpty.data(), GlobalPermissions().toByteArray());
    EXPECT_TRUE(allGranted(fromEmpty.toBasicGlobalPermissions()));

    // The earlier form: two Bools, the private-room item first.
    const ServerProperty legacy = ServerProperty::fromTypeAndData(
        ServerPropertyType::BasicGlobalPermissions, QByteArray::fromHex("01000101"));
    EXPECT_EQ(legacy.data().size(), 70);
    const GlobalPermissions stored = GlobalPermissions::fromByteArrayOrDefault(legacy.data());
    EXPECT_EQ(stored.item(0), PermissionState::Denied);
    EXPECT_EQ(stored.item(1), PermissionState::Granted);
    for (int i = 2; i < GlobalPermissions::ItemCount; ++i) {
        EXPECT_EQ(stored.item(i), PermissionState::Granted) << i;
    }

    test_support::LogCapture log;
    const ServerProperty damaged = ServerProperty::fromTypeAndData(
        ServerPropertyType::BasicPublicRoomPermissions, QByteArray::fromHex("ff"));
    EXPECT_FALSE(damaged.isNull());
    EXPECT_EQ(damaged.data(), RoomPermissions().toByteArray());
    EXPECT_TRUE(allGranted(damaged.toBasicPublicRoomPermissions()));
    EXPECT_FALSE(log.lines().isEmpty());
}

TEST(ServerPropertyTest, LoadingNormalisesDamagedOptionBlobs)
{
    struct Case
    {
        ServerPropertyType::Value type;
        QByteArray expectedData;
    };
    const Case cases[] = {
        {ServerPropertyType::ServerPushNotificationOptions, ServerPushNotificationOptions().toByteArray()},
        {ServerPropertyType::DirectoryServerOptions, QByteArray()},
        {ServerPropertyType::SmtpServerOptions, SmtpServerOptions().toByteArray()},
        {ServerPropertyType::UserSelfRegistrationOptions, QByteArray::fromHex("01000100")},
        {ServerPropertyType::SelfSignedSslCertificateOptions, QByteArray()},
        {ServerPropertyType::WebClientOptions, QByteArray()},
        {ServerPropertyType::WebApiAccessTokens, QByteArray()},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        const ServerProperty property = ServerProperty::fromTypeAndData(c.type, QByteArray::fromHex("06ff"));
        EXPECT_FALSE(property.isNull()) << int(c.type);
        EXPECT_EQ(property.type(), c.type);
        EXPECT_EQ(property.data(), c.expectedData) << int(c.type);
        EXPECT_FALSE(log.lines().isEmpty()) << int(c.type);
    }
}

TEST(ServerPropertyTest, AccessorsOfAnotherTypeGiveTheirFallbacks)
{
    const ServerProperty publicRooms
        = ServerProperty::fromBasicPublicRoomPermissions(RoomPermissions::allDenied());
    EXPECT_EQ(publicRooms.toBasicPublicRoomPermissions(), RoomPermissions::allDenied());
    EXPECT_TRUE(allGranted(publicRooms.toBasicPrivateRoomPermissions()));
    EXPECT_TRUE(allGranted(publicRooms.toBasicGlobalPermissions()));

    const ServerProperty directory
        = ServerProperty::fromDirectoryServerOptions(DirectoryServerOptions::defaultOptions());
    EXPECT_TRUE(directory.toSmtpServerOptions().isNull());
    EXPECT_TRUE(directory.toServerPushNotificationOptions().isNull());
    EXPECT_TRUE(directory.toUserSelfRegistrationOptions().isNull());
    EXPECT_TRUE(directory.toSelfSignedSslCertificateOptions().isNull());
    EXPECT_TRUE(directory.toWebClientOptions().isNull());
    EXPECT_TRUE(directory.toServerId().isEmpty());
    EXPECT_EQ(directory.toDirectoryServerOptions(), DirectoryServerOptions::defaultOptions());
}

TEST(ServerPropertyTest, StoredItemsResolveOverGrantedDefaults)
{
    const ServerProperty property = ServerProperty::fromBasicGlobalPermissions(mixedGlobalPermissions());
    const GlobalPermissions resolved = property.toBasicGlobalPermissions();
    EXPECT_EQ(resolved.item(0), PermissionState::Granted);
    EXPECT_EQ(resolved.item(1), PermissionState::Denied);
    for (int i = 2; i < GlobalPermissions::ItemCount; ++i) {
        EXPECT_EQ(resolved.item(i), PermissionState::Granted) << i;
    }
}

TEST(ServerPropertyTest, EqualityComparesNullTypeAndBytes)
{
    const ServerProperty a = ServerProperty::fromServerId(QByteArray::fromHex("0102"));
    EXPECT_EQ(a, ServerProperty::fromServerId(QByteArray::fromHex("0102")));
    EXPECT_NE(a, ServerProperty::fromServerId(QByteArray::fromHex("0103")));
    EXPECT_NE(a, ServerProperty::fromServerId(QByteArray::fromHex("010200")));
    EXPECT_NE(ServerProperty::fromBasicPublicRoomPermissions(RoomPermissions()),
        ServerProperty::fromBasicPrivateRoomPermissions(RoomPermissions()));
}

TEST(ServerPropertyTest, PrintFormNamesTypeAndNestedRecord)
{
    EXPECT_EQ(ServerProperty::fromWebClientOptions(WebClientOptions::defaultOptions()).toString(),
        QStringLiteral("ServerProperty[m_type=WebClientOptions, toWebClientOptions()=WebClientOptions["
                       "m_isWebApiEnabled=true, m_isWebClientEnabled=true]]"));
    EXPECT_EQ(ServerProperty::fromWebApiAccessTokens(someTokens()).toString(),
        QStringLiteral("ServerProperty[m_type=WebApiAccessTokens, "
                       "toWebApiAccessTokens()=WebApiAccessTokens[m_userIdToTokenMap.size()=1]]"));
    EXPECT_TRUE(ServerProperty::fromBasicGlobalPermissions(GlobalPermissions())
                    .toString()
                    .startsWith(QStringLiteral("ServerProperty[m_type=BasicGlobalPermissions, "
                                               "toBasicGlobalPermissions()=GlobalPermissions[")));
}
