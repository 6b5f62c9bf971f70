/*
 * Declares the disk-backed store, which joins a pool of open files with a queue that orders chunk
 * appends per attachment. Appends are answered by signal, the other operations by their return
 * value.
 */
#pragma once

#include "AttachmentFileStorage.h"
#include "impl/AppendAttachmentChunkRoutineQueue.h"

namespace attachment_file_storage_impl {

class AttachmentFilePool;

class AttachmentFileStorageImpl : public AttachmentFileStorage
{
    Q_OBJECT

public:
    // Answers larger than this would not fit one frame.
    static constexpr qint64 MaxReadChunkLength = 8 * 1024 * 1024 - 4096;

    explicit AttachmentFileStorageImpl(QObject *owner);
    ~AttachmentFileStorageImpl() override;

    QString attachmentFilePath(qint64 attachmentId) override;
    bool deleteAttachmentFile(qint64 attachmentId) override;
    // The serial pointer may be null when the caller does not need to match the answer.
    void appendAttachmentChunk(
        const client_server_protocol::AppendAttachmentChunkRequest &request, quint64 *serial) override;
    client_server_protocol::AttachmentChunkResponse readAttachmentChunk(
        const client_server_protocol::AttachmentChunkRequest &request) override;
    bool writeAttachmentFile(qint64 attachmentId, const QByteArray &data) override;
    bool copyToAttachmentFile(qint64 attachmentId, QFile *sourceFile) override;
    bool writeThumbnailFile(qint64 attachmentId, const QByteArray &data) override;
    bool readThumbnailFile(qint64 attachmentId, QByteArray *data) override;

    QObject *owner() const { return m_owner; }
    AttachmentFilePool *filePool() const { return m_filePool; }
    AppendAttachmentChunkRoutineQueue *chunkQueue() { return &m_chunkQueue; }
    void emitAppendAttachmentChunkDone(
        const client_server_protocol::AppendAttachmentChunkResponse &response, quint64 serial);

private:
    static bool writeWholeFile(const QString &path, const QByteArray &data);

    // Has to implement AttachmentFileStorageOwner as well, since the folder and the timings are
    // obtained by casting it.
    QObject *m_owner;
    // A QObject child of the store, so it is deleted after m_chunkQueue and the routines in it.
    AttachmentFilePool *m_filePool;
    AppendAttachmentChunkRoutineQueue m_chunkQueue;
    // Incremented before use, so the first append gets 1; the count runs across all attachments.
    quint64 m_lastAppendSerial = 0;
};

} // namespace attachment_file_storage_impl
