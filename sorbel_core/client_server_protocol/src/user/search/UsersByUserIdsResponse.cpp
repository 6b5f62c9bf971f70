/*
 * Moves the users found for a set of ids to and from one byte array that follows the request id.
 * fromArgs() turns the parsed list into a UserSet, and toArgs() gives the set's users back to the
 * same serializer. An error lives only in the object: toArgs() leaves it out, so a refusal that is
 * written and read again shows no users and the default error.
 */
#include "user/search/UsersByUserIdsResponse.h"

#include "impl/SecretArgsText.h"
#include "impl/UserSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// Zero-based; the request id stands before it at 0.
constexpr int UsersByUserIdsUsersPosition = 1;

} // namespace

UsersByUserIdsResponse::UsersByUserIdsResponse()
    : Response(NetworkMessageType::UsersByUserIdsResponse)
{ }

UsersByUserIdsResponse::UsersByUserIdsResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::UsersByUserIdsResponse, requestId, error)
{ }

UsersByUserIdsResponse::UsersByUserIdsResponse(qint32 requestId, const UserSet &users)
    : Response(NetworkMessageType::UsersByUserIdsResponse, requestId, ResponseError())
    , m_users(users)
{ }

UsersByUserIdsResponse UsersByUserIdsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray userBytes;
    QList<User> users;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(UsersByUserIdsUsersPosition, &userBytes)
        || !client_server_protocol_impl::UserSerializer::fromByteArray(userBytes, &users)) {
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return UsersByUserIdsResponse();
    }
    // The set brings the users into id order whatever order they arrived in: ids 9, 4 are kept as
    // 4, 9.
    return UsersByUserIdsResponse(requestId, UserSet(users));
}

ArgList UsersByUserIdsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(client_server_protocol_impl::UserSerializer::toByteArray(m_users.users()));
    return args;
}

QString UsersByUserIdsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UsersByUserIdsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_users.toString()"), m_users.toString());
    return builder.toString();
}

} // namespace client_server_protocol
