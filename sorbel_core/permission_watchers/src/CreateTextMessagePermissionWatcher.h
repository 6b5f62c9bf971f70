#pragma once

#include "PermissionWatcher.h"
#include "TextMessageType.h"

// Whether the requester may write a message of the type into a room, at the top level or in
// a discussion: an issue or a meeting needs the right to create one, and then the right to
// send messages there decides.
class CreateTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    // A regular message.
    CreateTextMessagePermissionWatcher(
        qint64 roomId, bool inDiscussion, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);
    CreateTextMessagePermissionWatcher(qint64 roomId, bool inDiscussion,
        const TextMessageType &textMessageType, qint64 requesterUserId, Engine *engine,
        QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }
    bool inDiscussion() const { return m_inDiscussion; }
    const TextMessageType &textMessageType() const { return m_textMessageType; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
    bool m_inDiscussion = false;
    TextMessageType m_textMessageType = TextMessageType::Regular;
};
