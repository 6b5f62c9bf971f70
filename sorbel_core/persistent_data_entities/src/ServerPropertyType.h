#pragma once

#include <QString>
#include <QtGlobal>

// The kind of one server property; the number is the key of its row in the database.
class ServerPropertyType
{
public:
    enum Value : quint8 {
        Undefined = 0,
        BasicGlobalPermissions = 1,
        WebApiAccessTokens = 2,
        BasicPublicRoomPermissions = 3,
        BasicPrivateRoomPermissions = 4,
        ServerPushNotificationOptions = 7,
        DirectoryServerOptions = 8,
        SmtpServerOptions = 9,
        UserSelfRegistrationOptions = 10,
        ServerId = 11,
        SelfSignedSslCertificateOptions = 12,
        WebClientOptions = 13,
    };

    constexpr ServerPropertyType() = default;
    constexpr ServerPropertyType(Value value)
        : m_value(value)
    { }

    // A number of the table maps to itself; any other number is logged and gives Undefined.
    static ServerPropertyType fromInt(int value);

    // The value's name; a number without a name is logged and returned in decimal.
    QString name() const;

    constexpr quint8 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(ServerPropertyType a, ServerPropertyType b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator==(ServerPropertyType a, Value b) { return a.m_value == b; }

    // The stored number taken as it is, without the check of fromInt; a number outside the table
    // stays such a number (the server-property loader reports it as unhandled).
    static constexpr ServerPropertyType fromRawValue(quint8 value)
    {
        ServerPropertyType type;
        type.m_value = value;
        return type;
    }

private:
    quint8 m_value = Undefined;
};
