#pragma once

#include "PermissionWatcher.h"

// Whether the requester may attach a file to a message that he is writing into a room, at the
// top level or in a discussion: a member whom the room lets send files there.
class CreateAttachmentWithNewTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CreateAttachmentWithNewTextMessagePermissionWatcher(
        qint64 roomId, bool inDiscussion, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }
    bool inDiscussion() const { return m_inDiscussion; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
    bool m_inDiscussion = false;
};
