#pragma once

#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// The outcome of a login, carried by LoginResponse as an Int8.
class LoginResponseStatus
{
public:
    enum Value : qint8 {
        Success = 0,
        NoSuchUserError = 1,
        InvalidPasswordError = 2,
        UnknownError = 3,
        AccountIsNotActiveError = 4,
        DirectoryServerInvalidCredentialsError = 5,
        DirectoryServerUnavailableError = 6,
        DirectoryServerMisconfigurationError = 8,
        DirectoryServerDuplicateUsersError = 9,
        DirectoryServerUserSearchError = 10,
        DirectoryServerUnsupportedUserNameError = 11,
    };

    constexpr LoginResponseStatus() = default;
    constexpr LoginResponseStatus(Value value) // NOLINT: implicit, like an enumerator
        : m_value(value)
    { }

    // The status of that number; any other number is logged and gives UnknownError.
    static LoginResponseStatus fromInt(int value);
    // The enumerator's name; a stored number outside the enumeration is logged and printed
    // in decimal.
    QString name() const;

    constexpr qint8 value() const { return m_value; }
    constexpr bool operator==(const LoginResponseStatus &other) const = default;

private:
    qint8 m_value = UnknownError;
};

} // namespace client_server_protocol
