/*
 * Checks what the watchers share whatever their rule: evaluation at construction, again on engine
 * events, a signal when the answer changes, independent clones and the end of listening on
 * destruction. Two small watchers expose the moderator helper and the base rule, which the real
 * watchers reach only indirectly or not at all. Changes go through the engine, as its events are
 * what drives a new evaluation.
 */
#include "AdminActionPermissionWatcher.h"
#include "PermissionWatcherTestWorld.h"
#include "SetUserStatusPermissionWatcher.h"
#include "User.h"
#include "UserEngine.h"

#include <memory>

namespace {

// Answers whether the requester moderates a room, through the base class's helper.
class ModeratorProbeWatcher : public PermissionWatcher
{
public:
    ModeratorProbeWatcher(qint64 roomId, qint64 requesterUserId, Engine *engine)
        : PermissionWatcher(requesterUserId, engine, nullptr)
        , m_roomId(roomId)
    {
        // Has to run in this constructor, once m_roomId is set, because the evaluation reads it.
        updatePermission();
    }

    PermissionWatcher *clone(QObject *parent) const override
    {
        auto *watcher = new ModeratorProbeWatcher(m_roomId, m_requesterUserId, m_engine);
        // The constructor takes no parent, so it is set afterwards; from then on the parent owns
        // the clone.
        watcher->setParent(parent);
        return watcher;
    }
    Permission determinePermission() const override
    {
        return Permission(isRoomModerator(m_roomId), QString());
    }

private:
    qint64 m_roomId;
};

// Keeps the base rule.
class RulelessWatcher : public PermissionWatcher
{
public:
    RulelessWatcher(qint64 requesterUserId, Engine *engine)
        : PermissionWatcher(requesterUserId, engine, nullptr)
    {
        // No determinePermission() is defined here, so this call ends in the base version.
        updatePermission();
    }
    PermissionWatcher *clone(QObject *) const override { return nullptr; }
};

class PermissionWatcherLifecycleTest : public PermissionWatcherTestWorld
{
protected:
    void setAdmin(qint64 userId, bool isAdmin)
    {
        User user = engine()->userEngine()->userByUserId(userId);
        user.setIsAdmin(isAdmin);
        // Handing the changed user back to the engine sets off the event that makes the watchers
        // evaluate again.
        engine()->userEngine()->updateUser(user);
    }
};

TEST_F(PermissionWatcherLifecycleTest, ReevaluatesOnEngineEventsAndSignalsOnlyChanges)
{
    putUser(1, false);
    putUser(2, false);
    AdminActionPermissionWatcher watcher(1, engine());
    int changed = 0;
    // Connected after construction, so the first evaluation is not counted and the counter starts
    // from the initial denial.
    QObject::connect(&watcher, &PermissionWatcher::changed, [&changed] { ++changed; });
    EXPECT_EQ(watcher.permission(), Permission(false, "Admin rights required"));

    // The very next event sees the change: nothing is cached.
    setAdmin(1, true);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(watcher.permission(), Permission(true, QString()));

    // An event that leaves the answer as it is signals nothing.
    setAdmin(2, true);
    // User 2's new role does not affect the answer for user 1, so the count stays at 1.
    EXPECT_EQ(changed, 1);

    setAdmin(1, false);
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(watcher.permission().isDenied());
}

TEST_F(PermissionWatcherLifecycleTest, DestroyedWatcherNoLongerListens)
{
    putUser(1, false);
    int evaluations = 0;
    {
        // Destroyed at the end of the block, before the event. The counter is declared outside
        // because the handler keeps a reference to it.
        auto watcher = std::make_unique<AdminActionPermissionWatcher>(1, engine());
        QObject::connect(watcher.get(), &PermissionWatcher::changed, [&evaluations] { ++evaluations; });
    }
    // The change would turn a living watcher's answer from denied to granted, so silence here
    // means that it has stopped listening.
    setAdmin(1, true); // would reach a dangling watcher if the connection outlived it
    EXPECT_EQ(evaluations, 0);
}

TEST_F(PermissionWatcherLifecycleTest, CloneCopiesEveryArgumentAndHasEvaluated)
{
    putUser(1, true);
    putUser(2, false, UserStatus::Suspended);
    const QList<UserStatus> allowed {UserStatus::Suspended};
    SetUserStatusPermissionWatcher original(2, allowed, UserStatus::DeletionInProgress, 1, engine());
    QObject parent;
    // The parent deletes the clone at the end of the test, so nothing else may delete it.
    PermissionWatcher *clone = original.clone(&parent);
    auto *copy = qobject_cast<SetUserStatusPermissionWatcher *>(clone);
    // Stops the test if the clone has another type, since the lines below dereference the pointer.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), &parent);
    EXPECT_EQ(copy->targetUserId(), 2);
    EXPECT_EQ(copy->allowedCurrentStatuses(), allowed);
    EXPECT_EQ(copy->newStatus(), UserStatus::DeletionInProgress);
    EXPECT_EQ(copy->requesterUserId(), 1);
    EXPECT_EQ(copy->engine(), engine());
    // No event has occurred since cloning, so this answer comes from the clone's own constructor.
    EXPECT_EQ(copy->permission(), Permission(true, QString()));

    // The clone follows the engine on its own.
    User target = engine()->userEngine()->userByUserId(2);
    target.setStatus(UserStatus::Active);
    engine()->userEngine()->updateUser(target);
    // Active is not in the copied list, which holds only Suspended, so the event turns the clone's
    // grant into a denial.
    EXPECT_EQ(copy->permission().toString(), "Permission denied: Wrong current UserStatus: Active.");
}

TEST_F(PermissionWatcherLifecycleTest, ModeratorTestWithoutMembershipIsLoggedOnce)
{
    putUser(1, false);
    putRoom(5, RoomType::Public, RoomPermissions());
    putRoom(6, RoomType::Public, RoomPermissions());
    // User 1 moderates room 6 and has no relation to room 5, which gives one probe of each kind.
    putMember(1, 6, true, RoomPermissions());

    ModeratorProbeWatcher member(6, 1, engine());
    EXPECT_TRUE(member.permission().isGranted());
    // The log has to be empty here, so that the line expected below can only come from the second
    // probe.
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());

    ModeratorProbeWatcher stranger(5, 1, engine());
    EXPECT_TRUE(stranger.permission().isDenied());
    // Comparing the whole list also shows that reading permission() does not evaluate and log a
    // second time.
    EXPECT_EQ(
        logLines(QtCriticalMsg), QStringList {"UserToRoomRelation not found by userId=1 and roomId=5."});
}

TEST_F(PermissionWatcherLifecycleTest, BaseRuleDeniesAndAsksForAnImplementation)
{
    RulelessWatcher watcher(1, engine());
    EXPECT_EQ(watcher.permission(), Permission(false, QString()));
    // The message is logged during construction, and a single line means that the base rule ran
    // once.
    EXPECT_EQ(logLines(QtCriticalMsg), QStringList {"Implement me in subclass"});
}

} // namespace
