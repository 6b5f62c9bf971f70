#pragma once

#include "FlatSet.h"
#include "User.h"
#include "UserSet.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

// User accounts: creation, update, the cascading deletion and the user queries.
// Reached through Engine; only the engine creates the implementation.
class UserEngine : public QObject
{
public:
    explicit UserEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual qint64 nextUserId() = 0;
    virtual void createUser(const User &user) = 0;
    virtual void updateUser(const User &user) = 0;
    virtual void deleteUserByUserId(qint64 userId) = 0;
    virtual UserSet allUsers() = 0;
    // Whether any account exists, whatever its status: at most one account is read.
    virtual bool hasAnyUser() = 0;
    // The accounts whose id is above afterUserId, ascending id, at most limit of them: one slice
    // of a walk over every account that reads no more than the slice.
    virtual UserSet usersAfterUserId(qint64 afterUserId, int limit) = 0;
    virtual User userByUserId(qint64 userId) = 0;
    // The same account, which the cache does not keep when it has to read it for this: for a
    // look at many accounts once (a restore checks the account of each stored session) that
    // is to leave the cache as it was.
    virtual User peekUserByUserId(qint64 userId) = 0;
    virtual User userByUserName(const QString &userName) = 0;
    virtual UserSet usersByUserIds(const FlatSet<qint64> &userIds) = 0;
    virtual UserSet usersByRoomId(qint64 roomId) = 0;
    virtual FlatSet<qint64> userIdsByRoomId(qint64 roomId) = 0;
    virtual FlatSet<qint64> adminAndCoMemberUserIdsByUserId(qint64 userId) = 0;
    // The ids of the administrators, read without the other accounts.
    virtual FlatSet<qint64> adminUserIds() = 0;
};
