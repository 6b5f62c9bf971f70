#pragma once

#include "GlobalPermissions.h"
#include "RoomPermissions.h"

#include <QtGlobal>

class Engine;

// A user's effective permissions, computed from the stored permission layers on every call.
// An effective set holds no Inherited item.
class PermissionsResolver
{
public:
    // All Denied for a missing or not Active user, all Granted for an administrator, else the
    // user's personal layer over the server's basic layer. Without the right to change the
    // password there is no right to renew the web API access token either.
    static GlobalPermissions effectiveGlobalPermissions(qint64 userId, Engine *engine);

    // All Denied for a missing or not Active user, a missing room or no membership (also for an
    // administrator), all Granted for an administrator who is a member. A private room follows
    // the basic private layer alone; a public room the basic public layer, restricted by the
    // room's own layer and then the member's personal layer, except for a moderator, who gets
    // the basic public layer alone.
    static RoomPermissions effectiveRoomPermissions(qint64 userId, qint64 roomId, Engine *engine);

    // Inherited becomes Denied, and an item whose prerequisite is Denied is Denied as well.
    static RoomPermissions applyRoomPermissionDependencies(const RoomPermissions &permissions);
};
