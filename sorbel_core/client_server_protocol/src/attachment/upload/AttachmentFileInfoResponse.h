#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers an AttachmentFileInfoRequest: whether the server holds a file for the attachment
// and how many bytes of it (false and 0 for an id without attachment). Arguments: [Int32
// request id, Int64 attachment id, Bool file exists, Int64 uploaded part size]. The response
// carries no error element and so cannot report a failure.
class AttachmentFileInfoResponse : public Response
{
public:
    AttachmentFileInfoResponse();
    AttachmentFileInfoResponse(
        qint32 requestId, qint64 attachmentId, bool isFileExistOnServer, qint64 uploadedPartSize);
    AttachmentFileInfoResponse(const AttachmentFileInfoResponse &other) = default;

    static AttachmentFileInfoResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    bool isFileExistOnServer() const { return m_isFileExistOnServer; }
    qint64 uploadedPartSize() const { return m_uploadedPartSize; }

private:
    qint64 m_attachmentId = 0;
    bool m_isFileExistOnServer = false;
    qint64 m_uploadedPartSize = 0;
};

} // namespace client_server_protocol
