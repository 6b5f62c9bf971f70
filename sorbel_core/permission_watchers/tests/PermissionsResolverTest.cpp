#include "PermissionsResolver.h"

#include "PermissionWatcherTestWorld.h"
#include "ServerPropertyEngine.h"

#include <QList>
#include <QStringList>

namespace {

class PermissionsResolverTest : public PermissionWatcherTestWorld
{
protected:
    GlobalPermissions global(qint64 userId)
    {
        return PermissionsResolver::effectiveGlobalPermissions(userId, engine());
    }
    RoomPermissions inRoom(qint64 userId, qint64 roomId)
    {
        return PermissionsResolver::effectiveRoomPermissions(userId, roomId, engine());
    }
    ServerPropertyEngine *serverProperties() { return engine()->serverPropertyEngine(); }
};

UserProperties personalGlobal(const GlobalPermissions &permissions)
{
    UserProperties properties;
    properties.m_personalGlobalPermissions = permissions;
    return properties;
}

TEST_F(PermissionsResolverTest, GlobalPermissionsOfSpecialUsers)
{
    serverProperties()->setBasicGlobalPermissions(globalAll(PermissionState::Granted));
    putUser(1, true);
    putUser(2, true, UserStatus::Suspended);
    putUser(3, false, UserStatus::Suspended);
    putUser(4, false, UserStatus::DeletionInProgress);
    putUser(5, true, UserStatus::Active, personalGlobal(globalAll(PermissionState::Denied)));

    EXPECT_EQ(global(99), GlobalPermissions::allDenied()); // missing
    EXPECT_EQ(global(1), GlobalPermissions::allGranted());
    // A suspended administrator is no administrator.
    EXPECT_EQ(global(2), GlobalPermissions::allDenied());
    EXPECT_EQ(global(3), GlobalPermissions::allDenied());
    EXPECT_EQ(global(4), GlobalPermissions::allDenied());
    // An administrator's own layer plays no part.
    EXPECT_EQ(global(5), GlobalPermissions::allGranted());
}

TEST_F(PermissionsResolverTest, GlobalPersonalLayerOverBasicLayer)
{
    // basic, personal -> effective (every item alike). The server property engine fills an
    // Inherited basic item with its default, so the basic layer is never Inherited here.
    const char *cases[] = {"DDD", "DGG", "DID", "GDD", "GGG", "GIG"};
    qint64 userId = 10;
    for (const char *c : cases) {
        serverProperties()->setBasicGlobalPermissions(globalAll(stateOf(c[0])));
        putUser(userId, false, UserStatus::Active, personalGlobal(globalAll(stateOf(c[1]))));
        EXPECT_EQ(global(userId), globalAll(stateOf(c[2]))) << c;
        ++userId;
    }
}

TEST_F(PermissionsResolverTest, NoPasswordChangeMeansNoTokenRenewal)
{
    GlobalPermissions basic = globalAll(PermissionState::Granted);
    basic.m_canChangePassword = PermissionState::Denied;
    serverProperties()->setBasicGlobalPermissions(basic);
    GlobalPermissions personal;
    personal.m_canRenewWebApiAccessToken = PermissionState::Granted;
    putUser(1, false, UserStatus::Active, personalGlobal(personal));

    GlobalPermissions expected = globalAll(PermissionState::Granted);
    expected.m_canChangePassword = PermissionState::Denied;
    expected.m_canRenewWebApiAccessToken = PermissionState::Denied;
    EXPECT_EQ(global(1), expected);

    // The personal layer denying the password change denies the renewal the same way.
    serverProperties()->setBasicGlobalPermissions(globalAll(PermissionState::Granted));
    GlobalPermissions personalNoPassword;
    personalNoPassword.m_canChangePassword = PermissionState::Denied;
    putUser(1, false, UserStatus::Active, personalGlobal(personalNoPassword));
    EXPECT_EQ(global(1), expected);
}

TEST_F(PermissionsResolverTest, PublicRoomLayers)
{
    // basic, room-specific, personal -> effective for a member, then for a moderator. A room can
    // only take rights away; a personal grant beats the room's denial unless the basic layer
    // denies; a moderator is judged by the basic layer alone.
    const char *cases[] = {
        "DDD D D",
        "DDG D D",
        "DDI D D",
        "DGD D D",
        "DGG D D",
        "DGI D D",
        "DID D D",
        "DIG D D",
        "DII D D",
        "GDD D G",
        "GDG G G",
        "GDI D G",
        "GGD D G",
        "GGG G G",
        "GGI G G",
        "GID D G",
        "GIG G G",
        "GII G G",
    };
    putUser(1, false);
    qint64 roomId = 100;
    for (const char *c : cases) {
        serverProperties()->setBasicPublicRoomPermissions(roomAll(stateOf(c[0])));
        putRoom(roomId, RoomType::Public, roomAll(stateOf(c[1])));
        putMember(1, roomId, false, roomAll(stateOf(c[2])));
        EXPECT_EQ(inRoom(1, roomId), roomAll(stateOf(c[4]))) << c << " member";
        putMember(1, roomId, true, roomAll(stateOf(c[2])));
        EXPECT_EQ(inRoom(1, roomId), roomAll(stateOf(c[6]))) << c << " moderator";
        ++roomId;
    }
}

TEST_F(PermissionsResolverTest, PrivateRoomFollowsTheBasicPrivateLayerAlone)
{
    serverProperties()->setBasicPublicRoomPermissions(roomAll(PermissionState::Denied));
    putUser(1, false);
    putRoom(7, RoomType::Private, roomAll(PermissionState::Denied));
    putMember(1, 7, false, roomAll(PermissionState::Denied));
    serverProperties()->setBasicPrivateRoomPermissions(roomAll(PermissionState::Granted));
    EXPECT_EQ(inRoom(1, 7), RoomPermissions::allGranted());

    putMember(1, 7, false, roomAll(PermissionState::Granted));
    serverProperties()->setBasicPrivateRoomPermissions(roomAll(PermissionState::Denied));
    EXPECT_EQ(inRoom(1, 7), RoomPermissions::allDenied());
}

TEST_F(PermissionsResolverTest, RoomPermissionsOfSpecialUsersAndMissingFacts)
{
    serverProperties()->setBasicPublicRoomPermissions(roomAll(PermissionState::Granted));
    serverProperties()->setBasicPrivateRoomPermissions(roomAll(PermissionState::Denied));
    putUser(1, true);
    putUser(2, false);
    putUser(3, true, UserStatus::Suspended);
    putUser(4, false, UserStatus::Suspended);
    putRoom(7, RoomType::Private, RoomPermissions());
    putRoom(8, RoomType::Public, RoomPermissions());
    putMember(1, 7, false, roomAll(PermissionState::Denied));
    putMember(3, 8, false, RoomPermissions());
    putMember(4, 8, false, RoomPermissions());

    // An administrator who is a member has everything, whatever the layers say ...
    EXPECT_EQ(inRoom(1, 7), RoomPermissions::allGranted());
    // ... and nothing where he is not a member.
    EXPECT_EQ(inRoom(1, 8), RoomPermissions::allDenied());
    EXPECT_EQ(inRoom(3, 8), RoomPermissions::allDenied());
    EXPECT_EQ(inRoom(4, 8), RoomPermissions::allDenied());
    EXPECT_EQ(inRoom(2, 8), RoomPermissions::allDenied()); // no membership
    EXPECT_EQ(inRoom(1, 99), RoomPermissions::allDenied()); // no room
    EXPECT_EQ(inRoom(99, 8), RoomPermissions::allDenied()); // no user
}

TEST(PermissionsResolverDependenciesTest, EachDeniedPrerequisiteDeniesItsDependents)
{
    struct Case
    {
        int prerequisite;
        QList<int> dependents;
    };
    // Indexes of the items in their stored order.
    const Case cases[] = {
        {0, {2, 4, 6, 22, 23}},
        {2, {4}},
        {1, {3, 5, 7}},
        {3, {5}},
        {12, {13, 14, 15, 16, 11}},
        // Items without dependents deny nothing else.
        {17, {}},
        {4, {}},
    };
    for (const Case &c : cases) {
        RoomPermissions permissions = RoomPermissions::allGranted();
        permissions.item(c.prerequisite) = PermissionState::Denied;
        RoomPermissions expected = permissions;
        for (int dependent : c.dependents)
            expected.item(dependent) = PermissionState::Denied;
        EXPECT_EQ(PermissionsResolver::applyRoomPermissionDependencies(permissions), expected)
            << c.prerequisite;

        // An Inherited prerequisite counts as Denied.
        permissions.item(c.prerequisite) = PermissionState::Inherited;
        EXPECT_EQ(PermissionsResolver::applyRoomPermissionDependencies(permissions), expected)
            << c.prerequisite;
    }
    EXPECT_EQ(PermissionsResolver::applyRoomPermissionDependencies(RoomPermissions()),
        RoomPermissions::allDenied());
}

} // namespace
