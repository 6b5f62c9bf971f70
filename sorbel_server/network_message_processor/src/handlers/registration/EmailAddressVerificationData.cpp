/*
 * Implements the value type for a pending code: construction with values, exact comparison and a
 * log text.
 */
#include "handlers/registration/EmailAddressVerificationData.h"

namespace network_message_processor_impl {

// The only constructor that clears m_isNull, so an entry built from empty texts still counts as
// present.
EmailAddressVerificationData::EmailAddressVerificationData(const QString &userName,
    const QString &emailAddress, const QString &verificationCode, qint64 createdUtcMillis)
    : m_isNull(false)
    , m_userName(userName)
    , m_emailAddress(emailAddress)
    , m_verificationCode(verificationCode)
    , m_createdUtcMillis(createdUtcMillis)
{ }

// The null test matters because a default entry holds three empty texts and would otherwise match
// three empty arguments.
bool EmailAddressVerificationData::matches(
    const QString &userName, const QString &emailAddress, const QString &verificationCode) const
{
    return !m_isNull && m_userName == userName && m_emailAddress == emailAddress
        && m_verificationCode == verificationCode;
}

QString EmailAddressVerificationData::toString() const
{
    return QStringLiteral("EmailAddressVerificationData[m_isNull=%1, m_userName=%2, m_emailAddress=%3, "
                          "m_verificationCode.size()=%4, m_createdUtcMillis=%5]")
        .arg(m_isNull ? QStringLiteral("true") : QStringLiteral("false"), m_userName, m_emailAddress)
        .arg(m_verificationCode.size())
        .arg(m_createdUtcMillis);
}

} // namespace network_message_processor_impl
