#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for a chunk of an attachment's file. Arguments: [Int32 request id, Int64 attachment
// id, Int64 chunk offset, Int32 chunk length (read only from a list of more than three
// elements; DefaultDataChunkLength otherwise)]. Answered by AttachmentChunkResponse.
class AttachmentChunkRequest : public Request
{
public:
    // The length of a chunk whose request leaves it out.
    static constexpr qint32 DefaultDataChunkLength = 1000 * 1024;

    AttachmentChunkRequest();
    AttachmentChunkRequest(
        qint32 requestId, qint64 attachmentId, qint64 dataChunkOffset, qint32 dataChunkLength);
    AttachmentChunkRequest(const AttachmentChunkRequest &other) = default;

    static AttachmentChunkRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 dataChunkOffset() const { return m_dataChunkOffset; }
    qint32 dataChunkLength() const { return m_dataChunkLength; }

private:
    qint64 m_attachmentId = 0;
    qint64 m_dataChunkOffset = 0;
    qint32 m_dataChunkLength = 0;
};

} // namespace client_server_protocol
