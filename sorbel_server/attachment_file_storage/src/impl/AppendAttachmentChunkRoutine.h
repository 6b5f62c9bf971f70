#pragma once

#include "attachment/upload/AppendAttachmentChunkError.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"

#include <QByteArray>
#include <QObject>

namespace attachment_file_storage_impl {

class AttachmentFileStorageImpl;

// Writes one uploaded chunk, yielding to the event loop between partial writes, and answers it.
class AppendAttachmentChunkRoutine : public QObject
{
    Q_OBJECT

public:
    AppendAttachmentChunkRoutine(AttachmentFileStorageImpl *store,
        const client_server_protocol::AppendAttachmentChunkRequest &request, quint64 serial);
    ~AppendAttachmentChunkRoutine() override;

    qint64 attachmentId() const { return m_attachmentId; }
    // The store's number of this append, carried back with its answer.
    quint64 serial() const { return m_serial; }
    qint64 pendingChunkDataSize() const { return m_chunkData.size(); }
    bool isFinished() const { return m_finished; }

    void startAndDeleteLater();
    void finish(AppendAttachmentChunkError error);

signals:
    void isAboutToBeDestroyed(attachment_file_storage_impl::AppendAttachmentChunkRoutine *routine);

private:
    void onChunkDataHasWrittenCompletely();

    AttachmentFileStorageImpl *m_store;
    quint64 m_serial;
    qint32 m_requestId;
    qint64 m_attachmentId;
    qint64 m_chunkOffset;
    QByteArray m_chunkData;
    bool m_finished = false;
};

} // namespace attachment_file_storage_impl
