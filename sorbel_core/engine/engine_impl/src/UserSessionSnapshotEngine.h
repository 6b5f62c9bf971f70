#pragma once

#include "UserSessionSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// The persisted login sessions, which outlive a restart of the server. It announces nothing.
// Reached through Engine; only the engine creates the implementation.
class UserSessionSnapshotEngine : public QObject
{
public:
    explicit UserSessionSnapshotEngine(QObject *parent)
        : QObject(parent)
    { }

    // Reads every snapshot and empties the table.
    virtual QList<UserSessionSnapshot> allUserSessionSnapshots() = 0;
    // Reads every snapshot and leaves the rows in place: a restore that takes several turns
    // loses none of them if it is cut short.
    virtual QList<UserSessionSnapshot> readAllUserSessionSnapshots() = 0;
    // Replaces the table's content; snapshots of users that no longer exist are dropped.
    virtual void replaceAllUserSessionSnapshots(const QList<UserSessionSnapshot> &snapshots) = 0;
    virtual void createOrUpdateUserSessionSnapshot(const UserSessionSnapshot &snapshot) = 0;
    virtual void deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) = 0;
};
