/*
 * Checks property numbers and names them. Both switches list the enumerators one by one, so a new
 * type must be added to each of them.
 */
#include "ServerPropertyType.h"

#include <QDebug>

ServerPropertyType ServerPropertyType::fromInt(int value)
{
    // The full int is compared before it is narrowed; otherwise 257 would become 1 in a quint8 and
    // pass as BasicGlobalPermissions. The numbers 5 and 6 have no enumerator and are rejected like
    // any other unknown number.
    switch (value) {
    case Undefined:
    case BasicGlobalPermissions:
    case WebApiAccessTokens:
    case BasicPublicRoomPermissions:
    case BasicPrivateRoomPermissions:
    case ServerPushNotificationOptions:
    case DirectoryServerOptions:
    case SmtpServerOptions:
    case UserSelfRegistrationOptions:
    case ServerId:
    case SelfSignedSslCertificateOptions:
    case WebClientOptions:
        return ServerPropertyType(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        // The caller gets the same result for a rejected number as for a genuine 0; only the log
        // entry tells them apart.
        return ServerPropertyType(Undefined);
    }
}

QString ServerPropertyType::name() const
{
    switch (m_value) {
    case Undefined:
        return QStringLiteral("Undefined");
    case BasicGlobalPermissions:
        return QStringLiteral("BasicGlobalPermissions");
    case WebApiAccessTokens:
        return QStringLiteral("WebApiAccessTokens");
    case BasicPublicRoomPermissions:
        return QStringLiteral("BasicPublicRoomPermissions");
    case BasicPrivateRoomPermissions:
        return QStringLiteral("BasicPrivateRoomPermissions");
    case ServerPushNotificationOptions:
        return QStringLiteral("ServerPushNotificationOptions");
    case DirectoryServerOptions:
        return QStringLiteral("DirectoryServerOptions");
    case SmtpServerOptions:
        return QStringLiteral("SmtpServerOptions");
    case UserSelfRegistrationOptions:
        return QStringLiteral("UserSelfRegistrationOptions");
    case ServerId:
        return QStringLiteral("ServerId");
    case SelfSignedSslCertificateOptions:
        return QStringLiteral("SelfSignedSslCertificateOptions");
    case WebClientOptions:
        return QStringLiteral("WebClientOptions");
    }
    // Reached for values made by fromRawValue without a check: a raw 5 gives the text "5".
    const QString number = QString::number(m_value);
    qCritical() << "Unexpected m_value:" << number;
    return number;
}
