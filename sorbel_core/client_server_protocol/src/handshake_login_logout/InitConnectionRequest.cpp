/*
 * Converts the request that names an existing user session to an argument list and back, and
 * prints it for logs. Both elements are required, and a list that cannot be read gives the default
 * request. The session id is kept out of both the error log and toString, so new log output here
 * must do the same.
 */
#include "handshake_login_logout/InitConnectionRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

InitConnectionRequest::InitConnectionRequest()
    : Request(NetworkMessageType::InitConnectionRequest)
{ }

InitConnectionRequest::InitConnectionRequest(qint32 requestId, const QByteArray &userSessionId)
    : Request(NetworkMessageType::InitConnectionRequest, requestId)
    , m_userSessionId(userSessionId)
{ }

InitConnectionRequest InitConnectionRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray userSessionId = reader.readByteArray();
    // An empty session id is not refused here: only a failed read is an error.
    if (reader.hasError()) {
        // The list may hold a session id even though reading failed, so it is printed through
        // SecretArgsText and not with args.toString().
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return InitConnectionRequest();
    }
    return InitConnectionRequest(requestId, userSessionId);
}

ArgList InitConnectionRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_userSessionId);
    return args;
}

QString InitConnectionRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::InitConnectionRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userSessionId.size()"), QString::number(m_userSessionId.size()));
    return builder.toString();
}

} // namespace client_server_protocol
