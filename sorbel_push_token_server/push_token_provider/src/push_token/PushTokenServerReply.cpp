#include "push_token/PushTokenServerReply.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "push_token/PushTokenJsonUtil.h"

PushTokenServerReply::PushTokenServerReply() = default;

PushTokenServerReply::PushTokenServerReply(const QByteArray &body)
{
    // A body that cannot be read has been logged by the reader and leaves the default reply.
    PushTokenJsonUtil::fromJson(body, this);
}

void PushTokenServerReply::setServerError(PushTokenServerError serverError, const QString &details)
{
    m_serverError = serverError;
    m_serverErrorDetails = details;
}

QString PushTokenServerReply::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("PushTokenServerReply::toString")),
        QString());
    builder.add(QStringLiteral("m_pushTokens.toString()"), m_pushTokens.toString());
    builder.add(QStringLiteral("m_serverError"), QString::number(m_serverError.intValue()));
    builder.add(QStringLiteral("m_serverErrorDetails"), m_serverErrorDetails);
    return builder.toString();
}
