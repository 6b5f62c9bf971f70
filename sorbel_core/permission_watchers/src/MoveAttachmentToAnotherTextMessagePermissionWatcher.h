#pragma once

#include "PermissionWatcher.h"

// Whether the requester may move an attachment to another text message: he must be allowed
// both to rename or delete the attachment and to attach a file to the target message. A
// denial carries no explanation.
class MoveAttachmentToAnotherTextMessagePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    MoveAttachmentToAnotherTextMessagePermissionWatcher(qint64 attachmentId, qint64 targetTextMessageId,
        qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 targetTextMessageId() const { return m_targetTextMessageId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_attachmentId = 0;
    qint64 m_targetTextMessageId = 0;
};
