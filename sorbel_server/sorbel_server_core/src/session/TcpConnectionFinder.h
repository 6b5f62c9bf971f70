#pragma once

#include "ClientType.h"
#include "FlatSet.h"
#include "TcpConnectionList.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

class SorbelServer;
class TcpConnection;
class UserSession;

// Turns users, rooms, co-members, administrators, client types or sessions into the
// frame-protocol connections that an event goes to: the first connection of every
// logged-in session concerned, at most one per session, each connection once. Every lookup
// goes through the pools' indexes (user to sessions, session to connections): the cost grows
// with the recipients, not with the sessions or connections of the server. A plain value
// over the server; build one where it is needed. Main thread only.
class TcpConnectionFinder
{
public:
    // How the members of rooms (a room's, or those sharing a room with a user) are turned into
    // the users to reach. Only connected users can be reached: when fewer users are connected
    // than the rooms hold, each connected user is asked whether he is a member (one membership
    // lookup each), so that a room of the whole organisation costs what is connected, not what
    // it holds; otherwise the members are listed and their connections looked up. The answer is
    // the same either way.
    enum class MemberLookup {
        // Whichever costs less: the connected users when fewer than the rooms' members.
        Cheaper,
        ConnectedUsers,
        Members,
    };
    enum class Administrators {
        Left,
        Included,
    };

    explicit TcpConnectionFinder(SorbelServer *server);

    // For tests, which make each way run on a small world: how every finder looks members up
    // from now on. Main thread only.
    static void setMemberLookup(MemberLookup lookup);
    static MemberLookup memberLookup();

    // Null when the pool has no session with the id (even if connections still carry it) or
    // the session has no connection.
    TcpConnection *connectionByUserSessionId(const QByteArray &userSessionId) const;
    TcpConnectionList connectionsByUserId(qint64 userId) const;
    TcpConnectionList connectionsByUserIds(const QList<qint64> &userIds) const;
    // The same for ids known to be distinct, without checking them.
    TcpConnectionList connectionsByDistinctUserIds(const FlatSet<qint64> &userIds) const;
    // The room's members, ascending by user id.
    TcpConnectionList connectionsByRoomId(qint64 roomId) const;
    // Everybody who shares a room with the user, ascending by user id.
    TcpConnectionList connectionsOfCoMembersByUserId(qint64 userId) const;
    // Every administrator and everybody who shares a room with the user, ascending by user id.
    TcpConnectionList connectionsOfAdminsAndCoMembersByUserId(qint64 userId) const;
    // These two walk the connected sessions only, in no defined order.
    TcpConnectionList connectionsByClientType(const ClientType &clientType) const;
    TcpConnectionList connectionsOfAllUserSessions() const;

    // The users to reach among the user's co-members (with the administrators when included):
    // every one of them that has a connection, and, when the co-members are listed, also
    // those without one. What goes to connections only (events, data sync) needs no more.
    FlatSet<qint64> coMemberUserIdsToReach(qint64 userId, Administrators administrators) const;
    // Likewise among the room's members.
    FlatSet<qint64> memberUserIdsToReach(qint64 roomId) const;
    // Likewise among the users named (those a deletion gathered before its rows went): when
    // fewer users are connected, each connected one is looked for among them.
    FlatSet<qint64> userIdsToReach(const FlatSet<qint64> &userIds) const;

private:
    // Whether walking the connected users costs less than listing membersBound members.
    bool walksConnectedUsers(qsizetype membersBound) const;
    // The connected users for whom isWanted holds, ascending.
    template<typename IsWanted> FlatSet<qint64> connectedUserIdsWhere(IsWanted &&isWanted) const;
    // The connection of every connected session for which isWanted holds, in no defined order.
    template<typename IsWanted>
    TcpConnectionList connectionsOfConnectedUserSessionsWhere(IsWanted &&isWanted) const;
    // Appends the connections of the users, whose ids must be distinct (as in a FlatSet): no
    // connection can then come twice.
    void appendConnectionsOfDistinctUsers(const QList<qint64> &userIds, TcpConnectionList *result) const;

    SorbelServer *m_server = nullptr;
};
