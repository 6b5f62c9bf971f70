#pragma once

#include "PermissionWatcher.h"

// Whether the requester may change an issue's assignees, type, status or priority: a member of
// its room who may edit the message, or, for an issue, its author, one of its assignees or a
// member whom the room lets change unrelated issues.
class SetIssuePropertyPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SetIssuePropertyPermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 textMessageId() const { return m_textMessageId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_textMessageId = 0;
};
