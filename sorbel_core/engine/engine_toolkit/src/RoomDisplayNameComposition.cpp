/*
 * Composes the name shown for a room: its own name, its id, or its members' names joined in
 * ascending order of user id. For a room named by its members, startMembers sets the ids,
 * readMembers fetches names slice by slice until isComplete, and joinNames then builds the text in
 * slices; name joins whatever is missing in one go. Membership and name changes may come in
 * between, and changedAt decides whether the text joined so far can be kept.
 */
#include "RoomDisplayNameComposition.h"

#include "Room.h"
#include "RoomType.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"

#include <QList>

#include <limits>
#include <utility>

namespace {
const QLatin1String kSeparator(", ");
// No user has this id: the joined names of every member.
constexpr qint64 kNobody = std::numeric_limits<qint64>::min();
} // namespace

// A private room is named by its members even if it has a room name, and so is a public room whose
// name is empty.
RoomDisplayNameComposition::RoomDisplayNameComposition(qint64 roomId, const Room &room)
    : m_roomId(roomId)
{
    if (room.isNull()) {
        m_kind = Kind::Missing;
    } else if (room.roomType() == RoomType::Public && !room.roomName().isEmpty()) {
        m_kind = Kind::Named;
        m_roomName = room.roomName();
    } else {
        m_kind = Kind::Members;
        m_isPrivate = room.roomType() == RoomType::Private;
    }
}

// Compares what the constructor would derive, so a new room name on a private room makes no
// difference.
bool RoomDisplayNameComposition::isSameRoomAs(qint64 roomId, const Room &room) const
{
    const RoomDisplayNameComposition other(roomId, room);
    return m_roomId == roomId && m_kind == other.m_kind && m_isPrivate == other.m_isPrivate
        && m_roomName == other.m_roomName;
}

void RoomDisplayNameComposition::startMembers(const FlatSet<qint64> &memberIds)
{
    m_memberNames.clear();
    m_memberIdsToRead = memberIds;
    m_nextToRead = 0;
    m_leftWhileRead.clear();
    // kNobody lies below every user id, so this drops the joined text however far it had got.
    changedAt(kNobody);
}

bool RoomDisplayNameComposition::isComplete() const
{
    return m_kind != Kind::Members || m_nextToRead >= m_memberIdsToRead.size();
}

int RoomDisplayNameComposition::readMembers(UserEngine *userEngine, int limit)
{
    if (isComplete() || limit <= 0)
        return 0;
    // With 2500 ids and a limit of 1000 the calls cover 1000, 1000 and 500. Ids of members who
    // have left count too, so the position moves past them.
    const qsizetype count = qMin<qsizetype>(limit, m_memberIdsToRead.size() - m_nextToRead);
    QList<qint64> sliceIds;
    sliceIds.reserve(count);
    for (qsizetype index = m_nextToRead; index < m_nextToRead + count; ++index) {
        const qint64 userId = m_memberIdsToRead.at(index);
        // Someone removed after startMembers is still in the id list; reading his name now would
        // bring him back.
        if (!m_leftWhileRead.contains(userId))
            sliceIds.append(userId);
    }
    // A failed read throws before anything moves on: the slice is read again next time.
    const UserSet users = userEngine->usersByUserIds(FlatSet<qint64>(sliceIds));
    for (const User &user : users)
        m_memberNames.insert(user.userId(), user.displayName());
    m_nextToRead += count;
    changedAt(kNobody);
    if (isComplete()) {
        // With the list empty and the position at 0, isComplete stays true.
        m_memberIdsToRead.clear();
        m_nextToRead = 0;
        m_leftWhileRead.clear();
    }
    return int(count);
}

void RoomDisplayNameComposition::addMember(qint64 userId, const QString &displayName)
{
    if (m_kind != Kind::Members)
        return;
    m_leftWhileRead.remove(userId);
    m_memberNames.insert(userId, displayName);
    changedAt(userId);
}

void RoomDisplayNameComposition::removeMember(qint64 userId)
{
    if (m_kind != Kind::Members)
        return;
    // Noted even when no name is held yet, since his id may be waiting in a later slice.
    if (!isComplete())
        m_leftWhileRead.insert(userId);
    if (m_memberNames.remove(userId) > 0)
        changedAt(userId);
}

bool RoomDisplayNameComposition::setMemberName(qint64 userId, const QString &displayName)
{
    // A member whose name has not been read is not added here. False means the shown name is
    // unaffected.
    const auto it = m_memberNames.find(userId);
    if (it == m_memberNames.end() || *it == displayName)
        return false;
    *it = displayName;
    changedAt(userId);
    return true;
}

QMap<qint64, QString> RoomDisplayNameComposition::takeMemberNames()
{
    // Leaves no members behind, so name falls back to the room id afterwards.
    changedAt(kNobody);
    return std::exchange(m_memberNames, {});
}

bool RoomDisplayNameComposition::listsMemberFor(qint64 memberId, qint64 viewerId) const
{
    return m_kind == Kind::Members && !(m_isPrivate && memberId == viewerId);
}

qsizetype RoomDisplayNameComposition::listedCount(qint64 viewerId) const
{
    if (m_kind != Kind::Members)
        return 0;
    // In a private room of users 3 and 4, user 3 is shown one name and an outsider two.
    return m_memberNames.size() - (m_isPrivate && m_memberNames.contains(viewerId) ? 1 : 0);
}

QString RoomDisplayNameComposition::name(qint64 viewerId) const
{
    switch (m_kind) {
    case Kind::Missing:
        return QString::number(m_roomId);
    case Kind::Named:
        return m_roomName;
    case Kind::Members:
        break;
    }
    // Joined afresh on each call, because the text depends on the viewer; m_joined holds only the
    // list of every member.
    if (m_isPrivate && m_memberNames.contains(viewerId))
        return orRoomId(joinedWithout(viewerId));
    // Replaces a text that joinNames left half done, and clears its position with it. If members
    // are still being read, the names so far are joined, and the next slice drops the result.
    if (!m_isJoinedCurrent) {
        m_joined = joinedWithout(kNobody);
        m_isJoinedCurrent = true;
        m_joinedUpTo.reset();
    }
    return orRoomId(m_joined);
}

bool RoomDisplayNameComposition::isJoined() const
{
    // A private room's members are each shown the others' names, cut for each of them.
    return m_kind != Kind::Members || m_isPrivate || m_isJoinedCurrent;
}

int RoomDisplayNameComposition::joinNames(int limit)
{
    // Waits until all members are read, as every slice read would discard the text again.
    if (isJoined() || !isComplete() || limit <= 0)
        return 0;
    // Resumes by key, not by a kept iterator, so the map may change between calls.
    auto it = m_joinedUpTo ? m_memberNames.upperBound(*m_joinedUpTo) : m_memberNames.cbegin();
    if (!m_joinedUpTo)
        m_joined.clear();
    int joinedCount = 0;
    for (; it != m_memberNames.cend() && joinedCount < limit; ++it, ++joinedCount) {
        // No position means no name joined yet, also across calls: with a limit of 2, "A, B" is
        // followed by ", C".
        if (m_joinedUpTo)
            m_joined += kSeparator;
        m_joined += *it;
        m_joinedUpTo = it.key();
    }
    // An empty map ends here at once: the text is current although 0 is returned.
    if (it == m_memberNames.cend()) {
        m_isJoinedCurrent = true;
        m_joinedUpTo.reset();
    }
    return joinedCount;
}

// With names joined up to user 20, a change at user 30 keeps the text, while one at user 15 or 20
// drops it. A finished text is dropped by any change, even a member added at the end.
void RoomDisplayNameComposition::changedAt(qint64 userId)
{
    // Names joined so far stay good while the change lies after them.
    if (m_isJoinedCurrent || !m_joinedUpTo || userId <= *m_joinedUpTo) {
        m_isJoinedCurrent = false;
        m_joinedUpTo.reset();
        m_joined.clear();
    }
}

QString RoomDisplayNameComposition::joinedWithout(qint64 leftOutUserId) const
{
    // Slightly too long, as it counts a separator for each name and the left-out member too; it
    // only serves to reserve the space once.
    qsizetype length = 0;
    for (auto it = m_memberNames.cbegin(); it != m_memberNames.cend(); ++it)
        length += it->size() + kSeparator.size();
    QString joined;
    joined.reserve(length);
    bool isFirst = true;
    for (auto it = m_memberNames.cbegin(); it != m_memberNames.cend(); ++it) {
        if (it.key() == leftOutUserId)
            continue;
        // A flag and not a test for empty text, so that an empty first name still gets its
        // separator.
        if (!isFirst)
            joined += kSeparator;
        joined += *it;
        isFirst = false;
    }
    return joined;
}

QString RoomDisplayNameComposition::orRoomId(const QString &joined) const
{
    // Applies to a room without members, to a private room's only member, and to a lone member
    // with an empty name.
    return joined.isEmpty() ? QString::number(m_roomId) : joined;
}
