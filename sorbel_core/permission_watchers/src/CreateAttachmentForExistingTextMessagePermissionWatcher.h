#pragma once

#include "PermissionWatcher.h"

// Whether the requester may attach a file to a stored text message: a member of its room who
// is an administrator or moderates the room, or its author as far as he may edit the message
// and the room lets him attach files to his own messages.
class CreateAttachmentForExistingTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CreateAttachmentForExistingTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 textMessageId() const { return m_textMessageId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_textMessageId = 0;
};
