/*
 * Builds null and filled tokens and prints them with the size in place of the secret text.
 */
#include "push_token/PushToken.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

PushToken::PushToken() = default;

// The result is not null even if the text is empty, so it still differs from PushToken().
PushToken::PushToken(const QByteArray &accessToken, const QDateTime &expiresAt)
    : m_isNull(false)
    , m_accessToken(accessToken)
    , m_expiresAt(expiresAt)
{ }

QString PushToken::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("PushToken::toString")), QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_accessToken.size()"), QString::number(m_accessToken.size()));
    builder.add(QStringLiteral("m_expiresAt"), m_expiresAt.toString());
    return builder.toString();
}
