#pragma once

#include "core/Response.h"

#include <QByteArray>

namespace client_server_protocol {

// Answers an AttachmentChunkRequest with the bytes of the file from the offset, or with an
// error when they cannot be read. Arguments: [Int32 request id, ByteArray error, Int64
// attachment id, Int64 offset, ByteArray data], read in sequence. The data is never printed,
// only its length.
class AttachmentChunkResponse : public Response
{
public:
    // The position of the data in the arguments.
    static constexpr int DataPosition = 4;

    AttachmentChunkResponse();
    AttachmentChunkResponse(
        qint32 requestId, const ResponseError &error, qint64 attachmentId, qint64 offset, QByteArray data);
    AttachmentChunkResponse(const AttachmentChunkResponse &other) = default;

    static AttachmentChunkResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 offset() const { return m_offset; }
    const QByteArray &data() const { return m_data; }

private:
    qint64 m_attachmentId = 0;
    qint64 m_offset = 0;
    QByteArray m_data;
};

} // namespace client_server_protocol
