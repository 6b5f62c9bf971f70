/*
 * Converts the reasons for a failed code mailing between numbers and names. One switch holds the
 * known numbers, and both public methods rest on it: fromInt() uses it to test a received number,
 * name() to print a stored one.
 */
#include "user_registration/SendEmailAddressVerificationCodeError.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// A null result means that the number is unknown. An enumerator added to the header needs a case
// here too, or fromInt() will turn it into UnspecifiedError. So 7 gives "TimedOut", while 9 gives
// null.
const char *sendEmailAddressVerificationCodeErrorNameOf(int value)
{
    switch (value) {
    case SendEmailAddressVerificationCodeError::NoError:
        return "NoError";
    case SendEmailAddressVerificationCodeError::UserSelfRegistrationDisabled:
        return "UserSelfRegistrationDisabled";
    case SendEmailAddressVerificationCodeError::EmailAddressVerificationDisabled:
        return "EmailAddressVerificationDisabled";
    case SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse:
        return "UsernameIsAlreadyInUse";
    case SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse:
        return "EmailAddressIsAlreadyInUse";
    case SendEmailAddressVerificationCodeError::InvalidSmtpServerOptions:
        return "InvalidSmtpServerOptions";
    case SendEmailAddressVerificationCodeError::EmailSendingError:
        return "EmailSendingError";
    case SendEmailAddressVerificationCodeError::TimedOut:
        return "TimedOut";
    case SendEmailAddressVerificationCodeError::UnspecifiedError:
        return "UnspecifiedError";
    default:
        return nullptr;
    }
}

} // namespace

SendEmailAddressVerificationCodeError SendEmailAddressVerificationCodeError::fromInt(int value)
{
    if (sendEmailAddressVerificationCodeErrorNameOf(value) == nullptr) {
        qCritical() << "Unhandled case:" << value;
        return UnspecifiedError;
    }
    return static_cast<Value>(value);
}

QString SendEmailAddressVerificationCodeError::name() const
{
    // Values from fromInt() have a name; the fallback below serves a Value cast from some other
    // number.
    const char *text = sendEmailAddressVerificationCodeErrorNameOf(m_value);
    if (text == nullptr) {
        qCritical() << "Unexpected m_value:" << int(m_value);
        return QString::number(m_value);
    }
    return QString::fromLatin1(text);
}

} // namespace client_server_protocol
