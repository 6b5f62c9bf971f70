#pragma once

#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// Why a verification code could not be mailed, carried by
// SendEmailAddressVerificationCodeResponse as an Int8.
class SendEmailAddressVerificationCodeError
{
public:
    enum Value : qint8 {
        NoError = 0,
        UserSelfRegistrationDisabled = 1,
        EmailAddressVerificationDisabled = 2,
        UsernameIsAlreadyInUse = 3,
        EmailAddressIsAlreadyInUse = 4,
        InvalidSmtpServerOptions = 5,
        EmailSendingError = 6,
        TimedOut = 7,
        UnspecifiedError = 8,
    };

    constexpr SendEmailAddressVerificationCodeError() = default;
    constexpr SendEmailAddressVerificationCodeError(Value value) // NOLINT: implicit, like an enumerator
        : m_value(value)
    { }

    // The error of that number; any other number is logged and gives UnspecifiedError.
    static SendEmailAddressVerificationCodeError fromInt(int value);
    // The enumerator's name; a stored number outside the enumeration is logged and printed
    // in decimal.
    QString name() const;

    constexpr qint8 value() const { return m_value; }
    constexpr bool operator==(const SendEmailAddressVerificationCodeError &other) const = default;

private:
    qint8 m_value = NoError;
};

} // namespace client_server_protocol
