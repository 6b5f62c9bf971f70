#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the thumbnail image of an attachment. Arguments: [Int32 request id, Int64
// attachment id]. Answered by AttachmentThumbnailResponse.
class AttachmentThumbnailRequest : public Request
{
public:
    AttachmentThumbnailRequest();
    AttachmentThumbnailRequest(qint32 requestId, qint64 attachmentId);
    AttachmentThumbnailRequest(const AttachmentThumbnailRequest &other) = default;

    static AttachmentThumbnailRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }

private:
    qint64 m_attachmentId = 0;
};

} // namespace client_server_protocol
