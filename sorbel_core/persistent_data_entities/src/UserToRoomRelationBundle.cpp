/*
 * Holds room memberships three times: as one full list, indexed by user and indexed by room, so
 * that queries from either side need no scan of the whole. Insertions and removals must update
 * both indexes alike, as queries on one are not checked against the other. The full list may lag
 * behind: a removal only marks it stale, and all() rebuilds it from the index by user when next
 * asked. The paged queries and the co-member search rely on each set's order, by room id within a
 * user and by user id within a room.
 */
#include "UserToRoomRelationBundle.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <algorithm>
#include <queue>
#include <type_traits>
#include <utility>
#include <vector>

UserToRoomRelationBundle::UserToRoomRelationBundle(const UserToRoomRelationSet &all)
    : m_all(all)
{
    for (const UserToRoomRelation &relation : m_all) {
        // The index creates an empty set for an id seen for the first time, so the insert needs no
        // check.
        m_relationsByUserId[relation.userId()].insert(relation);
        m_relationsByRoomId[relation.roomId()].insert(relation);
    }
}

void UserToRoomRelationBundle::insert(const UserToRoomRelation &relation)
{
    // A stale list is made anew from the index by user, which gets the membership below.
    if (!m_isAllStale)
        m_all.insert(relation);
    m_relationsByUserId[relation.userId()].insert(relation);
    m_relationsByRoomId[relation.roomId()].insert(relation);
}

void UserToRoomRelationBundle::remove(qint64 userId, qint64 roomId)
{
    // Postponing the work lets a run of removals cost one rebuild instead of one list update each.
    // Until then m_all still contains the removed membership, so it must be read through all().
    m_isAllStale = true;
    removeFromIndex(&m_relationsByUserId, userId, userId, roomId);
    removeFromIndex(&m_relationsByRoomId, roomId, userId, roomId);
}

// Serves both indexes: key is the user id for one and the room id for the other, while the pair
// names the membership to take out. An unknown key is ignored.
template<typename Index>
void UserToRoomRelationBundle::removeFromIndex(Index *index, qint64 key, qint64 userId, qint64 roomId)
{
    const auto it = index->find(key);
    if (it == index->end()) {
        return;
    }
    UserToRoomRelationSet &relations = [&it]() -> UserToRoomRelationSet & {
        // The two containers reach the stored set differently, through second in std::map and
        // through value() in the other; if constexpr compiles just the fitting branch. The lambda
        // returns a reference so that the removal below acts on the stored set, not on a copy.
        if constexpr (std::is_same_v<Index, std::map<qint64, UserToRoomRelationSet>>)
            return it->second;
        else
            return it.value();
    }();
    relations.removeByUserIdAndRoomId(userId, roomId);
    // Dropping empty sets keeps ids without memberships out of the index. The erase also ends the
    // life of the set behind relations, so nothing may use it afterwards.
    if (relations.isEmpty()) {
        index->erase(it);
    }
}

// Returns one page of a room's members; passing the last id of a page as afterUserId gives the
// next one. A limit of 0 or less gives an empty page, unlike in relationsBetween, where a negative
// limit means no limit.
FlatSet<qint64> UserToRoomRelationBundle::memberUserIdsAfter(
    qint64 roomId, qint64 afterUserId, int limit) const
{
    QList<qint64> userIds;
    const auto it = m_relationsByRoomId.constFind(roomId);
    if (it == m_relationsByRoomId.constEnd() || limit <= 0)
        return FlatSet<qint64>(userIds);
    // The room's set ascends by user id.
    const QList<UserToRoomRelation> &relations = it->relations();
    // Finds the first member strictly above afterUserId, which need not be a member itself. With
    // members 3, 7, 12, a start after 5 and limit 1 gives 7, and a start after 7 gives 12.
    auto member = std::upper_bound(relations.cbegin(), relations.cend(), afterUserId,
        [](qint64 userId, const UserToRoomRelation &relation) { return userId < relation.userId(); });
    for (; member != relations.cend() && userIds.size() < limit; ++member)
        userIds.append(member->userId());
    return FlatSet<qint64>(userIds);
}

const UserToRoomRelationSet &UserToRoomRelationBundle::all() const
{
    // Although const, this writes members when the list is stale, so threads sharing a bundle need
    // a lock even for this call.
    if (m_isAllStale) {
        // The index by user ascends by user id, and each user's set by room id: the sets one
        // after another are the list in order.
        QList<UserToRoomRelation> relations;
        // The old size is merely a capacity hint; it may still count removed memberships.
        relations.reserve(m_all.size());
        for (const auto &[userId, userRelations] : m_relationsByUserId)
            relations.append(userRelations.relations());
        m_all = UserToRoomRelationSet(relations);
        m_isAllStale = false;
        ++m_allRebuildCount;
    }
    return m_all;
}

// Returns the memberships above after, up to and including through, compared by user id first and
// room id second. With after (5, 20) and through (7, 10), the memberships (5, 30), (6, 1) and (7,
// 10) are returned, while (5, 20) and (7, 11) are not.
QList<UserToRoomRelation> UserToRoomRelationBundle::relationsBetween(
    std::pair<qint64, qint64> after, std::pair<qint64, qint64> through, int limit) const
{
    QList<UserToRoomRelation> relations;
    // Each user's set ascends by room id.
    for (auto it = m_relationsByUserId.lower_bound(after.first); it != m_relationsByUserId.end(); ++it) {
        for (const UserToRoomRelation &relation : it->second) {
            const std::pair key(relation.userId(), relation.roomId());
            // The walk starts at the first user of the range, whose sets may hold rooms at or
            // below the lower bound; these are skipped.
            if (key <= after)
                continue;
            // Keys ascend over the whole walk, so the first one beyond through ends it. Testing
            // the limit before appending makes 0 return nothing.
            if (through < key || (limit >= 0 && relations.size() >= limit))
                return relations;
            relations.append(relation);
        }
    }
    return relations;
}

UserToRoomRelation UserToRoomRelationBundle::relationByUserIdAndRoomId(qint64 userId, qint64 roomId) const
{
    const auto it = m_relationsByUserId.find(userId);
    // A user without memberships gives the null relation.
    return it == m_relationsByUserId.end() ? UserToRoomRelation()
                                           : it->second.relationByUserIdAndRoomId(userId, roomId);
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByUserId(qint64 userId) const
{
    const auto it = m_relationsByUserId.find(userId);
    return it == m_relationsByUserId.end() ? UserToRoomRelationSet() : it->second;
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByRoomId(qint64 roomId) const
{
    // An unknown room gives a default-constructed, empty set.
    return m_relationsByRoomId.value(roomId);
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByRoomIds(const FlatSet<qint64> &roomIds) const
{
    QList<UserToRoomRelation> relations;
    for (const qint64 roomId : roomIds) {
        const auto it = m_relationsByRoomId.constFind(roomId);
        if (it != m_relationsByRoomId.cend()) {
            // The list grows room by room and so is not ordered by user: rooms 1 and 2 with users
            // 3, 8 and 5 give users 3, 8, 5. Ordering is left to the set's constructor.
            relations.append(it->relations());
        }
    }
    return UserToRoomRelationSet(relations);
}

qsizetype UserToRoomRelationBundle::memberCountByRoomId(qint64 roomId) const
{
    const auto it = m_relationsByRoomId.constFind(roomId);
    return it == m_relationsByRoomId.cend() ? 0 : it->size();
}

// A user with at least one membership counts as a co-member of itself.
bool UserToRoomRelationBundle::isCoMember(qint64 userId, qint64 otherUserId) const
{
    const auto user = m_relationsByUserId.find(userId);
    const auto other = m_relationsByUserId.find(otherUserId);
    if (user == m_relationsByUserId.cend() || other == m_relationsByUserId.cend())
        return false;
    // Both ascend by room id: one merge finds a common room.
    const UserToRoomRelationSet &userRelations = user->second;
    const UserToRoomRelationSet &otherRelations = other->second;
    auto a = userRelations.begin();
    auto b = otherRelations.begin();
    // The side with the smaller room id moves on, as that room cannot occur later on the other
    // side. For rooms 2, 5, 9 and 3, 5 the steps are 2 against 3, 5 against 3, then 5 against 5,
    // which is a match.
    while (a != userRelations.end() && b != otherRelations.end()) {
        if (a->roomId() == b->roomId())
            return true;
        if (a->roomId() < b->roomId())
            ++a;
        else
            ++b;
    }
    return false;
}

// Pages through the distinct users who share a room with userId, ascending. The user's own id is
// not filtered out and appears when it lies above afterUserId.
FlatSet<qint64> UserToRoomRelationBundle::coMemberUserIdsAfter(
    qint64 userId, qint64 afterUserId, int limit) const
{
    QList<qint64> userIds;
    const auto user = m_relationsByUserId.find(userId);
    if (limit <= 0 || user == m_relationsByUserId.cend())
        return FlatSet<qint64>(userIds);
    // One cursor per room, at its first member above afterUserId: a room's memberships ascend
    // by user id. The heap hands out the smallest next id of all the rooms.
    using Cursor = std::pair<UserToRoomRelationSet::const_iterator, UserToRoomRelationSet::const_iterator>;
    // std::priority_queue puts the greatest element on top, so the comparison is reversed to bring
    // up the smallest user id.
    const auto isAfter
        = [](const Cursor &a, const Cursor &b) { return a.first->userId() > b.first->userId(); };
    std::priority_queue<Cursor, std::vector<Cursor>, decltype(isAfter)> cursors(isAfter);
    for (const UserToRoomRelation &membership : user->second) {
        const auto room = m_relationsByRoomId.constFind(membership.roomId());
        if (room == m_relationsByRoomId.cend())
            continue;
        const auto first = std::partition_point(room->begin(), room->end(),
            [afterUserId](const UserToRoomRelation &relation) { return relation.userId() <= afterUserId; });
        // Rooms with no member left get no cursor, so a cursor in the heap can be dereferenced
        // without a check.
        if (first != room->end())
            cursors.emplace(first, room->end());
    }
    while (!cursors.empty() && userIds.size() < limit) {
        // Copied because pop() destroys the element that top() refers to.
        Cursor cursor = cursors.top();
        cursors.pop();
        const qint64 nextUserId = cursor.first->userId();
        // Ids leave the heap in ascending order, so repeats are adjacent and comparing with the
        // last one is enough. For rooms with members 3, 7 and 7, 9, a start after 3 and limit 2,
        // the heap yields 7, 7, 9 and the result is 7, 9.
        if (userIds.isEmpty() || userIds.constLast() != nextUserId)
            userIds.append(nextUserId);
        if (++cursor.first != cursor.second)
            cursors.push(cursor);
    }
    return FlatSet<qint64>(userIds);
}

QString UserToRoomRelationBundle::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserToRoomRelationBundle::toString")),
        QString());
    // Asks all() instead of reading m_all, whose size is out of date after a removal; logging can
    // therefore trigger the rebuild.
    builder.add(QStringLiteral("m_all.size()"), QString::number(all().size()));
    return builder.toString();
}
