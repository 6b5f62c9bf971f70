#pragma once

#include "UserEngine.h"

class Storage;

// The user lookups that other sub-engines make, answered from storage, until the user engine
// itself takes part in these tests. Its writes are not meant to be called.
class TestUserEngine : public UserEngine
{
public:
    TestUserEngine(Storage *storage, QObject *parent);

    qint64 nextUserId() override;
    void createUser(const User &user) override;
    void updateUser(const User &user) override;
    void deleteUserByUserId(qint64 userId) override;
    UserSet allUsers() override;
    User userByUserId(qint64 userId) override;
    User userByUserName(const QString &userName) override;
    User userByEmailAddress(const QString &emailAddress) override;
    UserSet usersByUserIds(const FlatSet<qint64> &userIds) override;
    UserSet usersByRoomId(qint64 roomId) override;
    FlatSet<qint64> userIdsByRoomId(qint64 roomId) override;
    FlatSet<qint64> adminAndCoMemberUserIdsByUserId(qint64 userId) override;

private:
    Storage *m_storage;
};
