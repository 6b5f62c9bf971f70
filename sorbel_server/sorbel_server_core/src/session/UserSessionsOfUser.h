#pragma once

#include "peers/BoundedLruTable.h"
#include "session/ClientDeviceTokenIndex.h"
#include "session/CompactSessionSet.h"

class UserSession;

// The sessions of one user as the session pool keeps them, so that nothing done for one
// session (a login, a touch, a restore, a presence or intercom refresh, finding the user's
// connections) walks the user's other sessions: the bounded sessions of each kind in the order
// of their last use, the sessions by device token, and the sessions that have a frame-protocol
// connection or an intercom summary that is not empty.
struct UserSessionsOfUser
{
    UserSessionsOfUser(int maxWebUserSessions, int maxDeviceUserSessions)
        : webSessions(maxWebUserSessions)
        , deviceSessions(maxDeviceUserSessions)
    { }

    // Every session of the user, evicted ones included until they are gone.
    CompactSessionSet sessions;
    // Web sessions, least recently used first; evicted ones have left.
    BoundedLruTable<UserSession *, char> webSessions;
    // Mobile sessions with a device token, least recently used first; evicted ones have left.
    BoundedLruTable<UserSession *, char> deviceSessions;
    // Sessions with a client device token, by token; evicted ones have left.
    ClientDeviceTokenIndex sessionsByClientDeviceToken;
    // Sessions with at least one frame-protocol connection bound to them.
    CompactSessionSet connectedSessions;
    // Sessions whose intercom summary names a room.
    CompactSessionSet sessionsWithIntercom;
    // Web sessions, evicted ones included until they are gone.
    int webSessionCount = 0;
    // Sessions with a client device token, evicted ones included until they are gone.
    int clientDeviceTokenSessionCount = 0;
};
