#pragma once

#include <QHash>
#include <QObject>

class GreenTimer;

namespace attachment_file_storage_impl {

class AttachmentFile;

// The open attachment files; each is closed after an idle time since its last use.
class AttachmentFilePool : public QObject
{
public:
    AttachmentFilePool(QObject *owner, qint64 idleCloseMillis, QObject *parent);
    ~AttachmentFilePool() override;

    // The pooled file, created when absent; restarts its idle timer.
    AttachmentFile *attachmentFile(qint64 attachmentId);
    // Closes the pooled file of the attachment, if any.
    void closeAttachmentFile(qint64 attachmentId);
    bool isAttachmentFileOpen(qint64 attachmentId) const { return m_attachmentFiles.contains(attachmentId); }
    // Milliseconds until the pooled file closes unless it is used again; -1 when not open.
    qint64 idleTimeLeft(qint64 attachmentId) const;
    // The idle time of the next uses.
    void setIdleCloseMillis(qint64 millis) { m_idleCloseMillis = millis; }

    void onAttachmentFileTimeout();

private:
    static GreenTimer *idleTimer(const AttachmentFile *file);

    QObject *m_owner;
    qint64 m_idleCloseMillis;
    QHash<qint64, AttachmentFile *> m_attachmentFiles;
};

} // namespace attachment_file_storage_impl
