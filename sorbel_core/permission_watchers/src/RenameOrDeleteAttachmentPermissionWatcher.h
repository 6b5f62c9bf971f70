#pragma once

#include "PermissionWatcher.h"

// Whether the requester may rename or delete an attachment: an administrator or a moderator of
// its message's room, or the message's author whom the room lets manage files of his own
// messages.
class RenameOrDeleteAttachmentPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    RenameOrDeleteAttachmentPermissionWatcher(
        qint64 attachmentId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 attachmentId() const { return m_attachmentId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_attachmentId = 0;
};
