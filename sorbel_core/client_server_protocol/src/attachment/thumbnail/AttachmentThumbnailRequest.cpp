/*
 * Asks for the thumbnail of one attachment, with nothing but its id and the request id. No size or
 * format can be chosen through the arguments. fromArgs and toArgs mirror each other by position.
 */
#include "attachment/thumbnail/AttachmentThumbnailRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentThumbnailRequest::AttachmentThumbnailRequest()
    : Request(NetworkMessageType::AttachmentThumbnailRequest)
{ }

AttachmentThumbnailRequest::AttachmentThumbnailRequest(qint32 requestId, qint64 attachmentId)
    : Request(NetworkMessageType::AttachmentThumbnailRequest, requestId)
    , m_attachmentId(attachmentId)
{ }

AttachmentThumbnailRequest AttachmentThumbnailRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    // DeleteAttachmentRequest has the same layout of Int32 and Int64, so its list would decode
    // here as well. The caller must pick the class by message type before decoding.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentThumbnailRequest();
    }
    return AttachmentThumbnailRequest(requestId, attachmentId);
}

ArgList AttachmentThumbnailRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    return args;
}

QString AttachmentThumbnailRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentThumbnailRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    // The request id is printed here, although the otherwise similar DeleteAttachmentRequest omits
    // it.
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    return builder.toString();
}

} // namespace client_server_protocol
