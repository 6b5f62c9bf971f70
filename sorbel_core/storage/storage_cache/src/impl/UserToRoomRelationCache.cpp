/*
 * Answers membership questions from an in-memory bundle as far as the walk over the table has
 * come, and from the table beyond that. A read first checks m_isComplete, holds or holdsUser to
 * see whether the bundle may answer; many of the reads that go to the table also call wantLoad, so
 * that loadNextSlice gets called and later reads need no query. A write goes to the table, drops
 * the co-member sets, adjusts the member counts, reports a changed membership and updates the
 * bundle last. The state has no lock of its own, so calls must come one at a time.
 */
#include "UserToRoomRelationCache.h"

#include "UserToRoomRelationBundle.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace storage_cache_impl {

UserToRoomRelationCache::UserToRoomRelationCache(
    UserToRoomRelationDao *userToRoomRelationDao, qsizetype maxRememberedCoMemberIds)
    : m_userToRoomRelationDao(userToRoomRelationDao)
    , m_maxRememberedCoMemberIds(maxRememberedCoMemberIds)
{ }

// Defined here and not in the header, because the unique_ptr member can delete the bundle only
// where its type is complete; the header merely declares it.
UserToRoomRelationCache::~UserToRoomRelationCache() = default;

void UserToRoomRelationCache::insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation)
{
    // A new membership changes what the user may read; new properties of an existing one do
    // not. The membership is looked up first to tell the two apart.
    const bool isNewMembership
        = selectUserToRoomRelationByUserIdAndRoomId(relation.userId(), relation.roomId()).isNull();
    // An exception here leaves the method before the co-member sets, the counts and the bundle are
    // adjusted for a write that did not happen.
    m_userToRoomRelationDao->insertOrReplaceUserToRoomRelation(relation);
    forgetCoMembers();
    // A counted room with 5 members goes to 6 for a new membership and stays at 5 when an existing
    // one is replaced.
    if (isNewMembership)
        countMember(relation.roomId(), 1);
    if (isNewMembership && m_membershipChangedHandler)
        m_membershipChangedHandler(relation.userId());
    // Checked after the database call, which may have cleared the cache (a rollback).
    if (holds(relation.userId(), relation.roomId()))
        m_bundlePtr->insert(relation);
}

void UserToRoomRelationCache::deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    // Read before the delete, since afterwards nothing tells whether the row was there. For an
    // absent membership the count stays and the handler is not called.
    const bool existed = !selectUserToRoomRelationByUserIdAndRoomId(userId, roomId).isNull();
    m_userToRoomRelationDao->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
    forgetCoMembers();
    if (existed)
        countMember(roomId, -1);
    if (existed && m_membershipChangedHandler)
        m_membershipChangedHandler(userId);
    // A pair the walk has not reached is not in the bundle, and later slices will not find it in
    // the table any more.
    if (holds(userId, roomId))
        m_bundlePtr->remove(userId, roomId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByUserId(qint64 userId)
{
    if (holdsUser(userId))
        return m_bundlePtr->relationsByUserId(userId);
    wantLoad();
    return m_userToRoomRelationDao->selectUserToRoomRelationsByUserId(userId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByRoomId(qint64 roomId)
{
    // The walk goes by user id first, so a room's members may lie anywhere in the table. A partial
    // walk, however long, cannot show that it has met them all.
    if (m_isComplete)
        return m_bundlePtr->relationsByRoomId(roomId);
    wantLoad();
    return m_userToRoomRelationDao->selectUserToRoomRelationsByRoomId(roomId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByRoomIds(
    const FlatSet<qint64> &roomIds)
{
    if (m_isComplete)
        return m_bundlePtr->relationsByRoomIds(roomIds);
    wantLoad();
    return m_userToRoomRelationDao->selectUserToRoomRelationsByRoomIds(roomIds);
}

UserToRoomRelationSet UserToRoomRelationCache::selectAllUserToRoomRelations()
{
    // The negative limit reads to the table's end, so after this call the bundle exists and holds
    // everything.
    if (!m_isComplete)
        readNextSlice(-1);
    return m_bundlePtr->all();
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsAfter(
    qint64 afterUserId, qint64 afterRoomId, int limit)
{
    if (limit == 0)
        return UserToRoomRelationSet();
    const std::pair after(afterUserId, afterRoomId);
    // Pairs compare by user id first and room id second, as the walk does. With the walk at (5,
    // 3), a read after (5, 4) goes to the table alone, while one after (5, 2) or (5, 3) can use
    // memory and take the walk on from there.
    const std::pair walked(m_walkedThroughUserId, m_walkedThroughRoomId);
    // Beyond the cache's walk: from the table alone.
    if (!m_isComplete && walked < after)
        return m_userToRoomRelationDao->selectUserToRoomRelationsAfter(afterUserId, afterRoomId, limit);
    // What the walk holds is answered from memory.
    QList<UserToRoomRelation> relations;
    // No bundle exists before the first slice. A read from the lowest possible pair then finds
    // nothing in memory and starts the walk itself.
    if (m_bundlePtr) {
        constexpr qint64 Highest = std::numeric_limits<qint64>::max();
        // Once complete, the walk's position is no longer a valid upper bound: a membership
        // inserted later may lie beyond it, so the highest possible pair is used.
        relations = m_bundlePtr->relationsBetween(
            after, m_isComplete ? std::pair(Highest, Highest) : walked, limit);
    }
    // The rest takes the cache's own walk on, so that the table is read once for both walks.
    if (!m_isComplete && (limit < 0 || relations.size() < limit))
        relations.append(readNextSlice(limit < 0 ? -1 : limit - int(relations.size())).relations());
    // With a limit of 10 and 7 rows from memory, the walk is asked for 3 more. Those follow the 7
    // in the table's order, so appending them is enough.
    return UserToRoomRelationSet(relations);
}

UserToRoomRelation UserToRoomRelationCache::selectUserToRoomRelationByUserIdAndRoomId(
    qint64 userId, qint64 roomId)
{
    if (holds(userId, roomId))
        return m_bundlePtr->relationByUserIdAndRoomId(userId, roomId);
    wantLoad();
    return m_userToRoomRelationDao->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId);
}

FlatSet<qint64> UserToRoomRelationCache::selectCoMemberUserIdsByUserId(qint64 userId)
{
    const auto it = m_coMemberUserIdsByUserId.constFind(userId);
    if (it != m_coMemberUserIdsByUserId.cend())
        return it.value();
    // Goes through this class's own read, so that a user the walk has not passed also calls
    // wantLoad; the co-member query below does not do so itself.
    const FlatSet<qint64> roomIds = selectUserToRoomRelationsByUserId(userId).roomIds();
    // Not remembered: a user without memberships costs this one lookup, and a set held for each
    // of many such users (every account asked about once) would grow without need.
    if (roomIds.isEmpty())
        return {};
    // Held: the rooms' member lists, each ascending by user id, merged into one ascending list,
    // without copying the members' memberships or sorting them. Otherwise the table's join reads
    // the member ids alone, without their memberships' properties.
    const FlatSet<qint64> coMemberUserIds = m_isComplete
        ? m_bundlePtr->coMemberUserIdsAfter(
            userId, std::numeric_limits<qint64>::min(), std::numeric_limits<int>::max())
        : m_userToRoomRelationDao->selectCoMemberUserIdsByUserId(userId);
    rememberCoMembers(userId, coMemberUserIds);
    // The local set is returned and not looked up again, because rememberCoMembers may decline to
    // keep it.
    return coMemberUserIds;
}

qsizetype UserToRoomRelationCache::selectMemberCountByRoomId(qint64 roomId)
{
    if (m_isComplete)
        return m_bundlePtr->memberCountByRoomId(roomId);
    const auto it = m_memberCountByRoomId.constFind(roomId);
    if (it != m_memberCountByRoomId.cend())
        return it.value();
    wantLoad();
    // Counted once: every event to the room's members asks for it.
    const qsizetype count = m_userToRoomRelationDao->selectMemberCountByRoomId(roomId);
    m_memberCountByRoomId.insert(roomId, count);
    return count;
}

bool UserToRoomRelationCache::selectIsCoMember(qint64 userId, qint64 otherUserId)
{
    const auto it = m_coMemberUserIdsByUserId.constFind(userId);
    // A remembered set lists every co-member, so an id missing from it is a final no and needs no
    // query.
    if (it != m_coMemberUserIdsByUserId.cend())
        return it->contains(otherUserId);
    // Both users must lie behind the walk. If one user's memberships were only partly read, a
    // shared room could be missed and the answer would be a wrong no.
    if (holdsUser(userId) && holdsUser(otherUserId))
        return m_bundlePtr->isCoMember(userId, otherUserId);
    wantLoad();
    return m_userToRoomRelationDao->selectIsCoMember(userId, otherUserId);
}

FlatSet<qint64> UserToRoomRelationCache::selectCoMemberUserIdsAfter(
    qint64 userId, qint64 afterUserId, int limit)
{
    if (m_isComplete)
        return m_bundlePtr->coMemberUserIdsAfter(userId, afterUserId, limit);
    wantLoad();
    return m_userToRoomRelationDao->selectCoMemberUserIdsAfter(userId, afterUserId, limit);
}

FlatSet<qint64> UserToRoomRelationCache::selectMemberUserIdsAfter(
    qint64 roomId, qint64 afterUserId, int limit)
{
    if (m_isComplete)
        return m_bundlePtr->memberUserIdsAfter(roomId, afterUserId, limit);
    wantLoad();
    return m_userToRoomRelationDao->selectMemberUserIdsAfter(roomId, afterUserId, limit);
}

// A table of 4 rows read 2 at a time takes three calls: the second slice is still full, so only
// the empty third one shows that the end is reached.
bool UserToRoomRelationCache::loadNextSlice(int rows)
{
    // At least 1, because a limit of 0 would never move the walk on and a negative one would read
    // the whole rest of the table at once.
    if (!m_isComplete)
        readNextSlice(qMax(1, rows));
    return m_isComplete;
}

void UserToRoomRelationCache::clear()
{
    // The bundle, the completeness flag and the position must be reset together: a position kept
    // without its bundle would make the new walk skip every row before it.
    m_bundlePtr.reset();
    m_isComplete = false;
    m_walkedThroughUserId = std::numeric_limits<qint64>::min();
    m_walkedThroughRoomId = std::numeric_limits<qint64>::min();
    forgetCoMembers();
    // The counts may include writes that a rollback has undone, so they are counted anew on the
    // table.
    m_memberCountByRoomId.clear();
}

void UserToRoomRelationCache::setMembershipChangedHandler(std::function<void(qint64 userId)> handler)
{
    m_membershipChangedHandler = std::move(handler);
}

void UserToRoomRelationCache::setLoadWantedHandler(std::function<void()> handler)
{
    m_loadWantedHandler = std::move(handler);
}

QString UserToRoomRelationCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    if (m_bundlePtr)
        builder.add(QStringLiteral("m_bundlePtr->toString()"), m_bundlePtr->toString());
    return builder.toString();
}

bool UserToRoomRelationCache::holds(qint64 userId, qint64 roomId) const
{
    if (m_isComplete)
        return true;
    // With the walk at (5, 3), the pairs (4, 900) and (5, 3) are held and (5, 4) is not. The
    // bundle is tested as well, because the starting position is itself a pair that would pass the
    // comparison before anything was read.
    return m_bundlePtr
        && std::pair(userId, roomId) <= std::pair(m_walkedThroughUserId, m_walkedThroughRoomId);
}

bool UserToRoomRelationCache::holdsUser(qint64 userId) const
{
    // Strictly less, unlike in holds: with the walk at (5, 3) there may be an unread (5, 4), so
    // user 4 is fully held but user 5 is not yet.
    return m_isComplete || (m_bundlePtr && userId < m_walkedThroughUserId);
}

UserToRoomRelationSet UserToRoomRelationCache::readNextSlice(int limit)
{
    // Kept only once the database call has returned: a failed read changes nothing.
    if (!m_bundlePtr && limit < 0) {
        m_bundlePtr = std::make_unique<UserToRoomRelationBundle>(
            m_userToRoomRelationDao->selectAllUserToRoomRelations());
        // The position stays at its start on this path. The methods that use it look at
        // m_isComplete first, so it no longer decides anything.
        m_isComplete = true;
        return m_bundlePtr->all();
    }
    const UserToRoomRelationSet slice = m_userToRoomRelationDao->selectUserToRoomRelationsAfter(
        m_walkedThroughUserId, m_walkedThroughRoomId, limit);
    // An empty table gets a bundle too, since readers use m_bundlePtr without a test once
    // m_isComplete is set.
    if (!m_bundlePtr)
        m_bundlePtr = std::make_unique<UserToRoomRelationBundle>(UserToRoomRelationSet());
    for (const UserToRoomRelation &relation : slice)
        m_bundlePtr->insert(relation);
    // An empty slice has no last row and leaves the position where it was. Otherwise the last row
    // is the highest pair read, as the rows come in ascending order.
    if (!slice.isEmpty()) {
        m_walkedThroughUserId = slice.relations().constLast().userId();
        m_walkedThroughRoomId = slice.relations().constLast().roomId();
    }
    // A slice short of its limit reached the table's end.
    if (limit < 0 || slice.size() < limit)
        m_isComplete = true;
    return slice;
}

void UserToRoomRelationCache::wantLoad()
{
    // Without a handler the table goes on answering until some other call takes the walk to its
    // end.
    if (m_loadWantedHandler)
        m_loadWantedHandler();
}

void UserToRoomRelationCache::rememberCoMembers(qint64 userId, const FlatSet<qint64> &coMemberUserIds)
{
    const qsizetype cost = coMemberUserIds.size() + 1;
    // With a bound of 10, a set of 10 ids costs 11 and is not kept, nor does it push out the
    // others. A set costing 5 after one costing 6 clears the map first and leaves a total of 5.
    if (cost > m_maxRememberedCoMemberIds)
        return;
    if (m_rememberedCoMemberIds + cost > m_maxRememberedCoMemberIds)
        forgetCoMembers();
    m_coMemberUserIdsByUserId.insert(userId, coMemberUserIds);
    m_rememberedCoMemberIds += cost;
}

void UserToRoomRelationCache::countMember(qint64 roomId, qsizetype change)
{
    // From here on the bundle gives the counts and the map is no longer read, so its entries are
    // dropped instead of being kept up to date.
    if (m_isComplete) {
        m_memberCountByRoomId.clear();
        return;
    }
    // A room that was never counted gets no entry: starting it at 1 would pass for its full count.
    // The next question counts it on the table, which already has this write.
    const auto it = m_memberCountByRoomId.find(roomId);
    if (it != m_memberCountByRoomId.end())
        it.value() += change;
}

void UserToRoomRelationCache::forgetCoMembers()
{
    // The map and its total must be reset together; a total left behind would make later sets seem
    // to pass the bound and clear the map too early.
    m_coMemberUserIdsByUserId.clear();
    m_rememberedCoMemberIds = 0;
}

} // namespace storage_cache_impl
