/*
 * Returns last-modification times together with the room and range they were asked for, so the
 * receiver can tell what the map covers. The scalars travel as plain arguments, and the map is
 * packed by NetworkMessageUtil into one byte array at index 4. Decoding undoes this in two steps,
 * first the argument list and then the bytes inside it, and a failure in either gives the
 * default-constructed response.
 */
#include "attachment/AttachmentIdToLastModifiedResponse.h"

#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentIdToLastModifiedResponse::AttachmentIdToLastModifiedResponse()
    : Response(NetworkMessageType::AttachmentIdToLastModifiedResponse)
{ }

// Passes an empty ResponseError to the base; toArgs has no element for an error, so fromArgs ends
// up here for each list it accepts.
AttachmentIdToLastModifiedResponse::AttachmentIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
    const EntityIdRange &requestedAttachmentIdRange,
    const EntityIdToLastModifiedMap &attachmentIdToLastModifiedMap)
    : Response(NetworkMessageType::AttachmentIdToLastModifiedResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_requestedAttachmentIdRange(requestedAttachmentIdRange)
    , m_attachmentIdToLastModifiedMap(attachmentIdToLastModifiedMap)
{ }

AttachmentIdToLastModifiedResponse AttachmentIdToLastModifiedResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 firstAttachmentId = 0;
    qint64 lastAttachmentId = 0;
    QByteArray mapBytes;
    // A plain map is the target because its type selects the id-to-id overload of
    // NetworkMessageUtil::fromByteArray; the result is wrapped in EntityIdToLastModifiedMap at the
    // end.
    QMap<qint64, qint64> attachmentIdToLastModifiedMap;
    // The map must be tested last: mapBytes is filled by the read of element 4, and short-circuit
    // evaluation keeps the decoder from running when an earlier read failed.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &firstAttachmentId)
        || !args.getInt64(3, &lastAttachmentId) || !args.getByteArray(4, &mapBytes)
        || !client_server_protocol_impl::NetworkMessageUtil::fromByteArray(
            mapBytes, &attachmentIdToLastModifiedMap)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentIdToLastModifiedResponse();
    }
    return AttachmentIdToLastModifiedResponse(requestId, roomId,
        EntityIdRange(firstAttachmentId, lastAttachmentId),
        EntityIdToLastModifiedMap(attachmentIdToLastModifiedMap));
}

ArgList AttachmentIdToLastModifiedResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_requestedAttachmentIdRange.firstEntityId());
    args.appendInt64(m_requestedAttachmentIdRange.lastEntityId());
    args.appendByteArray(
        client_server_protocol_impl::NetworkMessageUtil::toByteArray(m_attachmentIdToLastModifiedMap));
    return args;
}

// The common part of the text comes from Response::toString(), whereas the matching request adds
// its null flag and request id itself.
QString AttachmentIdToLastModifiedResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentIdToLastModifiedResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(
        QStringLiteral("m_requestedAttachmentIdRange.toString()"), m_requestedAttachmentIdRange.toString());
    builder.add(QStringLiteral("m_attachmentIdToLastModifiedMap.toString()"),
        m_attachmentIdToLastModifiedMap.toString());
    return builder.toString();
}

} // namespace client_server_protocol
