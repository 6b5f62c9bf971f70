#pragma once

#include "core/Request.h"

#include <QByteArray>

namespace client_server_protocol {

// Uploads one chunk of an attachment's file. Arguments: [Int32 request id, Int64 attachment
// id, Int64 chunk offset (from the start of the file), ByteArray chunk data]; all required.
// The data is never printed, only its length. Answered by AppendAttachmentChunkResponse.
class AppendAttachmentChunkRequest : public Request
{
public:
    // The position of the chunk data in the arguments.
    static constexpr int ChunkDataPosition = 3;

    AppendAttachmentChunkRequest();
    AppendAttachmentChunkRequest(
        qint32 requestId, qint64 attachmentId, qint64 chunkOffset, QByteArray chunkData);
    AppendAttachmentChunkRequest(const AppendAttachmentChunkRequest &other) = default;

    static AppendAttachmentChunkRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 chunkOffset() const { return m_chunkOffset; }
    const QByteArray &chunkData() const { return m_chunkData; }

private:
    qint64 m_attachmentId = 0;
    qint64 m_chunkOffset = 0;
    QByteArray m_chunkData;
};

} // namespace client_server_protocol
