#pragma once

#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// The outcome of a self-registration, carried by UserSelfRegistrationResponse as an Int8.
class UserSelfRegistrationError
{
public:
    enum Value : qint8 {
        NoError = 0,
        UserSelfRegistrationDisabled = 1,
        InvalidUserName = 2,
        InvalidPassword = 3,
        EmailAddressVerificationFailed = 4,
        CannotCreateUserInDatabase = 5,
        UnspecifiedError = 6,
    };

    constexpr UserSelfRegistrationError() = default;
    constexpr UserSelfRegistrationError(Value value) // NOLINT: implicit, like an enumerator
        : m_value(value)
    { }

    // The error of that number; any other number is logged and gives UnspecifiedError.
    static UserSelfRegistrationError fromInt(int value);
    // The enumerator's name; a stored number outside the enumeration is logged and printed
    // in decimal.
    QString name() const;

    constexpr qint8 value() const { return m_value; }
    constexpr bool operator==(const UserSelfRegistrationError &other) const = default;

private:
    qint8 m_value = NoError;
};

} // namespace client_server_protocol
