/*
 * Maps login status numbers to names and checks numbers that come from outside. A single switch
 * serves both uses: a number is known exactly when it has a name. A new enumerator therefore needs
 * a case there, or fromInt turns it into UnknownError.
 */
#include "handshake_login_logout/LoginResponseStatus.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

const char *loginResponseStatusNameOf(int value)
{
    switch (value) {
    case LoginResponseStatus::Success:
        return "Success";
    case LoginResponseStatus::NoSuchUserError:
        return "NoSuchUserError";
    case LoginResponseStatus::InvalidPasswordError:
        return "InvalidPasswordError";
    case LoginResponseStatus::UnknownError:
        return "UnknownError";
    case LoginResponseStatus::AccountIsNotActiveError:
        return "AccountIsNotActiveError";
    case LoginResponseStatus::DirectoryServerInvalidCredentialsError:
        return "DirectoryServerInvalidCredentialsError";
    case LoginResponseStatus::DirectoryServerUnavailableError:
        return "DirectoryServerUnavailableError";
    case LoginResponseStatus::DirectoryServerMisconfigurationError:
        return "DirectoryServerMisconfigurationError";
    case LoginResponseStatus::DirectoryServerDuplicateUsersError:
        return "DirectoryServerDuplicateUsersError";
    case LoginResponseStatus::DirectoryServerUserSearchError:
        return "DirectoryServerUserSearchError";
    case LoginResponseStatus::DirectoryServerUnsupportedUserNameError:
        return "DirectoryServerUnsupportedUserNameError";
    default:
        // Null means "not in the enumeration", for example 7, which the enumeration skips, or 12.
        return nullptr;
    }
}

} // namespace

LoginResponseStatus LoginResponseStatus::fromInt(int value)
{
    // The check must come before the cast, while the value is still an int: 256 cut down to a
    // qint8 would be 0 and pass for Success.
    if (loginResponseStatusNameOf(value) == nullptr) {
        qCritical() << "Unexpected value:" << value;
        return UnknownError;
    }
    return static_cast<Value>(value);
}

QString LoginResponseStatus::name() const
{
    const char *text = loginResponseStatusNameOf(m_value);
    // The constructor takes a Value without checking it, so an unknown number can still get this
    // far.
    if (text == nullptr) {
        qCritical() << "Unexpected m_value:" << m_value;
        return QString::number(m_value);
    }
    return QString::fromLatin1(text);
}

} // namespace client_server_protocol
