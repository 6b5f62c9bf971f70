/*
 * Converts the reply that carries a thumbnail between its typed form and a positional argument
 * list, and prints it for logs. Decoding reads the arguments in the order in which encoding
 * appends them, so the two must change together, along with the image position constant that the
 * error log uses to mask the image. A list that does not fit becomes a default-built response, not
 * a partly filled one.
 */
#include "attachment/thumbnail/AttachmentThumbnailResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

#include <utility>

namespace client_server_protocol {

AttachmentThumbnailResponse::AttachmentThumbnailResponse()
    : Response(NetworkMessageType::AttachmentThumbnailResponse)
{ }

AttachmentThumbnailResponse::AttachmentThumbnailResponse(
    qint32 requestId, const ResponseError &error, qint64 attachmentId, QByteArray thumbnailImageData)
    : Response(NetworkMessageType::AttachmentThumbnailResponse, requestId, error)
    , m_attachmentId(attachmentId)
    , m_thumbnailImageData(std::move(thumbnailImageData))
{ }

AttachmentThumbnailResponse AttachmentThumbnailResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 attachmentId = reader.readInt64();
    // Not const, so that the std::move below can hand the buffer on; a const array would be copied
    // there without notice.
    QByteArray thumbnailImageData = reader.readByteArray();
    // The four reads are checked once, here, which relies on the reader remembering an earlier
    // failure; the values must not be used before this point.
    if (reader.hasError()) {
        // Image data stays out of the log: it shows only its kind and length.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toString(
                           args, {ThumbnailImageDataPosition});
        return AttachmentThumbnailResponse();
    }
    return AttachmentThumbnailResponse(
        requestId, ResponseError::fromByteArray(errorBytes), attachmentId, std::move(thumbnailImageData));
}

ArgList AttachmentThumbnailResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Written even when there is no error, since the decoder goes by sequence and would otherwise
    // meet the attachment id where it expects the error bytes.
    args.appendByteArray(error().toByteArray());
    args.appendInt64(m_attachmentId);
    args.appendByteArray(m_thumbnailImageData);
    return args;
}

QString AttachmentThumbnailResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentThumbnailResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(
        QStringLiteral("m_thumbnailImageData.length()"), QString::number(m_thumbnailImageData.length()));
    return builder.toString();
}

} // namespace client_server_protocol
