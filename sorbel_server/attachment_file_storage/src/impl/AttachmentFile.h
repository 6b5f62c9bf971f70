#pragma once

#include "attachment/upload/AppendAttachmentChunkError.h"

#include <QByteArray>
#include <QFile>
#include <QObject>

namespace attachment_file_storage_impl {

// One attachment's file, opened on first use and kept open by the pool.
class AttachmentFile : public QObject
{
    Q_OBJECT

public:
    AttachmentFile(qint64 attachmentId, QObject *owner);
    ~AttachmentFile() override;

    qint64 attachmentId() const { return m_attachmentId; }

    bool readAttachmentChunk(qint64 chunkOffset, int chunkLength, QByteArray *chunkData);
    AppendAttachmentChunkError writeAttachmentChunk(qint64 chunkOffset, const QByteArray &chunkData,
        qint64 attachmentFileSizeReportedByClient, qint64 *actuallyWritten);

private:
    qint64 m_attachmentId;
    QObject *m_owner;
    QFile m_file;
};

} // namespace attachment_file_storage_impl
