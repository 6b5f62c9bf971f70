#pragma once

#include "EngineTimings.h"
#include "UserEngine.h"

#include <chrono>

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class UserEngineImpl : public UserEngine
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDeletionDelay = EngineTimings().userDeletionDelay;

    // The engine becomes the parent; neither pointer is owned. A user set to DeletionInProgress
    // is deleted deletionDelay after the update.
    UserEngineImpl(
        Storage *storage, Engine *engine, std::chrono::milliseconds deletionDelay = defaultDeletionDelay);

    qint64 nextUserId() override;
    // Refused when the id exists, or when another user has the name.
    void createUser(const User &user) override;
    // Refused when the id does not exist, or when another user has the name.
    void updateUser(const User &user) override;
    void deleteUserByUserId(qint64 userId) override;
    UserSet allUsers() override;
    bool hasAnyUser() override;
    UserSet usersAfterUserId(qint64 afterUserId, int limit) override;
    User userByUserId(qint64 userId) override;
    User peekUserByUserId(qint64 userId) override;
    // Exact, case-sensitive match.
    User userByUserName(const QString &userName) override;
    // The first user whose first address equals the given one in any letter case; the null
    // user for an empty address.
    // Reads the users asked for, one by one: never every account.
    UserSet usersByUserIds(const FlatSet<qint64> &userIds) override;
    UserSet usersByRoomId(qint64 roomId) override;
    FlatSet<qint64> userIdsByRoomId(qint64 roomId) override;
    FlatSet<qint64> adminAndCoMemberUserIdsByUserId(qint64 userId) override;
    FlatSet<qint64> adminUserIds() override;

signals:
    void engineEvent(const EngineEvent &event);

private:
    // Logs the refusal when a user other than the given one has the given one's name.
    bool isUserNameTakenByAnotherUser(const User &user);
    void scheduleDeletion(qint64 userId);
    // The deferred deletion: only while the stored user still waits for it.
    void deleteUserIfDeletionStillRequested(qint64 userId);

    Storage *m_storage;
    Engine *m_engine;
    std::chrono::milliseconds m_deletionDelay;
};

} // namespace engine_impl
