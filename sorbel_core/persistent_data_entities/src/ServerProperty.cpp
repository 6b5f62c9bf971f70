/*
 * Packs typed option objects into a type and a block of bytes, and unpacks them on demand. The
 * factories serialise an object, fromTypeAndData decodes and re-encodes the bytes of a loaded row,
 * and the accessors decode m_data only if the type matches. The bytes are the only copy of the
 * value, since nothing decoded is kept. A new type therefore needs a factory, a case in
 * fromTypeAndData, an accessor and a case in toString, and these must agree on the class that
 * reads and writes the bytes.
 */
#include "ServerProperty.h"

#include "GlobalPermissionsLayers.h"
#include "RoomPermissionsLayers.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>

ServerProperty::ServerProperty() = default;

// Private, so type and bytes are paired only inside this class, which has to keep them matching.
// m_isNull becomes false whatever the data is: a property with empty data is still not null.
ServerProperty::ServerProperty(const ServerPropertyType &type, const QByteArray &data)
    : m_isNull(false)
    , m_type(type)
    , m_data(data)
{ }

ServerProperty ServerProperty::fromBasicGlobalPermissions(const GlobalPermissions &permissions)
{
    return ServerProperty(ServerPropertyType::BasicGlobalPermissions, permissions.toByteArray());
}

ServerProperty ServerProperty::fromWebApiAccessTokens(const WebApiAccessTokens &tokens)
{
    return ServerProperty(ServerPropertyType::WebApiAccessTokens, tokens.toByteArray());
}

// The permissions of public and private rooms are serialised by the same class, so only the type
// tells them apart. Swapping the two types would not show up as a decoding error.
ServerProperty ServerProperty::fromBasicPublicRoomPermissions(const RoomPermissions &permissions)
{
    return ServerProperty(ServerPropertyType::BasicPublicRoomPermissions, permissions.toByteArray());
}

ServerProperty ServerProperty::fromBasicPrivateRoomPermissions(const RoomPermissions &permissions)
{
    return ServerProperty(ServerPropertyType::BasicPrivateRoomPermissions, permissions.toByteArray());
}

ServerProperty ServerProperty::fromServerPushNotificationOptions(const ServerPushNotificationOptions &options)
{
    return ServerProperty(ServerPropertyType::ServerPushNotificationOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromDirectoryServerOptions(const DirectoryServerOptions &options)
{
    return ServerProperty(ServerPropertyType::DirectoryServerOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromSmtpServerOptions(const SmtpServerOptions &options)
{
    return ServerProperty(ServerPropertyType::SmtpServerOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromUserSelfRegistrationOptions(const UserSelfRegistrationOptions &options)
{
    return ServerProperty(ServerPropertyType::UserSelfRegistrationOptions, options.toByteArray());
}

// The id is already a byte array, so it is stored without any wrapping and toServerId returns it
// unchanged.
ServerProperty ServerProperty::fromServerId(const QByteArray &serverId)
{
    return ServerProperty(ServerPropertyType::ServerId, serverId);
}

// Null options serialise to empty bytes, yet the result is a non-null property of type 12 with
// empty data. toSelfSignedSslCertificateOptions turns those bytes back into null options.
ServerProperty ServerProperty::fromSelfSignedSslCertificateOptions(
    const SelfSignedSslCertificateOptions &options)
{
    return ServerProperty(ServerPropertyType::SelfSignedSslCertificateOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromWebClientOptions(const WebClientOptions &options)
{
    return ServerProperty(ServerPropertyType::WebClientOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromTypeAndData(const ServerPropertyType &type, const QByteArray &data)
{
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a type that was added to the enum but not here.
    switch (type.value()) {
    case ServerPropertyType::Undefined:
        return ServerProperty();
    case ServerPropertyType::BasicGlobalPermissions: {
        GlobalPermissions permissions;
        GlobalPermissions::fromByteArray(data, &permissions);
        return ServerProperty(type, permissions.toByteArray());
    }
    case ServerPropertyType::WebApiAccessTokens: {
        WebApiAccessTokens tokens;
        WebApiAccessTokens::fromByteArray(data, &tokens);
        return ServerProperty(type, tokens.toByteArray());
    }
    case ServerPropertyType::BasicPublicRoomPermissions:
    case ServerPropertyType::BasicPrivateRoomPermissions: {
        RoomPermissions permissions;
        RoomPermissions::fromByteArray(data, &permissions);
        return ServerProperty(type, permissions.toByteArray());
    }
    case ServerPropertyType::ServerPushNotificationOptions:
        // Data in the earlier one-flag form leaves here in the six-element form: a single true
        // becomes true, true, false, false and two blocks of default custom settings.
        return ServerProperty(type, ServerPushNotificationOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::DirectoryServerOptions:
        return ServerProperty(type, DirectoryServerOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::SmtpServerOptions:
        return ServerProperty(type, SmtpServerOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::UserSelfRegistrationOptions:
        return ServerProperty(type, UserSelfRegistrationOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::ServerId:
        return ServerProperty(type, data);
    case ServerPropertyType::SelfSignedSslCertificateOptions:
        return ServerProperty(type, SelfSignedSslCertificateOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::WebClientOptions:
        return ServerProperty(type, WebClientOptions::fromByteArray(data).toByteArray());
    }
    // Reached for a number without an enumerator, such as 5 from ServerPropertyType::fromRawValue.
    // name() logs such a number itself before this message is written, so one row gives two
    // Critical entries.
    qCritical() << "Unhandled:" << type.name();
    return ServerProperty();
}

GlobalPermissions ServerProperty::resolvedGlobalPermissions(ServerPropertyType::Value type) const
{
    if (m_isNull) {
        return GlobalPermissions::allGranted();
    }
    GlobalPermissions stored;
    // For a property of another type nothing is decoded and stored stays as its default
    // constructor left it. Asking a property of type 3 for global permissions thus resolves the
    // all-granted layer together with a default-constructed one.
    if (m_type == type) {
        GlobalPermissions::fromByteArray(m_data, &stored);
    }
    GlobalPermissionsLayers layers;
    layers.append(GlobalPermissions::allGranted());
    layers.append(stored);
    return layers.resolve();
}

// Works like resolvedGlobalPermissions and serves both room accessors. The type argument keeps
// them apart: a property of type 3 asked for type 4 does not hand out its public-room permissions.
RoomPermissions ServerProperty::resolvedRoomPermissions(ServerPropertyType::Value type) const
{
    if (m_isNull) {
        return RoomPermissions::allGranted();
    }
    RoomPermissions stored;
    if (m_type == type) {
        RoomPermissions::fromByteArray(m_data, &stored);
    }
    RoomPermissionsLayers layers;
    layers.append(RoomPermissions::allGranted(), false);
    layers.append(stored, false);
    return layers.resolve();
}

GlobalPermissions ServerProperty::toBasicGlobalPermissions() const
{
    return resolvedGlobalPermissions(ServerPropertyType::BasicGlobalPermissions);
}

WebApiAccessTokens ServerProperty::toWebApiAccessTokens() const
{
    // A null property has type Undefined, so this test covers it too and m_isNull need not be
    // read; the later accessors that compare m_type rely on the same. C++20 derives the != from
    // the operator== of ServerPropertyType.
    if (m_type != ServerPropertyType::WebApiAccessTokens) {
        return WebApiAccessTokens();
    }
    return WebApiAccessTokens::fromByteArrayOrDefault(m_data);
}

RoomPermissions ServerProperty::toBasicPublicRoomPermissions() const
{
    return resolvedRoomPermissions(ServerPropertyType::BasicPublicRoomPermissions);
}

RoomPermissions ServerProperty::toBasicPrivateRoomPermissions() const
{
    return resolvedRoomPermissions(ServerPropertyType::BasicPrivateRoomPermissions);
}

ServerPushNotificationOptions ServerProperty::toServerPushNotificationOptions() const
{
    if (m_type != ServerPropertyType::ServerPushNotificationOptions) {
        return ServerPushNotificationOptions();
    }
    return ServerPushNotificationOptions::fromByteArray(m_data);
}

DirectoryServerOptions ServerProperty::toDirectoryServerOptions() const
{
    if (m_type != ServerPropertyType::DirectoryServerOptions) {
        return DirectoryServerOptions();
    }
    return DirectoryServerOptions::fromByteArray(m_data);
}

SmtpServerOptions ServerProperty::toSmtpServerOptions() const
{
    if (m_type != ServerPropertyType::SmtpServerOptions) {
        return SmtpServerOptions();
    }
    return SmtpServerOptions::fromByteArray(m_data);
}

UserSelfRegistrationOptions ServerProperty::toUserSelfRegistrationOptions() const
{
    if (m_type != ServerPropertyType::UserSelfRegistrationOptions) {
        return UserSelfRegistrationOptions();
    }
    return UserSelfRegistrationOptions::fromByteArray(m_data);
}

// An empty result can mean a null property, another type or a stored empty id; type() tells
// whether this is an id property at all.
QByteArray ServerProperty::toServerId() const
{
    if (m_type != ServerPropertyType::ServerId) {
        return QByteArray();
    }
    return m_data;
}

// For a loaded row, unreadable data is logged by fromTypeAndData, which then keeps empty bytes.
// Later calls here give null options without logging again.
SelfSignedSslCertificateOptions ServerProperty::toSelfSignedSslCertificateOptions() const
{
    if (m_type != ServerPropertyType::SelfSignedSslCertificateOptions) {
        return SelfSignedSslCertificateOptions();
    }
    return SelfSignedSslCertificateOptions::fromByteArray(m_data);
}

WebClientOptions ServerProperty::toWebClientOptions() const
{
    if (m_type != ServerPropertyType::WebClientOptions) {
        return WebClientOptions();
    }
    return WebClientOptions::fromByteArray(m_data);
}

QString ServerProperty::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("ServerProperty::toString")), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    // Without this return a null property, whose type is Undefined, would go on to the default
    // case.
    if (m_isNull) {
        return builder.toString();
    }
    builder.add(QStringLiteral("m_type"), m_type.name());
    switch (m_type.value()) {
    // For the permission types the text shows the resolved permissions, with the all-granted layer
    // taken into account, and not the stored ones by themselves.
    case ServerPropertyType::BasicGlobalPermissions:
        builder.add(
            QStringLiteral("toBasicGlobalPermissions().toString()"), toBasicGlobalPermissions().toString());
        break;
    case ServerPropertyType::WebApiAccessTokens:
        builder.add(QStringLiteral("toWebApiAccessTokens().toString()"), toWebApiAccessTokens().toString());
        break;
    case ServerPropertyType::BasicPublicRoomPermissions:
        builder.add(QStringLiteral("toBasicPublicRoomPermissions().toString()"),
            toBasicPublicRoomPermissions().toString());
        break;
    case ServerPropertyType::BasicPrivateRoomPermissions:
        builder.add(QStringLiteral("toBasicPrivateRoomPermissions().toString()"),
            toBasicPrivateRoomPermissions().toString());
        break;
    case ServerPropertyType::ServerPushNotificationOptions:
        builder.add(QStringLiteral("toServerPushNotificationOptions().toString()"),
            toServerPushNotificationOptions().toString());
        break;
    case ServerPropertyType::DirectoryServerOptions:
        builder.add(
            QStringLiteral("toDirectoryServerOptions().toString()"), toDirectoryServerOptions().toString());
        break;
    case ServerPropertyType::SmtpServerOptions:
        builder.add(QStringLiteral("toSmtpServerOptions().toString()"), toSmtpServerOptions().toString());
        break;
    case ServerPropertyType::UserSelfRegistrationOptions:
        builder.add(QStringLiteral("toUserSelfRegistrationOptions().toString()"),
            toUserSelfRegistrationOptions().toString());
        break;
    case ServerPropertyType::ServerId:
        // The id is raw bytes that need not be readable text, hence the hex form.
        builder.addHex(QStringLiteral("toServerId()"), toServerId());
        break;
    case ServerPropertyType::SelfSignedSslCertificateOptions:
        builder.add(QStringLiteral("toSelfSignedSslCertificateOptions().toString()"),
            toSelfSignedSslCertificateOptions().toString());
        break;
    case ServerPropertyType::WebClientOptions:
        builder.add(QStringLiteral("toWebClientOptions().toString()"), toWebClientOptions().toString());
        break;
    default:
        builder.add(QStringLiteral("m_type.name()"), m_type.name());
        builder.add(QStringLiteral("m_data.size()"), QString::number(m_data.size()));
        break;
    }
    return builder.toString();
}
