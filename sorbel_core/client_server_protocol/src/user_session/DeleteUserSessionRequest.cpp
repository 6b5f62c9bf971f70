/*
 * Carries the hash that names the user session to delete to and from an argument list. The sender
 * uses the two-argument constructor and toArgs(), the receiver fromArgs(), which reads through an
 * ArgReader and checks for errors once at the end.
 */
#include "user_session/DeleteUserSessionRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

DeleteUserSessionRequest::DeleteUserSessionRequest()
    : Request(NetworkMessageType::DeleteUserSessionRequest)
{ }

DeleteUserSessionRequest::DeleteUserSessionRequest(qint32 requestId, const QByteArray &userSessionIdHash)
    : Request(NetworkMessageType::DeleteUserSessionRequest, requestId)
    , m_userSessionIdHash(userSessionIdHash)
{ }

DeleteUserSessionRequest DeleteUserSessionRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The reads name no position, so their order decides which element each one takes. It must
    // follow the append order in toArgs().
    const qint32 requestId = reader.readInt32();
    const QByteArray userSessionIdHash = reader.readByteArray();
    // This check has to come before the two values are used, as a failed read is reported only
    // through the reader.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DeleteUserSessionRequest();
    }
    return DeleteUserSessionRequest(requestId, userSessionIdHash);
}

ArgList DeleteUserSessionRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_userSessionIdHash);
    return args;
}

QString DeleteUserSessionRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::DeleteUserSessionRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // The hash is bytes a peer chose: shown in hexadecimal, never as raw text in a log line.
    builder.addHex(QStringLiteral("userSessionIdHash"), m_userSessionIdHash);
    return builder.toString();
}

} // namespace client_server_protocol
