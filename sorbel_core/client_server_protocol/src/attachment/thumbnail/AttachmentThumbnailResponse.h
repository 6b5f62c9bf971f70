#pragma once

#include "core/Response.h"

#include <QByteArray>

namespace client_server_protocol {

// Answers an AttachmentThumbnailRequest with the encoded thumbnail image, carried as it is
// stored. Arguments: [Int32 request id, ByteArray error, Int64 attachment id, ByteArray image
// data], read in sequence. The image is never printed, only its length.
class AttachmentThumbnailResponse : public Response
{
public:
    // The position of the image in the arguments.
    static constexpr int ThumbnailImageDataPosition = 3;

    AttachmentThumbnailResponse();
    AttachmentThumbnailResponse(
        qint32 requestId, const ResponseError &error, qint64 attachmentId, QByteArray thumbnailImageData);
    AttachmentThumbnailResponse(const AttachmentThumbnailResponse &other) = default;

    static AttachmentThumbnailResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    const QByteArray &thumbnailImageData() const { return m_thumbnailImageData; }

private:
    qint64 m_attachmentId = 0;
    QByteArray m_thumbnailImageData;
};

} // namespace client_server_protocol
