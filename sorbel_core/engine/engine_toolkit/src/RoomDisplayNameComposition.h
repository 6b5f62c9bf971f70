#pragma once

#include "FlatSet.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>

class Room;
class UserEngine;

// One room's display name, composed once for every viewer: a named public room's name; else
// its members' display names in ascending user id joined with ", ", without the viewer's own
// in a private room; the room id in decimal when that leaves nothing (and for a room that does
// not exist). The members' names are kept one per member, so that a member's new name, or a
// member who joins or leaves, changes one entry; the joined text is made again only when it is
// next asked for, and every viewer of a room whose name does not depend on the viewer shares it.
// The members are read a bounded number at a time (readMembers) until the composition is
// complete; only a complete composition gives names.
class RoomDisplayNameComposition
{
public:
    enum class Kind {
        // The room does not exist: its id in decimal.
        Missing,
        // A public room with a name: that name.
        Named,
        // Any other room: its members' names.
        Members,
    };

    RoomDisplayNameComposition() = default;
    // For the room as read (a null room is Missing). A Members composition still has to be
    // given its member ids (startMembers) and read.
    RoomDisplayNameComposition(qint64 roomId, const Room &room);

    Kind kind() const { return m_kind; }
    // Whether the name depends on the viewer (a private room leaves the viewer out).
    bool dependsOnViewer() const { return m_kind == Kind::Members && m_isPrivate; }
    // Whether the room's name is the same as the one this composition was made from.
    bool isSameRoomAs(qint64 roomId, const Room &room) const;

    // The members to read, ascending; they are then read by readMembers.
    void startMembers(const FlatSet<qint64> &memberIds);
    // Whether every member was read (always for Missing and Named).
    bool isComplete() const;
    // How many members are still to be read.
    qsizetype membersToRead() const { return m_memberIdsToRead.size() - m_nextToRead; }
    // Takes at most limit of the members still to read and reads those who have not left
    // meanwhile; the number it took.
    int readMembers(UserEngine *userEngine, int limit);

    // A member joined with this display name (also while members are still to be read).
    void addMember(qint64 userId, const QString &displayName);
    // A member left.
    void removeMember(qint64 userId);
    // A member's display name changed: whether the name the composition holds for him changed
    // (false when he is not a member or not read yet).
    bool setMemberName(qint64 userId, const QString &displayName);
    bool isMember(qint64 userId) const { return m_memberNames.contains(userId); }
    // Hands over the members' names read so far, one entry per member, leaving none; a caller
    // that drops the composition releases them at its own pace.
    QMap<qint64, QString> takeMemberNames();
    // Whether a member's name is among the names listed for the viewer.
    bool listsMemberFor(qint64 memberId, qint64 viewerId) const;
    // The number of names listed for the viewer (complete Members composition).
    qsizetype listedCount(qint64 viewerId) const;

    // The name for the viewer (complete composition); what is not joined yet is joined at once.
    QString name(qint64 viewerId) const;
    // Whether the names are joined, so that name costs no more than a copy of the joined names
    // (of a private room's names without one member's for each of its members).
    bool isJoined() const;
    // Joins at most limit more names of a complete composition; the number it joined.
    int joinNames(int limit);

private:
    QString joinedWithout(qint64 leftOutUserId) const;
    QString orRoomId(const QString &joined) const;
    // A member's name changed: what was joined of the names is kept when it does not reach him.
    void changedAt(qint64 userId);

    qint64 m_roomId = 0;
    Kind m_kind = Kind::Missing;
    bool m_isPrivate = false;
    QString m_roomName;
    // The members read so far, by user id.
    QMap<qint64, QString> m_memberNames;
    // The members to read, from m_nextToRead on; those who left meanwhile are in m_leftWhileRead.
    FlatSet<qint64> m_memberIdsToRead;
    qsizetype m_nextToRead = 0;
    QSet<qint64> m_leftWhileRead;
    // The names of all members joined, made again after a change a bounded part at a time
    // (joinNames) or at once when asked for.
    mutable QString m_joined;
    mutable bool m_isJoinedCurrent = false;
    // While the names are joined a part at a time: the last member whose name is joined.
    mutable std::optional<qint64> m_joinedUpTo;
};
