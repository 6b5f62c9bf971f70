/*
 * Converts the request that stores a thumbnail between its typed form and a positional argument
 * list, and prints it for logs. Decoding takes the arguments by fixed index, while encoding
 * appends them, so the order of the appends has to match indexes 0, 1 and the image position
 * constant. If an argument cannot be read, the list is logged with the image masked and a
 * default-built request is returned.
 */
#include "attachment/thumbnail/SetAttachmentThumbnailRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

#include <utility>

namespace client_server_protocol {

SetAttachmentThumbnailRequest::SetAttachmentThumbnailRequest()
    : Request(NetworkMessageType::SetAttachmentThumbnailRequest)
{ }

SetAttachmentThumbnailRequest::SetAttachmentThumbnailRequest(
    qint32 requestId, qint64 attachmentId, QByteArray thumbnailImageData)
    : Request(NetworkMessageType::SetAttachmentThumbnailRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_thumbnailImageData(std::move(thumbnailImageData))
{ }

SetAttachmentThumbnailRequest SetAttachmentThumbnailRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    QByteArray thumbnailImageData;
    // The chain stops at the first getter that fails, so later locals may still hold their initial
    // values; that does no harm because the failure branch drops them.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)
        || !args.getByteArray(ThumbnailImageDataPosition, &thumbnailImageData)) {
        // Image data stays out of the log: it shows only its kind and length.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toString(
                           args, {ThumbnailImageDataPosition});
        return SetAttachmentThumbnailRequest();
    }
    // The local image is not used again, so its buffer is moved through the constructor into the
    // member, which spares a copy of the image data.
    return SetAttachmentThumbnailRequest(requestId, attachmentId, std::move(thumbnailImageData));
}

ArgList SetAttachmentThumbnailRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    // Has to be the third append: decoding and the masking in the log both look for the image at
    // index 2.
    args.appendByteArray(m_thumbnailImageData);
    return args;
}

QString SetAttachmentThumbnailRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetAttachmentThumbnailRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(
        QStringLiteral("m_thumbnailImageData.length()"), QString::number(m_thumbnailImageData.length()));
    return builder.toString();
}

} // namespace client_server_protocol
