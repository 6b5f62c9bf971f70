/*
 * Converts a request for the thumbnails of several users to and from a request id followed by one
 * list of ids. Decoding goes through a sequential reader instead of indexes, so the order of the
 * read calls is what ties it to toArgs.
 */
#include "user_picture/UserThumbnailsRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

UserThumbnailsRequest::UserThumbnailsRequest()
    : Request(NetworkMessageType::UserThumbnailsRequest)
{ }

UserThumbnailsRequest::UserThumbnailsRequest(qint32 requestId, const FlatSet<qint64> &userIds)
    : Request(NetworkMessageType::UserThumbnailsRequest, requestId)
    , m_userIds(userIds)
{ }

UserThumbnailsRequest UserThumbnailsRequest::fromArgs(const ArgList &args)
{
    // The reader remembers a failure, so one check after both reads is enough; neither value may
    // be used before that check.
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const FlatSet<qint64> userIds = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return UserThumbnailsRequest();
    }
    return UserThumbnailsRequest(requestId, userIds);
}

ArgList UserThumbnailsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The list is written in the set's order: ids received as 7, 3, 7 go out as 3, 7.
    args.appendInt64List(m_userIds.values());
    return args;
}

QString UserThumbnailsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserThumbnailsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userIds.size()"), QString::number(m_userIds.size()));
    return builder.toString();
}

} // namespace client_server_protocol
