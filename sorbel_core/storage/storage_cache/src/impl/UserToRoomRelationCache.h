#pragma once

#include "UserToRoomRelationDao.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class UserToRoomRelationBundle;

namespace storage_cache_impl {

// The memberships in memory in front of the membership table: the whole table is read on
// first use, with indexes by user and by room, and every read is answered from memory
// afterwards. Co-member sets are computed per user on demand and remembered until the next
// membership change (not the empty one of a user without memberships). Writes go to the
// database first; the memory changes only after the database call has returned.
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
    UserToRoomRelationSet selectAllUserToRoomRelations() override;
    UserToRoomRelation selectUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    // Every user who shares at least one room with the user, the user included; the empty set
    // for a user without memberships.
    FlatSet<qint64> selectCoMemberUserIdsByUserId(qint64 userId) override;

    // Forgets every membership and co-member set; the next operation reads the table again.
    void clear();
    // Called with the user's id after a write that may have added or removed a membership of
    // that user (not after a change of an existing membership's properties). It runs once the
    // database call has returned, also when the memory update that follows fails.
    void setMembershipChangedHandler(std::function<void(qint64 userId)> handler);
    bool isLoaded() const { return m_bundlePtr != nullptr; }
    // The number of users whose co-member set is remembered.
    qsizetype coMemberSetCount() const { return m_coMemberUserIdsByUserId.size(); }

    // UserToRoomRelationCache[m_bundlePtr->toString()=<bundle>], or UserToRoomRelationCache[]
    // before the first read.
    QString toString() const;

private:
    UserToRoomRelationBundle &loadedBundle();
    // Whether the loaded table holds the membership.
    bool isKnownMembership(qint64 userId, qint64 roomId) const;
    void rememberCoMembers(qint64 userId, const FlatSet<qint64> &coMemberUserIds);
    void forgetCoMembers();

    UserToRoomRelationDao *m_userToRoomRelationDao;
    std::unique_ptr<UserToRoomRelationBundle> m_bundlePtr;
    QHash<qint64, FlatSet<qint64>> m_coMemberUserIdsByUserId;
    qsizetype m_rememberedCoMemberIds = 0;
    qsizetype m_maxRememberedCoMemberIds;
    std::function<void(qint64 userId)> m_membershipChangedHandler;
};

} // namespace storage_cache_impl
