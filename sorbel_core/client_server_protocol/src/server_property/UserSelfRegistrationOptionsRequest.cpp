/*
 * Asks for the self-registration options with a message whose whole content is a request id. The
 * id is drawn by withNextRequestId() on the sending side and taken from the list by fromArgs() on
 * the receiving side, so both ends hold the same number.
 */
#include "server_property/UserSelfRegistrationOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

UserSelfRegistrationOptionsRequest::UserSelfRegistrationOptionsRequest()
    : Request(NetworkMessageType::UserSelfRegistrationOptionsRequest)
{ }

// Takes the id as given. Code that starts a new request should call withNextRequestId(), or it may
// reuse an id.
UserSelfRegistrationOptionsRequest::UserSelfRegistrationOptionsRequest(qint32 requestId)
    : Request(NetworkMessageType::UserSelfRegistrationOptionsRequest, requestId)
{ }

UserSelfRegistrationOptionsRequest UserSelfRegistrationOptionsRequest::withNextRequestId()
{
    return UserSelfRegistrationOptionsRequest(nextRequestId());
}

UserSelfRegistrationOptionsRequest UserSelfRegistrationOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // The caller gets no error code. A refused list shows in the log line above and in the
        // default request returned here.
        return UserSelfRegistrationOptionsRequest();
    }
    return UserSelfRegistrationOptionsRequest(requestId);
}

ArgList UserSelfRegistrationOptionsRequest::toArgs() const
{
    ArgList args;
    // The id is the sole argument, and fromArgs() reads exactly this one Int32.
    args.appendInt32(requestId());
    return args;
}

QString UserSelfRegistrationOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationOptionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
