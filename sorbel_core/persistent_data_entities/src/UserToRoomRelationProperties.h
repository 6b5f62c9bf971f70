#pragma once

#include "RoomPermissions.h"

#include <QByteArray>
#include <QString>

// A member's personal settings for one room, stored as one ArgMap blob with all five keys
// always written. The members are public data of the record.
class UserToRoomRelationProperties
{
public:
    UserToRoomRelationProperties() = default;

    // Never fails: bytes that are not an ArgMap give the default record.
    static UserToRoomRelationProperties fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    QString toString() const;

    friend bool operator==(const UserToRoomRelationProperties &a, const UserToRoomRelationProperties &b)
    {
        return a.m_isModerator == b.m_isModerator && a.m_isArchived == b.m_isArchived
            && a.m_isPinned == b.m_isPinned && a.m_isNotificationsMuted == b.m_isNotificationsMuted
            && a.m_personalRoomPermissions == b.m_personalRoomPermissions;
    }
    friend bool operator!=(const UserToRoomRelationProperties &a, const UserToRoomRelationProperties &b)
    {
        return !(a == b);
    }

    bool m_isModerator = false;
    bool m_isArchived = false;
    bool m_isPinned = false;
    bool m_isNotificationsMuted = false;
    // The member's own layer of room permissions for this room; all items Inherited by default.
    RoomPermissions m_personalRoomPermissions;
};
