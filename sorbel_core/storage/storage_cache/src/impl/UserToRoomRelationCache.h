#pragma once

#include "UserToRoomRelationDao.h"

#include <QHash>
#include <QString>

#include <functional>
#include <limits>
#include <memory>

class UserToRoomRelationBundle;

namespace storage_cache_impl {

// The memberships in memory in front of the membership table, with indexes by user and by
// room. The table is read in ascending (user id, room id) a slice at a time (loadNextSlice),
// so that no turn reads more than a slice of a large installation; until the walk has reached
// the table's end, a question about a room, or about a user the walk has not passed yet, is
// answered by an indexed query on the table and asks for the walk to go on
// (setLoadWantedHandler). Once every membership is held, every read is answered from memory.
// Co-member sets are computed per user on demand and remembered until the next membership
// change (not the empty one of a user without memberships). Writes go to the database first;
// the memory changes only after the database call has returned, and only for what the walk
// has passed: the rest is read by the walk's later slices.
//
// The remembered co-member sets are bounded: in an installation with large rooms each set holds
// thousands of ids, and remembering one for every user would take more memory than all the
// memberships. When a new set would pass the bound, every remembered set is forgotten first.
class UserToRoomRelationCache : public UserToRoomRelationDao
{
public:
    // About 32 MiB of remembered ids.
    static constexpr qsizetype DefaultMaxRememberedCoMemberIds = 4 * 1024 * 1024;

    // The data-access object is not owned. The bound counts the ids of the remembered sets and
    // one more per set.
    explicit UserToRoomRelationCache(UserToRoomRelationDao *userToRoomRelationDao,
        qsizetype maxRememberedCoMemberIds = DefaultMaxRememberedCoMemberIds);
    ~UserToRoomRelationCache() override;
    UserToRoomRelationCache(const UserToRoomRelationCache &) = delete;
    UserToRoomRelationCache &operator=(const UserToRoomRelationCache &) = delete;

    void insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation) override;
    void deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByUserId(qint64 userId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomId(qint64 roomId) override;
    UserToRoomRelationSet selectUserToRoomRelationsByRoomIds(const FlatSet<qint64> &roomIds) override;
    // Reads what the walk has not reached yet in one go.
    UserToRoomRelationSet selectAllUserToRoomRelations() override;
    // What the walk holds is read from memory; from where the walk stands on, the read takes the
    // walk on (a walk of its own over every membership and the cache's walk read the table once
    // together, and not at all once the memberships are held); beyond it, from the table.
    UserToRoomRelationSet selectUserToRoomRelationsAfter(
        qint64 afterUserId, qint64 afterRoomId, int limit) override;
    UserToRoomRelation selectUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    // Every user who shares at least one room with the user, the user included; the empty set
    // for a user without memberships.
    FlatSet<qint64> selectCoMemberUserIdsByUserId(qint64 userId) override;
    // Kept as memberships come and go: from the indexes once every membership is held, before
    // that counted on the table once per room and then kept up to date by the writes.
    qsizetype selectMemberCountByRoomId(qint64 roomId) override;
    // From the two users' memberships, without listing anybody's co-members.
    bool selectIsCoMember(qint64 userId, qint64 otherUserId) override;
    // A slice of the co-members, without listing the others.
    FlatSet<qint64> selectCoMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) override;
    // A slice of the room's members, from the index by room once every membership is held.
    FlatSet<qint64> selectMemberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) override;

    // Reads the next slice of at most rows memberships of the walk over the table; true once
    // every membership is held.
    bool loadNextSlice(int rows);
    // Forgets every membership and co-member set; the walk starts again from the table's start.
    void clear();
    // Called with the user's id after a write that may have added or removed a membership of
    // that user (not after a change of an existing membership's properties). It runs once the
    // database call has returned, also when the memory update that follows fails.
    void setMembershipChangedHandler(std::function<void(qint64 userId)> handler);
    // Called whenever a read had to go to the table because the walk has not reached its end.
    void setLoadWantedHandler(std::function<void()> handler);
    // Whether every membership is held.
    bool isLoaded() const { return m_isComplete; }
    // The number of users whose co-member set is remembered.
    qsizetype coMemberSetCount() const { return m_coMemberUserIdsByUserId.size(); }

    // UserToRoomRelationCache[m_bundlePtr->toString()=<bundle>], or UserToRoomRelationCache[]
    // before the walk's first slice.
    QString toString() const;

private:
    // Whether the memory holds the membership of the pair, or its absence.
    bool holds(qint64 userId, qint64 roomId) const;
    // Whether the memory holds every membership of the user.
    bool holdsUser(qint64 userId) const;
    // Takes the walk on by at most limit memberships (the rest of the table for a negative limit);
    // the memberships read.
    UserToRoomRelationSet readNextSlice(int limit);
    void wantLoad();
    void rememberCoMembers(qint64 userId, const FlatSet<qint64> &coMemberUserIds);
    // Keeps a counted room's member count up to date after a membership of it came or went.
    void countMember(qint64 roomId, qsizetype change);
    void forgetCoMembers();

    UserToRoomRelationDao *m_userToRoomRelationDao;
    // What the walk has read, kept up to date by the writes; every membership once complete.
    std::unique_ptr<UserToRoomRelationBundle> m_bundlePtr;
    bool m_isComplete = false;
    // The last pair the walk has read.
    qint64 m_walkedThroughUserId = std::numeric_limits<qint64>::min();
    qint64 m_walkedThroughRoomId = std::numeric_limits<qint64>::min();
    QHash<qint64, FlatSet<qint64>> m_coMemberUserIdsByUserId;
    // The member counts of the rooms asked about while the walk has not reached the table's end.
    QHash<qint64, qsizetype> m_memberCountByRoomId;
    qsizetype m_rememberedCoMemberIds = 0;
    qsizetype m_maxRememberedCoMemberIds;
    std::function<void(qint64 userId)> m_membershipChangedHandler;
    std::function<void()> m_loadWantedHandler;
};

} // namespace storage_cache_impl
