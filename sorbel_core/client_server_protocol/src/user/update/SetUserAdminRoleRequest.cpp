/*
 * Moves a user id and an administrator flag to and from three arguments, with the request id at 0,
 * the user id at 1 and the flag at 2. The flag travels as a plain value and not as a toggle, so
 * repeating a request repeats the same wanted state.
 */
#include "user/update/SetUserAdminRoleRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetUserAdminRoleRequest::SetUserAdminRoleRequest()
    : Request(NetworkMessageType::SetUserAdminRoleRequest)
{ }

SetUserAdminRoleRequest::SetUserAdminRoleRequest(qint32 requestId, qint64 userId, bool isAdmin)
    : Request(NetworkMessageType::SetUserAdminRoleRequest, requestId)
    , m_userId(userId)
    , m_isAdmin(isAdmin)
{ }

SetUserAdminRoleRequest SetUserAdminRoleRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 userId = 0;
    bool isAdmin = false;
    // A missing flag rejects the whole request; it is not read as false, although isAdmin starts
    // that way.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &userId) || !args.getBool(2, &isAdmin)) {
        // A well-formed list holds just two ids and a flag, so it is logged in full.
        qCritical() << "Wrong args:" << args.toString();
        return SetUserAdminRoleRequest();
    }
    return SetUserAdminRoleRequest(requestId, userId, isAdmin);
}

ArgList SetUserAdminRoleRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    args.appendBool(m_isAdmin);
    return args;
}

QString SetUserAdminRoleRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetUserAdminRoleRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.addBool(QStringLiteral("m_isAdmin"), m_isAdmin);
    return builder.toString();
}

} // namespace client_server_protocol
