/*
 * Turns the question about one user name into an argument list and back. The asking side builds
 * the object from an id and a name and calls toArgs(); the receiving side calls fromArgs() on the
 * list. The two methods must agree on the positions: id at 0, name at 1.
 */
#include "user_registration/IsUserNameAvailableRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

IsUserNameAvailableRequest::IsUserNameAvailableRequest()
    : Request(NetworkMessageType::IsUserNameAvailableRequest)
{ }

IsUserNameAvailableRequest::IsUserNameAvailableRequest(qint32 requestId, const QString &userName)
    : Request(NetworkMessageType::IsUserNameAvailableRequest, requestId)
    , m_userName(userName)
{ }

IsUserNameAvailableRequest IsUserNameAvailableRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString userName;
    if (!args.getInt32(0, &requestId) || !args.getString(1, &userName)) {
        qCritical() << "Wrong args:" << args.toString();
        // An id that was read correctly is dropped as well: the caller gets a default-constructed
        // request, not a partly filled one.
        return IsUserNameAvailableRequest();
    }
    return IsUserNameAvailableRequest(requestId, userName);
}

ArgList IsUserNameAvailableRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_userName);
    return args;
}

QString IsUserNameAvailableRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::IsUserNameAvailableRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_userName"), m_userName);
    return builder.toString();
}

} // namespace client_server_protocol
