#pragma once

#include "PermissionWatcher.h"

// Whether the requester may create meetings in a room (also by turning a message into one):
// never in a discussion, otherwise as his effective permissions in the room say.
class CreateMeetingsPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CreateMeetingsPermissionWatcher(
        qint64 roomId, bool inDiscussion, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }
    bool inDiscussion() const { return m_inDiscussion; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
    bool m_inDiscussion = false;
};
