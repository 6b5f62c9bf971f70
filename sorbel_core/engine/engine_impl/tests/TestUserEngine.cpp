/*
 * Answers user lookups from the user and membership DAOs, keeping no copy of its own, so a user
 * added to storage is found at once. Writes and the lookups without an answer here mark the
 * running test as failed.
 */
#include "TestUserEngine.h"

#include "Storage.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"

#include <gtest/gtest.h>

TestUserEngine::TestUserEngine(Storage *storage, QObject *parent)
    : UserEngine(parent)
    , m_storage(storage)
{ }

qint64 TestUserEngine::nextUserId()
{
    return m_storage->userDao()->nextUserId();
}

void TestUserEngine::createUser(const User &)
{
    // ADD_FAILURE() records the failure and lets the function go on, so the caller continues with
    // nothing written.
    ADD_FAILURE() << "the test user engine does not write";
}

void TestUserEngine::updateUser(const User &)
{
    ADD_FAILURE() << "the test user engine does not write";
}

void TestUserEngine::deleteUserByUserId(qint64)
{
    ADD_FAILURE() << "the test user engine does not write";
}

UserSet TestUserEngine::allUsers()
{
    return m_storage->userDao()->selectAllUsers();
}

User TestUserEngine::userByUserId(qint64 userId)
{
    return m_storage->userDao()->selectUserByUserId(userId);
}

User TestUserEngine::userByUserName(const QString &userName)
{
    return m_storage->userDao()->selectUserByUserName(userName);
}

User TestUserEngine::userByEmailAddress(const QString &)
{
    ADD_FAILURE() << "not answered by the test user engine";
    // Needed because execution continues after the recorded failure; the caller gets a
    // default-made user.
    return User();
}

UserSet TestUserEngine::usersByUserIds(const FlatSet<qint64> &userIds)
{
    return allUsers().usersByUserIds(userIds);
}

// Takes the member ids from the relations and then filters the full user list by them, so two DAO
// reads serve one call.
UserSet TestUserEngine::usersByRoomId(qint64 roomId)
{
    return allUsers().usersByUserIds(userIdsByRoomId(roomId));
}

FlatSet<qint64> TestUserEngine::userIdsByRoomId(qint64 roomId)
{
    return m_storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId).userIds();
}

FlatSet<qint64> TestUserEngine::adminAndCoMemberUserIdsByUserId(qint64)
{
    ADD_FAILURE() << "not answered by the test user engine";
    return FlatSet<qint64>();
}
