/*
 * Converts room settings to and from an ArgMap in which the room permissions are nested as a blob
 * of their own.
 */
#include "RoomProperties.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

namespace {

// These numbers are the stored keys; changing or reusing one would misread rooms already saved.
enum RoomPropertiesKey : qint16 {
    SpecificRoomPermissionsKey = 1,
    AutoAddNewUsersToThisRoomKey = 2,
    CanUserSelfAddToThisRoomKey = 3,
    CanUserSelfRemoveFromThisRoomKey = 4,
};

} // namespace

RoomProperties RoomProperties::fromByteArray(const QByteArray &bytes)
{
    RoomProperties properties;
    ArgMap map;
    if (!ArgMap::fromByteArray(bytes, &map))
        return properties;
    // The nested blob is decoded separately: if it is malformed, the permissions become all
    // Inherited while the three flags below are still read.
    properties.m_specificRoomPermissions = RoomPermissions::fromByteArrayOrDefault(
        map.valueByteArray(SpecificRoomPermissionsKey, QByteArray()));
    properties.m_autoAddNewUsersToThisRoom = map.valueBool(AutoAddNewUsersToThisRoomKey, false);
    properties.m_canUserSelfAddToThisRoom = map.valueBool(CanUserSelfAddToThisRoomKey, false);
    // The fallback is true, unlike the other two flags, and has to match the member's initial
    // value, so that a map without key 4 decodes like a default record.
    properties.m_canUserSelfRemoveFromThisRoom = map.valueBool(CanUserSelfRemoveFromThisRoomKey, true);
    return properties;
}

QByteArray RoomProperties::toByteArray() const
{
    ArgMap map;
    map.setByteArray(SpecificRoomPermissionsKey, m_specificRoomPermissions.toByteArray());
    map.setBool(AutoAddNewUsersToThisRoomKey, m_autoAddNewUsersToThisRoom);
    map.setBool(CanUserSelfAddToThisRoomKey, m_canUserSelfAddToThisRoom);
    map.setBool(CanUserSelfRemoveFromThisRoomKey, m_canUserSelfRemoveFromThisRoom);
    return map.toByteArray();
}

QString RoomProperties::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_specificRoomPermissions.toString()", m_specificRoomPermissions.toString());
    builder.addBool("m_autoAddNewUsersToThisRoom", m_autoAddNewUsersToThisRoom);
    builder.addBool("m_canUserSelfAddToThisRoom", m_canUserSelfAddToThisRoom);
    builder.addBool("m_canUserSelfRemoveFromThisRoom", m_canUserSelfRemoveFromThisRoom);
    return builder.toString();
}
