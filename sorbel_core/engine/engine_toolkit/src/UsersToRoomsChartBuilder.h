#pragma once

#include "UserSet.h"
#include "UsersToRoomsChart.h"

class Engine;

// The users and rooms one user may know about: his rooms with all their memberships, and
// the users he shares a room with (members and former members who wrote there), himself
// included; an administrator knows all users but still only his own rooms.
class UsersToRoomsChartBuilder
{
public:
    UsersToRoomsChartBuilder(qint64 targetUserId, Engine *engine);

    UsersToRoomsChart build();

    // The users of the chart; with includeTargetUser the target joins them when he exists.
    UserSet users(bool includeTargetUser) const;

private:
    qint64 m_targetUserId;
    Engine *m_engine;
};
