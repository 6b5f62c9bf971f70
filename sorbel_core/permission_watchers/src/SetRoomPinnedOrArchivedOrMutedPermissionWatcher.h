#pragma once

#include "PermissionWatcher.h"

// Whether the requester may pin, archive or mute a room for himself: any member of an existing
// room. A missing room or membership is logged and denied without an explanation. Only an
// update of a membership of the watched room makes the watcher evaluate again.
class SetRoomPinnedOrArchivedOrMutedPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SetRoomPinnedOrArchivedOrMutedPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

public slots:
    void onEngineEvent(const EngineEvent &event) override;

private:
    qint64 m_roomId = 0;
};
