#pragma once

#include "User.h"
#include "UserSet.h"

#include <QString>

#include <limits>
#include <map>

namespace storage_cache_impl {

// The users held in memory, with an index by user name. Names are compared exactly (case
// matters), as the user table compares them.
//
// What is held grows in two ways: a walk over the table in ascending id, slice by slice
// (appendSlice), after which every user up to the walk's end is held, sorted by id, and users
// taken one by one (insertOrReplace), held beside them until the walk reaches them. Once the walk
// has reached the table's end (markComplete), every user is held and userSet() is the table.
class UserIndex
{
public:
    // The user held under the id; the null user when none is held.
    User userByUserId(qint64 userId) const;
    // The user held under the name; the null user when none is held.
    User userByUserName(const QString &userName) const;
    // Whether every user whose id is at most the given one is held: a user not held is then
    // not in the table either.
    bool holdsEveryUserUpTo(qint64 userId) const { return userId <= m_walkedThroughUserId; }
    bool isComplete() const { return m_walkedThroughUserId == std::numeric_limits<qint64>::max(); }
    // Where the walk over the table has come: every user up to this id is held.
    qint64 walkedThroughUserId() const { return m_walkedThroughUserId; }

    // Holds the user, replacing the one with the same id; a user whose name changed loses its
    // old name.
    void insertOrReplace(const User &user);
    void removeByUserId(qint64 userId);
    // Takes the walk on from where it stands through throughUserId: slice holds, ascending by id,
    // every user of the table above the walk's end and at most throughUserId.
    void appendSlice(const UserSet &slice, qint64 throughUserId);
    // The walk has reached the table's end.
    void markComplete() { m_walkedThroughUserId = std::numeric_limits<qint64>::max(); }

    // The users the walk has reached, ascending by id: every user once the index is complete.
    const UserSet &walkedUsers() const { return m_walkedUsers; }
    // Up to limit walked users whose id is above afterUserId (every one for a negative limit).
    UserSet walkedUsersAfterUserId(qint64 afterUserId, int limit) const;
    // The administrators among the users held.
    const UserSet &admins() const { return m_admins; }
    qsizetype size() const { return m_walkedUsers.size() + qsizetype(m_usersBeyondWalk.size()); }

    // Drops at most rows users of each kind held (taken one by one, walked from the highest id
    // down) and at most rows names: an index that is no longer used is freed a slice at a time.
    void releaseSlice(qsizetype rows);
    // Neither a user nor a name is held.
    bool isReleased() const { return size() == 0 && m_userIdsByUserName.empty(); }

private:
    // Drops the name under which the held user stands, when it stands under it.
    void forgetName(const User &held);

    UserSet m_walkedUsers;
    // Users above the walk's end, taken one by one. Ordered maps, not hash tables: they grow
    // and shrink a node at a time, never rehashing every user in one call.
    std::map<qint64, User> m_usersBeyondWalk;
    qint64 m_walkedThroughUserId = std::numeric_limits<qint64>::min();
    UserSet m_admins;
    std::map<QString, qint64> m_userIdsByUserName;
};

} // namespace storage_cache_impl
