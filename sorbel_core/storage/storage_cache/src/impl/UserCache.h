#pragma once

#include "UserDao.h"
#include "UserIndex.h"

#include <QString>

#include <deque>

namespace storage_cache_impl {

// The users in memory in front of the user table. A user asked for by id or by name is read
// alone and kept; the administrators are read together the first time they are asked for; the
// table is walked in ascending id slice by slice (selectUsersAfterUserId, loadNextSlice), and
// read whole only by what asks for every user at once. Once every user is held, every read is
// answered from memory. Writes go to the database first; the memory changes only after the
// database call has returned.
class UserCache : public UserDao
{
public:
    // The data-access object is not owned.
    explicit UserCache(UserDao *userDao);
    ~UserCache() override;
    UserCache(const UserCache &) = delete;
    UserCache &operator=(const UserCache &) = delete;

    qint64 nextUserId() override;
    void insertOrReplaceUser(const User &user) override;
    void deleteUserByUserId(qint64 userId) override;
    User selectUserByUserId(qint64 userId) override;
    User peekUserByUserId(qint64 userId) override;
    User selectUserByUserName(const QString &userName) override;
    UserSet selectAllUsers() override;
    UserSet selectUsersByIsAdmin(bool isAdmin) override;
    bool hasAnyUser() override;
    UserSet selectUsersAfterUserId(qint64 afterUserId, int limit) override;

    // Reads the next slice of at most rows users of the walk over the table; true once every
    // user is held.
    bool loadNextSlice(int rows);

    // Forgets every user; reads start again from the table. What was held is set aside and
    // freed by releaseRetiredSlice, so that forgetting many users costs no more than a slice.
    void clear();
    // Frees at most rows users of each kind and rows names set aside by clear; true once none
    // is left.
    bool releaseRetiredSlice(int rows);
    // The users set aside by clear and not freed yet.
    qsizetype retiredUserCount() const;
    // Whether every user is held.
    bool isLoaded() const { return m_index.isComplete(); }

    // UserCache[<number of users held>]
    QString toString() const;

private:
    // Takes the walk on by at most limit users (the rest of the table for a negative limit).
    UserSet readNextSlice(int limit);

    UserDao *m_userDao;
    UserIndex m_index;
    // What clear set aside, oldest first.
    std::deque<UserIndex> m_retiredIndexes;
    bool m_holdsEveryAdmin = false;
};

} // namespace storage_cache_impl
