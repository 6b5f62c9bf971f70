#pragma once

#include "UserSessionSnapshot.h"

#include <QList>

#include <vector>

// The stored sessions of one user that may come back at a restore, gathered row by row: of
// each bounded kind (Web, device) only the newest within the session pool's bound are kept,
// and a row that falls out is handed back at once for its deletion. So a user's rows can be
// read over several pages, and a user with many rows costs no more than the bound.
class UserSessionSnapshotSelection
{
public:
    UserSessionSnapshotSelection();

    // Adds the snapshot; returns the one that falls out of its kind (the snapshot itself when
    // it is older than every kept one of a full kind), or the null snapshot.
    UserSessionSnapshot add(const UserSessionSnapshot &snapshot);
    // The kept snapshots in the order in which they come back: those of no bounded kind, then
    // the Web ones, then the device ones, each kind oldest first (so that the pool's order of
    // use follows the last accesses). Empties the selection.
    QList<UserSessionSnapshot> takeKept();

    int trimmedWebCount() const { return m_web.trimmedCount; }
    int trimmedDeviceCount() const { return m_device.trimmedCount; }

private:
    struct Kind
    {
        int bound = 0;
        // A heap whose front is the oldest kept snapshot.
        std::vector<UserSessionSnapshot> heap;
        int trimmedCount = 0;
    };

    static UserSessionSnapshot addToKind(Kind &kind, const UserSessionSnapshot &snapshot);
    static void appendOldestFirst(
        QList<UserSessionSnapshot> &kept, std::vector<UserSessionSnapshot> &snapshots);

    QList<UserSessionSnapshot> m_others;
    Kind m_web;
    Kind m_device;
};
