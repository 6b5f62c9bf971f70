/*
 * Handles a request whose whole content is its id, which the base class Request stores. The id
 * still travels as an argument, so a list without it is refused: fromArgs gives the null request,
 * and createFromByteArray then returns a null pointer.
 */
#include "server_control_protocol/ServerInitialInfoRequest.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

ServerInitialInfoRequest::ServerInitialInfoRequest()
    : Request(NetworkMessageType::ServerInitialInfoRequest)
{ }

ServerInitialInfoRequest::ServerInitialInfoRequest(qint32 requestId)
    : Request(NetworkMessageType::ServerInitialInfoRequest, requestId)
{ }

ServerInitialInfoRequest ServerInitialInfoRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    if (!args.getInt32(0, &requestId)) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerInitialInfoRequest();
    }
    // Built with the id, so the null flag is clear even when the id is 0.
    return ServerInitialInfoRequest(requestId);
}

ArgList ServerInitialInfoRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString ServerInitialInfoRequest::toString() const
{
    ToStringBuilder builder(type().name(), QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_requestId"), QString::number(requestId()));
    return builder.toString();
}

} // namespace sorbel_server_control_protocol
