#include "push_token/PushTokens.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

PushTokens::PushTokens() = default;

PushTokens::PushTokens(const PushToken &apnsPushToken, const PushToken &fcmPushToken)
    : m_apnsPushToken(apnsPushToken)
    , m_fcmPushToken(fcmPushToken)
{ }

bool PushTokens::isNull() const
{
    return m_apnsPushToken.isNull() && m_fcmPushToken.isNull();
}

QString PushTokens::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("PushTokens::toString")), QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("m_apnsPushToken.toString()"), m_apnsPushToken.toString());
    builder.add(QStringLiteral("m_fcmPushToken.toString()"), m_fcmPushToken.toString());
    return builder.toString();
}
