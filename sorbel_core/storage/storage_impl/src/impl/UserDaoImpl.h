#pragma once

#include "UserDao.h"

namespace storage_impl {

class DaoContext;

// Table USER.
class UserDaoImpl : public UserDao
{
public:
    // Creates the table and its indexes when missing.
    explicit UserDaoImpl(DaoContext *daoContext);

    qint64 nextUserId() override;
    void insertOrReplaceUser(const User &user) override;
    void deleteUserByUserId(qint64 userId) override;
    User selectUserByUserId(qint64 userId) override;
    User selectUserByUserName(const QString &userName) override;
    UserSet selectAllUsers() override;
    UserSet selectUsersByIsAdmin(bool isAdmin) override;
    bool hasAnyUser() override;
    UserSet selectUsersAfterUserId(qint64 afterUserId, int limit) override;

private:
    UserSet selectUsers(const char *sql);

    DaoContext *m_daoContext;
};

} // namespace storage_impl
