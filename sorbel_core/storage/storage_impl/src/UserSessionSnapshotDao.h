#pragma once

#include "UserSessionSnapshot.h"

#include <QByteArray>
#include <QList>

// Data access to the persisted login sessions. Every operation throws DataLayerException
// when the database fails.
class UserSessionSnapshotDao
{
public:
    virtual ~UserSessionSnapshotDao() = default;

    virtual QList<UserSessionSnapshot> selectAllUserSessionSnapshots() = 0;
    // Fails when the session id is already stored.
    virtual void insertUserSessionSnapshot(const UserSessionSnapshot &snapshot) = 0;
    virtual void deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) = 0;
    virtual void deleteAllUserSessionSnapshots() = 0;
};
