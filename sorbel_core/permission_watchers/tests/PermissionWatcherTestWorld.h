#pragma once

#include "EngineTestFixture.h"
#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "UserProperties.h"
#include "UserStatus.h"

#include <QString>

// The engine fixture with helpers that store users, rooms and memberships with the fields the
// permission rules read, straight through storage.
class PermissionWatcherTestWorld : public EngineTestFixture
{
protected:
    void putUser(qint64 userId, bool isAdmin, const UserStatus &status = UserStatus::Active,
        const UserProperties &properties = UserProperties());
    void putRoom(qint64 roomId, RoomType roomType, const RoomPermissions &specificPermissions);
    void putMember(
        qint64 userId, qint64 roomId, bool isModerator, const RoomPermissions &personalPermissions);

    // Every item set to the same state.
    static GlobalPermissions globalAll(const PermissionState &state);
    static RoomPermissions roomAll(const PermissionState &state);
    // 'D', 'G' or 'I'.
    static PermissionState stateOf(char letter);
};
