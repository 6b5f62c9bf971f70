#pragma once

#include "PermissionWatcher.h"

// Whether the requester may react to a text message with an emoji: a member of its room whom
// the room lets react in the main thread or in discussions, as the message is.
class ReactToTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    ReactToTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 textMessageId() const { return m_textMessageId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_textMessageId = 0;
};
