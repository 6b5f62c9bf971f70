/*
 * Converts the outcomes of a self-registration between numbers and names, with one switch as the
 * list of known numbers for both directions. The numbering is its own: 3 is InvalidPassword here
 * but UsernameIsAlreadyInUse in SendEmailAddressVerificationCodeError.
 */
#include "user_registration/UserSelfRegistrationError.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Takes an int so that a number can be tested before it is cast to the enumeration. For 5 it gives
// "CannotCreateUserInDatabase", for 7 or -1 null.
const char *userSelfRegistrationErrorNameOf(int value)
{
    switch (value) {
    case UserSelfRegistrationError::NoError:
        return "NoError";
    case UserSelfRegistrationError::UserSelfRegistrationDisabled:
        return "UserSelfRegistrationDisabled";
    case UserSelfRegistrationError::InvalidUserName:
        return "InvalidUserName";
    case UserSelfRegistrationError::InvalidPassword:
        return "InvalidPassword";
    case UserSelfRegistrationError::EmailAddressVerificationFailed:
        return "EmailAddressVerificationFailed";
    case UserSelfRegistrationError::CannotCreateUserInDatabase:
        return "CannotCreateUserInDatabase";
    case UserSelfRegistrationError::UnspecifiedError:
        return "UnspecifiedError";
    default:
        return nullptr;
    }
}

} // namespace

UserSelfRegistrationError UserSelfRegistrationError::fromInt(int value)
{
    if (userSelfRegistrationErrorNameOf(value) == nullptr) {
        qCritical() << "Unhandled case:" << value;
        return UnspecifiedError;
    }
    // The switch has accepted the number by now, so the cast yields a declared enumerator.
    return static_cast<Value>(value);
}

QString UserSelfRegistrationError::name() const
{
    const char *text = userSelfRegistrationErrorNameOf(m_value);
    if (text == nullptr) {
        qCritical() << "Unexpected m_value:" << int(m_value);
        return QString::number(m_value);
    }
    return QString::fromLatin1(text);
}

} // namespace client_server_protocol
