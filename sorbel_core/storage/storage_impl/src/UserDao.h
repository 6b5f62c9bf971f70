#pragma once

#include "FlatSet.h"
#include "User.h"
#include "UserSet.h"

#include <QString>
#include <QtGlobal>

// Data access to the user accounts. Every operation throws DataLayerException when the
// database fails.
class UserDao
{
public:
    virtual ~UserDao() = default;

    virtual qint64 nextUserId() = 0;
    // Fails when another user already has the user's name; that user stays as it was.
    virtual void insertOrReplaceUser(const User &user) = 0;
    virtual void deleteUserByUserId(qint64 userId) = 0;
    // The null user when there is none.
    virtual User selectUserByUserId(qint64 userId) = 0;
    // The same user; a cache in front of the table answers from what it holds, and does not
    // keep a user that it has to read for this.
    virtual User peekUserByUserId(qint64 userId) { return selectUserByUserId(userId); }
    // Exact, case-sensitive match; the null user when there is none.
    virtual User selectUserByUserName(const QString &userName) = 0;
    virtual UserSet selectAllUsers() = 0;
    virtual UserSet selectUsersByIsAdmin(bool isAdmin) = 0;
    // Whether the table holds any user: at most one row is read.
    virtual bool hasAnyUser() = 0;
    // The users whose id is above afterUserId, ascending id, at most limit of them (every one for a
    // negative limit, none for 0): one slice of a walk over the whole table.
    virtual UserSet selectUsersAfterUserId(qint64 afterUserId, int limit) = 0;
};
