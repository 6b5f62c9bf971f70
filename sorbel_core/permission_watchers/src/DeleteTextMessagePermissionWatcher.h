#pragma once

#include "PermissionWatcher.h"

// Whether the requester may delete a text message: an administrator or a moderator of its
// room may delete any message, its author as far as the room lets him delete his own.
class DeleteTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    DeleteTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 textMessageId() const { return m_textMessageId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_textMessageId = 0;
};
