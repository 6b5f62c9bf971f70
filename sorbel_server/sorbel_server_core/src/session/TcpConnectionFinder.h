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
    // Up to this many connected users, the co-members (and administrators) an event goes to
    // are found among the connected users, one membership lookup each, so that a room of the
    // whole organisation costs what is connected, not what it holds; beyond, from the user's
    // rooms.
    static constexpr qsizetype MaxConnectedUsersWalked = 1024;

    explicit TcpConnectionFinder(SorbelServer *server);

    // Null when the pool has no session with the id (even if connections still carry it) or
    // the session has no connection.
    TcpConnection *connectionByUserSessionId(const QByteArray &userSessionId) const;
    TcpConnectionList connectionsByUserId(qint64 userId) const;
    TcpConnectionList connectionsByUserIds(const QList<qint64> &userIds) const;
    // The room's members.
    TcpConnectionList connectionsByRoomId(qint64 roomId) const;
    // Everybody who shares a room with the user.
    TcpConnectionList connectionsOfCoMembersByUserId(qint64 userId) const;
    // Every administrator and everybody who shares a room with the user.
    TcpConnectionList connectionsOfAdminsAndCoMembersByUserId(qint64 userId) const;
    TcpConnectionList connectionsByClientType(const ClientType &clientType) const;
    TcpConnectionList connectionsOfAllUserSessions() const;

private:
    enum class Administrators {
        Left,
        Included,
    };
    // The users to reach among the user's co-members (with the administrators), sorted: those
    // with a connection, or, with many users connected, all of them.
    FlatSet<qint64> coMemberUserIdsToReach(qint64 userId, Administrators administrators) const;
    TcpConnectionList connectionsOfUserSessions(const QList<UserSession *> &sessions) const;
    // Appends the connections of the users, whose ids must be distinct (as in a FlatSet): no
    // connection can then come twice.
    void appendConnectionsOfDistinctUsers(const QList<qint64> &userIds, TcpConnectionList *result) const;

    SorbelServer *m_server = nullptr;
};
