#pragma once

#include "EngineEvent.h"
#include "FlatSet.h"

#include <QtGlobal>

// Announces a deleted user, with the attachments removed with the user's messages and the users
// whose clients must learn of it.
class UserDeletedEngineEvent : public EngineEvent
{
public:
    UserDeletedEngineEvent(
        qint64 userId, const FlatSet<qint64> &deletedAttachmentIds, const FlatSet<qint64> &usersToNotify);

    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const FlatSet<qint64> &deletedAttachmentIds() const { return m_deletedAttachmentIds; }
    const FlatSet<qint64> &usersToNotify() const { return m_usersToNotify; }

private:
    qint64 m_userId;
    FlatSet<qint64> m_deletedAttachmentIds;
    FlatSet<qint64> m_usersToNotify;
};
