/*
 * Packs a room id and an attachment id range into four flat arguments and rebuilds them on the
 * other side. The range has no packed form of its own here: toArgs writes its two ends as separate
 * elements and fromArgs joins them again. The request id is kept by the Request base and travels
 * first.
 */
#include "attachment/AttachmentIdToLastModifiedRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentIdToLastModifiedRequest::AttachmentIdToLastModifiedRequest()
    : Request(NetworkMessageType::AttachmentIdToLastModifiedRequest)
{ }

AttachmentIdToLastModifiedRequest::AttachmentIdToLastModifiedRequest(
    qint32 requestId, qint64 roomId, const EntityIdRange &attachmentIdRange)
    : Request(NetworkMessageType::AttachmentIdToLastModifiedRequest, requestId)
    , m_roomId(roomId)
    , m_attachmentIdRange(attachmentIdRange)
{ }

AttachmentIdToLastModifiedRequest AttachmentIdToLastModifiedRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 firstAttachmentId = 0;
    qint64 lastAttachmentId = 0;
    // The reads stop at the first element that fails. The request returned then holds none of the
    // values already read, so the received request id is lost with the rest.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &firstAttachmentId)
        || !args.getInt64(3, &lastAttachmentId)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentIdToLastModifiedRequest();
    }
    // The ends are not compared or swapped: a list ending in 9, 5 gives a range with first id 9
    // and last id 5.
    return AttachmentIdToLastModifiedRequest(
        requestId, roomId, EntityIdRange(firstAttachmentId, lastAttachmentId));
}

ArgList AttachmentIdToLastModifiedRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // Room id and both ends are Int64, so writing them in another order would still decode, but
    // into the wrong fields.
    args.appendInt64(m_attachmentIdRange.firstEntityId());
    args.appendInt64(m_attachmentIdRange.lastEntityId());
    return args;
}

QString AttachmentIdToLastModifiedRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentIdToLastModifiedRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_attachmentIdRange.toString()"), m_attachmentIdRange.toString());
    return builder.toString();
}

} // namespace client_server_protocol
