#pragma once

#include "PermissionWatcher.h"

// Whether the requester may create issues in a room (also by turning a message into one): his
// effective permissions in the room decide; a denial carries no explanation.
class CreateIssuesPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CreateIssuesPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
