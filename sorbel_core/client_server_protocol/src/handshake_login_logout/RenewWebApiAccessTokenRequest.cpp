/*
 * Turns a token renewal request into an argument list and back, and prints it for logs. toArgs and
 * fromArgs must agree on the order request id, target user id, expiry: the two Int64 values have
 * the same kind, so swapping them on one side would go unnoticed by the reader's type checks. The
 * class is registered with plain add, so its table entry has no createErrorResponse function.
 */
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

RenewWebApiAccessTokenRequest::RenewWebApiAccessTokenRequest()
    : Request(NetworkMessageType::RenewWebApiAccessTokenRequest)
{ }

RenewWebApiAccessTokenRequest::RenewWebApiAccessTokenRequest(
    qint32 requestId, qint64 targetUserId, qint64 expireUtcInMillis)
    : Request(NetworkMessageType::RenewWebApiAccessTokenRequest, requestId)
    , m_targetUserId(targetUserId)
    , m_expireUtcInMillis(expireUtcInMillis)
{ }

RenewWebApiAccessTokenRequest RenewWebApiAccessTokenRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 targetUserId = reader.readInt64();
    const qint64 expireUtcInMillis = reader.readInt64();
    // Checked once after the three reads, since the reader keeps its failed state; the values read
    // are used only when this passes. The null request returned on failure is what decodeAs
    // recognises as "no message".
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RenewWebApiAccessTokenRequest();
    }
    return RenewWebApiAccessTokenRequest(requestId, targetUserId, expireUtcInMillis);
}

ArgList RenewWebApiAccessTokenRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_targetUserId);
    args.appendInt64(m_expireUtcInMillis);
    return args;
}

QString RenewWebApiAccessTokenRequest::toString() const
{
    // The base text is passed as an empty string, so the null flag and the request id are added by
    // hand below.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RenewWebApiAccessTokenRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_targetUserId"), QString::number(m_targetUserId));
    builder.add(QStringLiteral("m_expireUtcInMillis"), QString::number(m_expireUtcInMillis));
    return builder.toString();
}

} // namespace client_server_protocol
