/*
 * Moves a list of found users to and from one byte array that follows the request id. Both
 * directions use the list form of UserSerializer, and nothing here sorts the users or removes
 * repeats, so their ranking is left as it was given.
 */
#include "user/search/SearchUserResponse.h"

#include "impl/SecretArgsText.h"
#include "impl/UserSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

constexpr int SearchFoundUsersPosition = 1;

} // namespace

SearchUserResponse::SearchUserResponse()
    : Response(NetworkMessageType::SearchUserResponse)
{ }

// The argument list has no place for an error, so the default one is set. fromArgs() ends here
// too, which means a response read successfully has the default error.
SearchUserResponse::SearchUserResponse(qint32 requestId, const QList<User> &foundUsers)
    : Response(NetworkMessageType::SearchUserResponse, requestId, ResponseError())
    , m_foundUsers(foundUsers)
{ }

SearchUserResponse SearchUserResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray userBytes;
    QList<User> foundUsers;
    // userBytes must be read before it is parsed; the chain stops at the first step that fails.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(SearchFoundUsersPosition, &userBytes)
        || !client_server_protocol_impl::UserSerializer::fromByteArray(userBytes, &foundUsers)) {
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SearchUserResponse();
    }
    return SearchUserResponse(requestId, foundUsers);
}

ArgList SearchUserResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(client_server_protocol_impl::UserSerializer::toByteArray(m_foundUsers));
    return args;
}

QString SearchUserResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SearchUserResponse::toString")),
        Response::toString());
    // Only the count is printed, so 3 users give 3 and no user data.
    builder.add(QStringLiteral("m_foundUsers.size()"), QString::number(m_foundUsers.size()));
    return builder.toString();
}

} // namespace client_server_protocol
