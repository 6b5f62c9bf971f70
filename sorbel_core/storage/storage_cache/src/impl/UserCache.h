#pragma once

#include "UserDao.h"

#include <QString>

#include <memory>

namespace storage_cache_impl {

class UserIndex;

// The users in memory in front of the user table: the whole table is read on first use and
// every read is answered from memory afterwards. Writes go to the database first; the memory
// changes only after the database call has returned.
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
    User selectUserByUserName(const QString &userName) override;
    UserSet selectAllUsers() override;
    UserSet selectUsersByIsAdmin(bool isAdmin) override;

    // Forgets every user; the next operation reads the table again.
    void clear();
    bool isLoaded() const { return m_userIndexPtr != nullptr; }

    // UserCache[<number of users held>]
    QString toString() const;

private:
    UserIndex &loadedIndex();

    UserDao *m_userDao;
    std::unique_ptr<UserIndex> m_userIndexPtr;
};

} // namespace storage_cache_impl
