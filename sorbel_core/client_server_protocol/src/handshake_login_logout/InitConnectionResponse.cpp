/*
 * Converts the answer to an InitConnectionRequest to an argument list and back, and prints it for
 * logs. Only the request id and the status travel. An error given to the constructor stays in the
 * local object, and the receiver sees status 3 (UnknownError) with an empty error.
 */
#include "handshake_login_logout/InitConnectionResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

InitConnectionResponse::InitConnectionResponse()
    : Response(NetworkMessageType::InitConnectionResponse)
{ }

InitConnectionResponse::InitConnectionResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::InitConnectionResponse, requestId, error)
{ }

InitConnectionResponse::InitConnectionResponse(qint32 requestId, Status status)
    : Response(NetworkMessageType::InitConnectionResponse, requestId, ResponseError())
    , m_status(status)
{ }

InitConnectionResponse::Status InitConnectionResponse::castToStatus(int statusValue)
{
    // The cast to Status would accept any qint8 number, so the cases decide which ones are known.
    // For example, 2 is logged and becomes UnknownError, which toArgs then writes as 3. A new
    // status needs a case here as well as its enumerator.
    switch (statusValue) {
    case int(Status::Success):
    case int(Status::NoSuchUserSessionError):
    case int(Status::UnknownError):
        return static_cast<Status>(statusValue);
    default:
        qCritical() << "Unexpected statusValue:" << statusValue;
        return Status::UnknownError;
    }
}

InitConnectionResponse InitConnectionResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint8 statusValue = reader.readInt8();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return InitConnectionResponse();
    }
    return InitConnectionResponse(requestId, castToStatus(statusValue));
}

ArgList InitConnectionResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt8(static_cast<qint8>(m_status));
    return args;
}

QString InitConnectionResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::InitConnectionResponse::toString")),
        Response::toString());
    // Status is a scoped enum and does not convert to a number by itself, hence the cast.
    builder.add(QStringLiteral("m_status"), QString::number(int(m_status)));
    return builder.toString();
}

} // namespace client_server_protocol
