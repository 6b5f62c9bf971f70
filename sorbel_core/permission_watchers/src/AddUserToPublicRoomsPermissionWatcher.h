#pragma once

#include "PermissionWatcher.h"

#include <QList>

// Whether the requester may add the user to every one of the public rooms: the first room
// that is refused, in list order, gives the answer.
class AddUserToPublicRoomsPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    AddUserToPublicRoomsPermissionWatcher(qint64 userId, const QList<qint64> &roomIds, bool skipUserCheck,
        qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 userId() const { return m_userId; }
    const QList<qint64> &roomIds() const { return m_roomIds; }
    bool skipUserCheck() const { return m_skipUserCheck; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_userId = 0;
    QList<qint64> m_roomIds;
    bool m_skipUserCheck = false;
};
