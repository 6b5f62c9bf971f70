/*
 * Converts a session's client details to and from an ArgMap, in which each field has its own
 * numeric key. Because fields are found by key, a map that lacks some of them can still be read,
 * each missing one taking a default. The push options are nested as a byte array in their own
 * format, so UserPushNotificationOptions alone decides how those bytes are read and written.
 */
#include "UserSessionSnapshotProperties.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// These numbers are part of the stored form. Renumbering one, or reusing it for another field,
// would make sessions already saved read back wrongly.
enum UserSessionSnapshotPropertiesKey : qint16 {
    ClientTypeKey = 1,
    ClientDeviceTokenKey = 2,
    VoIpDeviceTokenKey = 3,
    PushNotificationEncryptionKeyKey = 4,
    IsClientSignedByProductionCertificateKey = 5,
    UserPushNotificationOptionsKey = 6,
};

} // namespace

UserSessionSnapshotProperties::UserSessionSnapshotProperties() = default;

UserSessionSnapshotProperties::UserSessionSnapshotProperties(const ClientType &clientType,
    const QString &clientDeviceToken, const QString &voIpDeviceToken,
    const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate,
    const UserPushNotificationOptions &userPushNotificationOptions)
    : m_clientType(clientType)
    , m_clientDeviceToken(clientDeviceToken)
    , m_voIpDeviceToken(voIpDeviceToken)
    , m_pushNotificationEncryptionKey(pushNotificationEncryptionKey)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
    , m_userPushNotificationOptions(userPushNotificationOptions)
{ }

UserSessionSnapshotProperties UserSessionSnapshotProperties::fromByteArray(const QByteArray &data)
{
    ArgMap map;
    // Failure is not logged here; the caller gets the default properties and cannot tell them from
    // stored ones with the same values.
    if (!ArgMap::fromByteArray(data, &map)) {
        return UserSessionSnapshotProperties();
    }
    // A missing client type is passed on as -1 and goes through ClientType::fromInt like a stored
    // number. Missing push options become an empty array, for which
    // UserPushNotificationOptions::fromByteArray returns its defaults without logging.
    return UserSessionSnapshotProperties(ClientType::fromInt(map.valueInt8(ClientTypeKey, -1)),
        map.valueString(ClientDeviceTokenKey, QString()), map.valueString(VoIpDeviceTokenKey, QString()),
        map.valueByteArray(PushNotificationEncryptionKeyKey, QByteArray()),
        map.valueBool(IsClientSignedByProductionCertificateKey, false),
        UserPushNotificationOptions::fromByteArray(
            map.valueByteArray(UserPushNotificationOptionsKey, QByteArray())));
}

QByteArray UserSessionSnapshotProperties::toByteArray() const
{
    ArgMap map;
    // The type is stored in one signed byte, so client type numbers have to stay within -128 to
    // 127 to survive the round trip.
    map.setInt8(ClientTypeKey, static_cast<qint8>(m_clientType.intValue()));
    map.setString(ClientDeviceTokenKey, m_clientDeviceToken);
    map.setString(VoIpDeviceTokenKey, m_voIpDeviceToken);
    map.setByteArray(PushNotificationEncryptionKeyKey, m_pushNotificationEncryptionKey);
    map.setBool(IsClientSignedByProductionCertificateKey, m_isClientSignedByProductionCertificate);
    map.setByteArray(UserPushNotificationOptionsKey, m_userPushNotificationOptions.toByteArray());
    return map.toByteArray();
}

QString UserSessionSnapshotProperties::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("UserSessionSnapshotProperties::toString")),
        QString());
    builder.add(QStringLiteral("m_clientType.name()"), m_clientType.name());
    // A length is enough to see in the log whether a token is set, without writing the token
    // itself.
    builder.add(QStringLiteral("m_clientDeviceToken.size()"), QString::number(m_clientDeviceToken.size()));
    builder.add(QStringLiteral("m_voIpDeviceToken.size()"), QString::number(m_voIpDeviceToken.size()));
    builder.add(QStringLiteral("m_pushNotificationEncryptionKey.size()"),
        QString::number(m_pushNotificationEncryptionKey.size()));
    builder.addBool(
        QStringLiteral("m_isClientSignedByProductionCertificate"), m_isClientSignedByProductionCertificate);
    builder.add(
        QStringLiteral("m_userPushNotificationOptions.toString()"), m_userPushNotificationOptions.toString());
    return builder.toString();
}
