/*
 * Moves a search phrase and its request id to and from a list of two arguments. fromArgs()
 * requires both and otherwise returns a default-constructed request. The phrase is passed on as it
 * came, an empty one included; nothing is trimmed here and no minimum length applies.
 */
#include "user/search/SearchUserRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SearchUserRequest::SearchUserRequest()
    : Request(NetworkMessageType::SearchUserRequest)
{ }

SearchUserRequest::SearchUserRequest(qint32 requestId, const QString &searchPhrase)
    : Request(NetworkMessageType::SearchUserRequest, requestId)
    , m_searchPhrase(searchPhrase)
{ }

SearchUserRequest SearchUserRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QString searchPhrase;
    if (!args.getInt32(0, &requestId) || !args.getString(1, &searchPhrase)) {
        // The list is logged in full, phrase included, unlike in the requests that carry
        // passwords.
        qCritical() << "Wrong args:" << args.toString();
        return SearchUserRequest();
    }
    return SearchUserRequest(requestId, searchPhrase);
}

ArgList SearchUserRequest::toArgs() const
{
    ArgList args;
    // These two appends define the positions 0 and 1 that fromArgs() reads.
    args.appendInt32(requestId());
    args.appendString(m_searchPhrase);
    return args;
}

QString SearchUserRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SearchUserRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_searchPhrase"), m_searchPhrase);
    return builder.toString();
}

} // namespace client_server_protocol
