/*
 * Checks the account watchers against a fixed set of users, mostly as tables of requests and
 * expected answers. SetUp stores the users, a test may add more with personal permissions, and
 * check() then builds one watcher per row and compares its printed answer. Rows pass the watcher's
 * constructor arguments without the engine, which make() adds. Users have to be stored before
 * check() runs, because a watcher evaluates itself while it is being built.
 */
#include "AdminActionPermissionWatcher.h"
#include "CanRenewWebApiAccessTokenPermissionWatcher.h"
#include "CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher.h"
#include "PermissionWatcherTestWorld.h"
#include "SearchUserPermissionWatcher.h"
#include "ServerPropertyEngine.h"
#include "SetUserAdminRolePermissionWatcher.h"
#include "SetUserPasswordPermissionWatcher.h"
#include "SetUserStatusPermissionWatcher.h"
#include "UpdateUserProfilePermissionWatcher.h"

#include <functional>
#include <memory>

namespace {

constexpr qint64 ActiveAdminId = 1;
constexpr qint64 PlainUserId = 2;
constexpr qint64 SuspendedAdminId = 3;
constexpr qint64 DeletedUserId = 4; // deletion in progress, nicknamed "Dana"
constexpr qint64 SuspendedUserId = 5;
constexpr qint64 SecondAdminId = 6;
// Stored by no test, so lookups find nothing. The number shows up in the expected text "User not
// found by userId=99."
constexpr qint64 MissingUserId = 99;

const QString Granted = QStringLiteral("Permission granted.");
// The text of a denial without explanation. A row that expects it also checks that no reason is
// given.
const QString Denied = QStringLiteral("Permission denied.");

// Users of every kind that the rules tell apart; basic global permissions all Granted.
class AccountPermissionWatchersTest : public PermissionWatcherTestWorld
{
protected:
    using Factory = std::function<std::unique_ptr<PermissionWatcher>()>;
    struct Case
    {
        const char *name;
        // A factory and not a finished watcher: the rows are copied out of an initializer list,
        // which a unique_ptr would not allow.
        Factory make;
        // The whole printed answer, so one comparison covers both the flag and the explanation of
        // a denial.
        QString text;
    };

    void SetUp() override
    {
        // The override hides the base version, which therefore has to be called by hand before the
        // engine is used.
        PermissionWatcherTestWorld::SetUp();
        // With the basic layer granting everything, a refusal has to come from the role, the
        // status or the personal permissions of a user.
        engine()->serverPropertyEngine()->setBasicGlobalPermissions(globalAll(PermissionState::Granted));
        putUser(ActiveAdminId, true);
        putUser(PlainUserId, false);
        // Has the administrator flag but is not active, which shows whether a rule asks for more
        // than the flag.
        putUser(SuspendedAdminId, true, UserStatus::Suspended);
        UserProperties dana;
        // The nickname makes the name in the refused transition predictable: "Dana", where user 2
        // appears as "user2".
        dana.m_nickname = QStringLiteral("Dana");
        putUser(DeletedUserId, false, UserStatus::DeletionInProgress, dana);
        putUser(SuspendedUserId, false, UserStatus::Suspended);
        putUser(SecondAdminId, true);
    }

    // Stores an active user without the administrator role whose personal permissions differ from
    // the basic ones. The tests use ids from 7 upwards, which SetUp leaves free.
    void setPersonalGlobal(
        qint64 userId, const GlobalPermissions &permissions, bool forcedToChangePassword = false)
    {
        UserProperties properties;
        properties.m_personalGlobalPermissions = permissions;
        properties.m_isUserForcedToChangeItsPassword = forcedToChangePassword;
        putUser(userId, false, UserStatus::Active, properties);
    }

    void check(const QList<Case> &cases)
    {
        // Each watcher lives only for its own comparison. A failed row is reported by its name and
        // the rest still run.
        for (const Case &c : cases)
            EXPECT_EQ(c.make()->permission().toString(), c.text) << c.name;
    }

    template<typename Watcher, typename... Args> Factory make(Args... args)
    {
        // The arguments are captured by copy, so the factory does not depend on the caller's
        // variables, while the engine is asked for when the factory runs. Plain numbers such as 7
        // are held as int and widened to qint64 in the constructor call.
        return [this, args...] { return std::make_unique<Watcher>(args..., engine()); };
    }
};

TEST_F(AccountPermissionWatchersTest, AdminAction)
{
    using W = AdminActionPermissionWatcher;
    check({
        {"active admin", make<W>(ActiveAdminId), Granted},
        {"plain user", make<W>(PlainUserId), "Permission denied: Admin rights required."},
        {"suspended admin", make<W>(SuspendedAdminId), "Permission denied: Admin rights required."},
        {"missing", make<W>(MissingUserId), "Permission denied: Admin rights required."},
    });
}

TEST_F(AccountPermissionWatchersTest, SetUserStatus)
{
    using W = SetUserStatusPermissionWatcher;
    // Allowing every status keeps the list from refusing, so that these rows reach the transition
    // rule.
    const QList<UserStatus> all = UserStatus::allValues();
    // Used for a move from Suspended to Active, which the "reactivate" row grants. The refusal can
    // thus only come from the list.
    const QList<UserStatus> onlyActive {UserStatus::Active};
    const UserStatus suspended = UserStatus::Suspended;
    const UserStatus active = UserStatus::Active;
    // Arguments are target, allowed statuses, new status and requester. For user 4 the new status
    // decides: from DeletionInProgress a move to Active is refused, but one to Suspended is
    // granted.
    check({
        // A non-administrator is refused before anything else is looked at.
        {"plain requester", make<W>(PlainUserId, all, suspended, PlainUserId), Denied},
        {"plain requester, missing target", make<W>(MissingUserId, all, suspended, PlainUserId), Denied},
        {"suspended admin", make<W>(PlainUserId, all, suspended, SuspendedAdminId), Denied},
        {"self", make<W>(ActiveAdminId, all, suspended, ActiveAdminId),
            "Permission denied: You can't set user status for yourself."},
        {"missing target", make<W>(MissingUserId, all, suspended, ActiveAdminId),
            "Permission denied: User not found by userId=99."},
        {"current status not allowed", make<W>(SuspendedUserId, onlyActive, active, ActiveAdminId),
            "Permission denied: Wrong current UserStatus: Suspended."},
        {"transition refused", make<W>(DeletedUserId, all, active, ActiveAdminId),
            "Permission denied: Wrong user status transition for user Dana: from DeletionInProgress to "
            "Active."},
        {"same status", make<W>(PlainUserId, all, active, ActiveAdminId),
            "Permission denied: Wrong user status transition for user user2: from Active to Active."},
        {"suspend", make<W>(PlainUserId, all, suspended, ActiveAdminId), Granted},
        {"suspend another admin", make<W>(SecondAdminId, all, suspended, ActiveAdminId), Granted},
        {"reactivate", make<W>(SuspendedUserId, all, active, ActiveAdminId), Granted},
        {"stop deletion", make<W>(DeletedUserId, all, suspended, ActiveAdminId), Granted},
    });
}

TEST_F(AccountPermissionWatchersTest, SetUserAdminRole)
{
    using W = SetUserAdminRolePermissionWatcher;
    // The middle argument is the wanted role: true gives it, false takes it away. Asking for the
    // role a user already has is refused, so the rows that expect a grant all ask for a real
    // change.
    check({
        {"plain requester", make<W>(SuspendedUserId, true, PlainUserId), Denied},
        {"suspended admin", make<W>(PlainUserId, true, SuspendedAdminId), Denied},
        {"self", make<W>(ActiveAdminId, false, ActiveAdminId),
            "Permission denied: You can't enable or disable the admin role for yourself."},
        {"missing target", make<W>(MissingUserId, true, ActiveAdminId),
            "Permission denied: User not found by userId=99."},
        {"already admin", make<W>(SecondAdminId, true, ActiveAdminId),
            "Permission denied: The user already is admin."},
        {"already not admin", make<W>(PlainUserId, false, ActiveAdminId),
            "Permission denied: The user already is not admin."},
        {"grant", make<W>(PlainUserId, true, ActiveAdminId), Granted},
        {"revoke", make<W>(SecondAdminId, false, ActiveAdminId), Granted},
        // The role of a suspended administrator can still be taken away.
        {"revoke suspended", make<W>(SuspendedAdminId, false, ActiveAdminId), Granted},
    });
}

TEST_F(AccountPermissionWatchersTest, SetUserPassword)
{
    using W = SetUserPasswordPermissionWatcher;
    // Users 7 and 8 get the same denial and differ only in the forced change, so their different
    // answers have to come from that flag.
    GlobalPermissions noPassword;
    noPassword.m_canChangePassword = PermissionState::Denied;
    setPersonalGlobal(7, noPassword);
    setPersonalGlobal(8, noPassword, true);
    // An administrator is granted this even for user 99, whereas the profile watcher refuses a
    // missing target. The user's own request needs an active account.
    check({
        {"admin for another", make<W>(PlainUserId, ActiveAdminId), Granted},
        {"admin for a missing user", make<W>(MissingUserId, ActiveAdminId), Granted},
        {"suspended admin for another", make<W>(PlainUserId, SuspendedAdminId), Denied},
        {"user for another", make<W>(SuspendedUserId, PlainUserId), Denied},
        {"missing self", make<W>(MissingUserId, MissingUserId), Denied},
        {"self", make<W>(PlainUserId, PlainUserId), Granted},
        {"self, layers deny", make<W>(7, 7), Denied},
        // A forced change stays possible although the layers deny it.
        {"self, forced, layers deny", make<W>(8, 8), Granted},
        {"suspended self", make<W>(SuspendedUserId, SuspendedUserId), Denied},
    });
}

TEST_F(AccountPermissionWatchersTest, UpdateUserProfile)
{
    using W = UpdateUserProfilePermissionWatcher;
    // A missing target and a running deletion refuse even those who would otherwise be granted,
    // the administrator and the user himself. Suspension does not: user 5 may change his own
    // profile.
    check({
        {"missing target", make<W>(MissingUserId, ActiveAdminId),
            "Permission denied: User not found by userId=99."},
        {"deletion in progress, admin", make<W>(DeletedUserId, ActiveAdminId),
            "Permission denied: User deletion is in progress."},
        {"deletion in progress, self", make<W>(DeletedUserId, DeletedUserId),
            "Permission denied: User deletion is in progress."},
        {"self", make<W>(PlainUserId, PlainUserId), Granted},
        {"suspended self", make<W>(SuspendedUserId, SuspendedUserId), Granted},
        {"admin for a suspended user", make<W>(SuspendedUserId, ActiveAdminId), Granted},
        {"user for another", make<W>(SuspendedUserId, PlainUserId), Denied},
        {"suspended admin for another", make<W>(PlainUserId, SuspendedAdminId), Denied},
    });
}

TEST_F(AccountPermissionWatchersTest, RenewWebApiAccessToken)
{
    using W = CanRenewWebApiAccessTokenPermissionWatcher;
    // Renewal needs two rights. User 7 is denied only the password change and user 8 only the
    // renewal, and each denial is enough to refuse.
    GlobalPermissions noPassword;
    noPassword.m_canChangePassword = PermissionState::Denied;
    setPersonalGlobal(7, noPassword);
    GlobalPermissions noRenewal;
    noRenewal.m_canRenewWebApiAccessToken = PermissionState::Denied;
    setPersonalGlobal(8, noRenewal);
    check({
        {"admin for another", make<W>(PlainUserId, ActiveAdminId), Granted},
        {"admin for a missing user", make<W>(MissingUserId, ActiveAdminId), Granted},
        {"self", make<W>(PlainUserId, PlainUserId), Granted},
        {"self, renewal denied", make<W>(8, 8), Denied},
        {"self, password change denied", make<W>(7, 7), Denied},
        {"suspended self", make<W>(SuspendedUserId, SuspendedUserId), Denied},
        {"user for another", make<W>(SuspendedUserId, PlainUserId), Denied},
        {"suspended admin for another", make<W>(PlainUserId, SuspendedAdminId), Denied},
    });
}

TEST_F(AccountPermissionWatchersTest, SearchUsersAndSeePersonalDetails)
{
    // Searching needs the right to create rooms of at least one kind. User 7 has neither, user 8
    // only public and user 9 only private, so both halves of the rule are tried alone.
    GlobalPermissions noRooms;
    noRooms.m_canCreatePrivateRoom = PermissionState::Denied;
    noRooms.m_canCreatePublicRoom = PermissionState::Denied;
    setPersonalGlobal(7, noRooms);
    GlobalPermissions onlyPublic = noRooms;
    onlyPublic.m_canCreatePublicRoom = PermissionState::Granted;
    setPersonalGlobal(8, onlyPublic);
    GlobalPermissions onlyPrivate = noRooms;
    onlyPrivate.m_canCreatePrivateRoom = PermissionState::Granted;
    // This denial does not touch the search, so user 9 can also serve as the refused case for
    // personal details.
    onlyPrivate.m_canSeeOtherUsersPropertiesPersonalDetails = PermissionState::Denied;
    setPersonalGlobal(9, onlyPrivate);

    using S = SearchUserPermissionWatcher;
    using P = CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher;
    // S rows test the search and P rows the personal details. A suspended requester is refused by
    // both, even with the administrator flag.
    check({
        {"search, plain user", make<S>(PlainUserId), Granted},
        {"search, neither room right", make<S>(7), Denied},
        {"search, public rooms only", make<S>(8), Granted},
        {"search, private rooms only", make<S>(9), Granted},
        {"search, suspended", make<S>(SuspendedUserId), Denied},
        {"search, missing", make<S>(MissingUserId), Denied},
        {"details, plain user", make<P>(PlainUserId), Granted},
        {"details, denied", make<P>(9), Denied},
        {"details, suspended admin", make<P>(SuspendedAdminId), Denied},
        {"details, active admin", make<P>(ActiveAdminId), Granted},
    });
}

} // namespace
