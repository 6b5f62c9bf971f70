#pragma once

#include "RoomPermissions.h"

#include <QByteArray>
#include <QString>

// The settings of a room, stored as one ArgMap blob with all four keys always written. The
// members are public data of the record.
class RoomProperties
{
public:
    RoomProperties() = default;

    // Never fails: bytes that are not an ArgMap give the default record.
    static RoomProperties fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    QString toString() const;

    friend bool operator==(const RoomProperties &a, const RoomProperties &b)
    {
        return a.m_specificRoomPermissions == b.m_specificRoomPermissions
            && a.m_autoAddNewUsersToThisRoom == b.m_autoAddNewUsersToThisRoom
            && a.m_canUserSelfAddToThisRoom == b.m_canUserSelfAddToThisRoom
            && a.m_canUserSelfRemoveFromThisRoom == b.m_canUserSelfRemoveFromThisRoom;
    }
    friend bool operator!=(const RoomProperties &a, const RoomProperties &b) { return !(a == b); }

    // The room's own layer of room permissions; all items Inherited by default.
    RoomPermissions m_specificRoomPermissions;
    // Every newly created user becomes a member.
    bool m_autoAddNewUsersToThisRoom = false;
    // A user may join the room on their own.
    bool m_canUserSelfAddToThisRoom = false;
    // A member may leave the room on their own (true by default).
    bool m_canUserSelfRemoveFromThisRoom = true;
};
