#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// Stores an encoded thumbnail image for an attachment, carried as it is. Arguments: [Int32
// request id, Int64 attachment id, ByteArray image data]. The image is never printed, only
// its length. Answered by SetAttachmentThumbnailResponse.
class SetAttachmentThumbnailRequest : public Request
{
public:
    // The position of the image in the arguments.
    static constexpr int ThumbnailImageDataPosition = 2;

    SetAttachmentThumbnailRequest();
    SetAttachmentThumbnailRequest(qint32 requestId, qint64 attachmentId, QByteArray thumbnailImageData);
    SetAttachmentThumbnailRequest(const SetAttachmentThumbnailRequest &other) = default;

    static SetAttachmentThumbnailRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    const QByteArray &thumbnailImageData() const { return m_thumbnailImageData; }

private:
    qint64 m_attachmentId = 0;
    QByteArray m_thumbnailImageData;
};

// Answers a SetAttachmentThumbnailRequest. Arguments: [Int32 request id, ByteArray error].
class SetAttachmentThumbnailResponse : public ResponseWithoutFields<SetAttachmentThumbnailResponse,
                                           NetworkMessageType::SetAttachmentThumbnailResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
