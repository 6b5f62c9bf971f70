#pragma once

#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

class QFile;

Q_DECLARE_METATYPE(client_server_protocol::AppendAttachmentChunkResponse)

// The files of attachments and their thumbnails below the attachments folder: whole-file writes
// and copies, chunked uploads and downloads, deletion. Everything runs on the main thread.
class AttachmentFileStorage : public QObject
{
    Q_OBJECT

public:
    // The one store of the owner, created on first use. The owner must implement
    // AttachmentFileStorageOwner.
    static AttachmentFileStorage *instance(QObject *owner);

    explicit AttachmentFileStorage(QObject *parent);
    ~AttachmentFileStorage() override;

    virtual QString attachmentFilePath(qint64 attachmentId) = 0;
    virtual bool deleteAttachmentFile(qint64 attachmentId) = 0;
    // Queues the append and returns at once. The store answers every queued append exactly
    // once through appendAttachmentChunkDone, with the serial it gave that append: request ids
    // are the clients' own and can repeat, serials cannot. The serial is written to *serial
    // before any part of the append runs, since the answer may be emitted within this call.
    virtual void appendAttachmentChunk(
        const client_server_protocol::AppendAttachmentChunkRequest &request, quint64 *serial = nullptr)
        = 0;
    virtual client_server_protocol::AttachmentChunkResponse readAttachmentChunk(
        const client_server_protocol::AttachmentChunkRequest &request) = 0;
    virtual bool writeAttachmentFile(qint64 attachmentId, const QByteArray &data) = 0;
    virtual bool copyToAttachmentFile(qint64 attachmentId, QFile *sourceFile) = 0;
    virtual bool writeThumbnailFile(qint64 attachmentId, const QByteArray &data) = 0;
    virtual bool readThumbnailFile(qint64 attachmentId, QByteArray *data) = 0;

signals:
    // Every finished append, on the main thread: its answer and the serial of its call.
    void appendAttachmentChunkDone(client_server_protocol::AppendAttachmentChunkResponse response, quint64 serial);
};
