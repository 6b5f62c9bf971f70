/*
 * Turns the answer to a rename into three arguments and back. toArgs fixes the order, and fromArgs
 * walks it with an ArgReader that moves on by one element per read.
 */
#include "user/update/SetUserNameResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetUserNameResponse::SetUserNameResponse()
    : Response(NetworkMessageType::SetUserNameResponse)
{ }

SetUserNameResponse::SetUserNameResponse(qint32 requestId, const ResponseError &error, qint64 userId)
    : Response(NetworkMessageType::SetUserNameResponse, requestId, error)
    , m_userId(userId)
{ }

SetUserNameResponse SetUserNameResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 userId = reader.readInt64();
    // One check covers all three reads, so it has to come before any of their values is used,
    // including the error bytes.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserNameResponse();
    }
    return SetUserNameResponse(requestId, ResponseError::fromByteArray(errorBytes), userId);
}

ArgList SetUserNameResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The whole error is packed into a single element, so the user id stays third whatever the
    // error holds.
    args.appendByteArray(error().toByteArray());
    args.appendInt64(m_userId);
    return args;
}

QString SetUserNameResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetUserNameResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    return builder.toString();
}

} // namespace client_server_protocol
