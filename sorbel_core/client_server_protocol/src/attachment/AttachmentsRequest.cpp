/*
 * Translates a request for a batch of attachments to and from the positional argument list.
 * fromArgs and toArgs must agree on the position and type of the elements, so a change in one
 * needs the same change in the other. A list that cannot be decoded is logged and yields a
 * default-constructed request, not an exception.
 */
#include "attachment/AttachmentsRequest.h"

#include "FlatSet.h"
#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

AttachmentsRequest::AttachmentsRequest()
    : Request(NetworkMessageType::AttachmentsRequest)
{ }

AttachmentsRequest::AttachmentsRequest(qint32 requestId, const QList<qint64> &attachmentIds)
    : Request(NetworkMessageType::AttachmentsRequest, requestId)
    , m_attachmentIds(attachmentIds)
{ }

AttachmentsRequest AttachmentsRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    FlatSet<qint64> attachmentIds;
    if (!args.getInt32(0, &requestId) || !EntityIdArgs::getPackedIdSet(args, 1, &attachmentIds)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentsRequest();
    }
    // The set has already merged repeats: ids packed as 7, 3, 7 become 3, 7, so re-encoding this
    // request writes 16 bytes of ids where 24 came in.
    return AttachmentsRequest(requestId, attachmentIds.values());
}

ArgList AttachmentsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(EntityIdArgs::toPackedBytes(m_attachmentIds));
    return args;
}

QString AttachmentsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // Only the count is printed, which keeps the text short however many ids are asked for.
    builder.add(QStringLiteral("m_attachmentIds.size()"), QString::number(m_attachmentIds.size()));
    return builder.toString();
}

} // namespace client_server_protocol
