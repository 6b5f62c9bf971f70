#pragma once

#include "PermissionWatcher.h"

// Whether the requester may write an attachment's bytes, state, checksum or thumbnail: the
// author of its message, a moderator of its room or an administrator, whom the room lets
// attach files to own messages or send files into it.
class UploadAttachmentPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    UploadAttachmentPermissionWatcher(
        qint64 attachmentId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 attachmentId() const { return m_attachmentId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_attachmentId = 0;
};
