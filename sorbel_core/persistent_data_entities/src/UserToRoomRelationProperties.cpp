/*
 * Packs a member's flags and personal permissions for one room into an ArgMap and unpacks them
 * again. Both directions use the same numeric keys, so a value is found by its key and not by its
 * position. The permissions are nested as a byte array of their own, encoded and decoded by
 * RoomPermissions.
 */
#include "UserToRoomRelationProperties.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// These numbers are part of the stored bytes: giving a field another number would make existing
// blobs load without it or into the wrong field.
enum UserToRoomRelationPropertiesKey : qint16 {
    IsModeratorKey = 1,
    IsArchivedKey = 2,
    IsPinnedKey = 3,
    IsNotificationsMutedKey = 4,
    PersonalRoomPermissionsKey = 5,
};

} // namespace

UserToRoomRelationProperties UserToRoomRelationProperties::fromByteArray(const QByteArray &bytes)
{
    UserToRoomRelationProperties properties;
    ArgMap map;
    if (!ArgMap::fromByteArray(bytes, &map))
        return properties;
    // The fallback false equals the member's initialiser, so a flag missing from the map reads as
    // in a default record.
    properties.m_isModerator = map.valueBool(IsModeratorKey, false);
    properties.m_isArchived = map.valueBool(IsArchivedKey, false);
    properties.m_isPinned = map.valueBool(IsPinnedKey, false);
    properties.m_isNotificationsMuted = map.valueBool(IsNotificationsMutedKey, false);
    // A missing key hands on an empty byte array, which leaves the choice of the default
    // permissions to RoomPermissions.
    properties.m_personalRoomPermissions = RoomPermissions::fromByteArrayOrDefault(
        map.valueByteArray(PersonalRoomPermissionsKey, QByteArray()));
    return properties;
}

QByteArray UserToRoomRelationProperties::toByteArray() const
{
    ArgMap map;
    map.setBool(IsModeratorKey, m_isModerator);
    map.setBool(IsArchivedKey, m_isArchived);
    map.setBool(IsPinnedKey, m_isPinned);
    map.setBool(IsNotificationsMutedKey, m_isNotificationsMuted);
    map.setByteArray(PersonalRoomPermissionsKey, m_personalRoomPermissions.toByteArray());
    return map.toByteArray();
}

QString UserToRoomRelationProperties::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isModerator", m_isModerator);
    builder.addBool("m_isArchived", m_isArchived);
    builder.addBool("m_isPinned", m_isPinned);
    builder.addBool("m_isNotificationsMuted", m_isNotificationsMuted);
    builder.add("m_personalRoomPermissions.toString()", m_personalRoomPermissions.toString());
    return builder.toString();
}
