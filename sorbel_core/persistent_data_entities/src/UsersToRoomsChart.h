#pragma once

#include "UserToRoomRelationSet.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// What one user may know about the others: the visible users and rooms with their last
// modification times, and the memberships among them. Clients keep a copy and compare
// checksums to learn whether anything changed.
class UsersToRoomsChart
{
public:
    // The null chart, which tells a client that nothing changed.
    UsersToRoomsChart();
    UsersToRoomsChart(qint64 targetUserId, const QMap<qint64, qint64> &userIdToLastModifiedPairs,
        const QMap<qint64, qint64> &roomIdToLastModifiedPairs,
        const UserToRoomRelationSet &userToRoomRelations);

    // The SHA-1 digest (20 bytes) that clients compute over their copy in the same way.
    QByteArray checksum() const;

    QString toString() const;

    bool isNull() const { return m_isNull; }
    qint64 targetUserId() const { return m_targetUserId; }
    const QMap<qint64, qint64> &userIdToLastModifiedPairs() const { return m_userIdToLastModifiedPairs; }
    const QMap<qint64, qint64> &roomIdToLastModifiedPairs() const { return m_roomIdToLastModifiedPairs; }
    const UserToRoomRelationSet &userToRoomRelations() const { return m_userToRoomRelations; }

    friend bool operator==(const UsersToRoomsChart &, const UsersToRoomsChart &) = default;

private:
    bool m_isNull = true;
    qint64 m_targetUserId = 0;
    QMap<qint64, qint64> m_userIdToLastModifiedPairs;
    QMap<qint64, qint64> m_roomIdToLastModifiedPairs;
    UserToRoomRelationSet m_userToRoomRelations;
};
