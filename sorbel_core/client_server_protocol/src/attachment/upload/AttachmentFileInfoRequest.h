#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks how much of an attachment's file the server holds, the point from which an
// interrupted upload continues. Arguments: [Int32 request id, Int64 attachment id]. Answered
// by AttachmentFileInfoResponse.
class AttachmentFileInfoRequest : public Request
{
public:
    AttachmentFileInfoRequest();
    AttachmentFileInfoRequest(qint32 requestId, qint64 attachmentId);
    AttachmentFileInfoRequest(const AttachmentFileInfoRequest &other) = default;

    static AttachmentFileInfoRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }

private:
    qint64 m_attachmentId = 0;
};

} // namespace client_server_protocol
