#pragma once

#include "FlatSet.h"

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

#include <map>

class SorbelServer;
class UserSession;

// The users that a screen-sharing session lets control its screen, room by room. The
// session's client names the complete set of a room at a time; the keeper tells the users
// that gain or keep a grant (RemoteControlEnabledEvent with the set) and those who lose it
// (the same event with an empty set), answers whether a user may control the session in a
// room, and withdraws everything, telling the users, when screen sharing ends in a room or
// the session ends. A granted user who logs in on another device learns its grants on a
// later event-loop turn.
//
// Owned by its session (no parent), which deletes it right after announcing its end. Main
// thread only.
class RemoteControlAccessKeeper : public QObject
{
    Q_OBJECT

public:
    // A session holds grants in at most this many rooms at a time.
    static constexpr qsizetype MaxRoomCount = 1024;

    // The id is the owning session's, which outlives the keeper.
    RemoteControlAccessKeeper(SorbelServer *server, const QByteArray *ownUserSessionId);
    ~RemoteControlAccessKeeper() override;

    // The complete set of users allowed in the room; an empty set withdraws every grant of the
    // room. False, with nothing changed, when the set is not empty and the room would be one
    // more than MaxRoomCount with grants.
    bool setRemoteControlEnabled(qint64 roomId, const FlatSet<qint64> &enabledUserIds);
    // Screen sharing ended in the room: its grants are withdrawn.
    void disableRemoteControlInRoom(qint64 roomId);
    // Whether the user may control the owning session's screen in the room.
    bool isRemoteControlEnabled(qint64 userId, qint64 roomId) const;

    // The users allowed in the room; empty when it has no grants.
    FlatSet<qint64> enabledUserIds(qint64 roomId) const;

private:
    // The session ends: every room's grants are withdrawn, in ascending room order.
    void disableRemoteControlInAllRooms();
    // Tells a user who has just logged in on another device the grants it holds.
    void onUserSessionCreated(const QByteArray &userSessionId);
    // The RemoteControlEnabledEvent of the room with the set, to every connection of the users.
    void tell(const QList<qint64> &userIds, qint64 roomId, const FlatSet<qint64> &enabledUserIds) const;
    // The owning session's user; -1 when the session is not in the pool.
    qint64 allowerUserId() const;
    // Listens to the pool's sessions while there are grants, and not otherwise.
    void updatePoolConnections();

    SorbelServer *m_server = nullptr;
    const QByteArray *m_ownUserSessionId = nullptr;
    // Rooms without grants have no entry.
    std::map<qint64, FlatSet<qint64>> m_grantsByRoomId;
    QMetaObject::Connection m_sessionCreatedConnection;
    QMetaObject::Connection m_sessionDestroyedConnection;
};
