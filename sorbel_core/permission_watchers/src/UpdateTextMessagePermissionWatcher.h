#pragma once

#include "PermissionWatcher.h"
#include "TextMessageType.h"

// Whether the requester may edit a text message, optionally turning it into another type: an
// administrator or a moderator of its room may edit any message, its author as far as the
// room lets him edit his own. A change of type must change the type and needs the right to
// create the new kind of message.
class UpdateTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    // An edit that keeps the message's type.
    UpdateTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);
    // An edit that makes the message one of the new type.
    UpdateTextMessagePermissionWatcher(qint64 textMessageId, const TextMessageType &newTextMessageType,
        qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 textMessageId() const { return m_textMessageId; }
    bool changesTextMessageType() const { return m_changesTextMessageType; }
    // Regular when the type does not change.
    const TextMessageType &newTextMessageType() const { return m_newTextMessageType; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_textMessageId = 0;
    bool m_changesTextMessageType = false;
    TextMessageType m_newTextMessageType = TextMessageType::Regular;
};
