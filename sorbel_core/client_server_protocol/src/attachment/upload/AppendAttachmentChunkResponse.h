#pragma once

#include "attachment/upload/AppendAttachmentChunkError.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers an AppendAttachmentChunkRequest with the outcome of appending the chunk.
// Arguments: [Int32 request id, ByteArray always written empty and never read as an error,
// Int64 attachment id, Int8 AppendAttachmentChunkError (left out by older peers: NoError)],
// read in sequence. The outcome travels in the chunk error alone: the error of the Response
// base is always no error, both when built and when decoded.
class AppendAttachmentChunkResponse : public Response
{
public:
    AppendAttachmentChunkResponse();
    AppendAttachmentChunkResponse(
        qint32 requestId, qint64 attachmentId, AppendAttachmentChunkError chunkError);
    AppendAttachmentChunkResponse(const AppendAttachmentChunkResponse &other) = default;

    static AppendAttachmentChunkResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    const AppendAttachmentChunkError &chunkError() const { return m_chunkError; }

private:
    qint64 m_attachmentId = 0;
    AppendAttachmentChunkError m_chunkError;
};

} // namespace client_server_protocol
