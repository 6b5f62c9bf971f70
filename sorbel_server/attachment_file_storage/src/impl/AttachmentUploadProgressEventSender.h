#pragma once

#include <QHash>
#include <QObject>

namespace attachment_file_storage_impl {

// Tells a room's members how far an attachment's upload has come, at a limited rate.
class AttachmentUploadProgressEventSender : public QObject
{
    Q_OBJECT

public:
    static AttachmentUploadProgressEventSender *instance(QObject *owner);

    explicit AttachmentUploadProgressEventSender(QObject *owner);

    void onAttachmentChunkAppended(qint64 attachmentId, qint64 numberOfUploadedBytes);
    void sendAttachmentUploadProgressEvent(qint64 attachmentId, qint64 numberOfBytesDone);

private:
    QObject *m_owner;
    QHash<qint64, qint64> m_lastEventTimeByAttachmentId;
};

} // namespace attachment_file_storage_impl
