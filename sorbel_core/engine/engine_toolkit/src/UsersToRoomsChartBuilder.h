#pragma once

#include "UserSet.h"
#include "UserToRoomRelationSet.h"
#include "UsersToRoomsChart.h"

#include <QMap>

class Engine;

// The users and rooms one user may know about: his rooms with all their memberships, and
// the users he shares a room with (members and former members who wrote there), himself
// included; an administrator knows all users but still only his own rooms.
class UsersToRoomsChartBuilder
{
public:
    UsersToRoomsChartBuilder(qint64 targetUserId, Engine *engine);

    UsersToRoomsChart build();
    // The chart with the given users in place of those the builder would read (an
    // administrator's every account, gathered a slice at a time).
    UsersToRoomsChart build(const QMap<qint64, qint64> &userIdToLastModifiedPairs);
    // The chart with the given users and, in place of the memberships of the target's rooms that
    // the builder would read, those of the given memberships that are of the target's rooms (every
    // membership gathered a slice at a time).
    UsersToRoomsChart build(
        const QMap<qint64, qint64> &userIdToLastModifiedPairs, const UserToRoomRelationSet &relations);

    // Whether the chart's users are every account: the target is an administrator.
    bool knowsEveryUser() const;

    // The users of the chart; with includeTargetUser the target joins them when he exists.
    UserSet users(bool includeTargetUser) const;
    // The target among the given users (id to last modified), as build has him join the users
    // it read: when he exists; otherwise logged and left out.
    void addTargetUser(QMap<qint64, qint64> *userIdToLastModifiedPairs) const;

private:
    qint64 m_targetUserId;
    Engine *m_engine;
};
