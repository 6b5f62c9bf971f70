#pragma once

#include <QString>
#include <QtGlobal>

namespace network_message_processor_impl {

// One pending e-mail verification code: the user name and the address it was sent to (both as
// the client gave them), the code (16 upper-case hexadecimal digits) and when it was issued
// (UTC milliseconds). The default value is the null one, standing for no entry.
//
// The code is a secret: toString shows only its length.
class EmailAddressVerificationData
{
public:
    EmailAddressVerificationData() = default;
    EmailAddressVerificationData(const QString &userName, const QString &emailAddress,
        const QString &verificationCode, qint64 createdUtcMillis);

    bool isNull() const { return m_isNull; }
    const QString &userName() const { return m_userName; }
    const QString &emailAddress() const { return m_emailAddress; }
    const QString &verificationCode() const { return m_verificationCode; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }

    // True when the entry is not null and its three texts equal the given ones exactly.
    bool matches(const QString &userName, const QString &emailAddress, const QString &verificationCode) const;

    QString toString() const;

private:
    bool m_isNull = true;
    QString m_userName;
    QString m_emailAddress;
    QString m_verificationCode;
    qint64 m_createdUtcMillis = 0;
};

} // namespace network_message_processor_impl
