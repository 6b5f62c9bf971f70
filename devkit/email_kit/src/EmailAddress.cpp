/*
 * Builds an address and its log text, which shows both the mailbox and the display name in full.
 */
#include "EmailAddress.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

EmailAddress::EmailAddress() = default;

EmailAddress::EmailAddress(const QString &address, const QString &displayName)
    : m_isNull(false)
    , m_address(address)
    , m_displayName(displayName)
{ }

QString EmailAddress::toString() const
{
    // Q_FUNC_INFO holds this method's full signature, from which the class name heading the text
    // is cut.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_address"), m_address);
    builder.add(QStringLiteral("m_displayName"), m_displayName);
    return builder.toString();
}
