/*
 * Stores, loads, compares and prints the seven server-wide permission items by walking them as an
 * array instead of naming each one. A table of member pointers turns an index into a member, and
 * item() is the way through it for encoding, decoding, printing and comparison. The byte form uses
 * index + 1 as the key, so the order of that table also defines the stored format. Decoding tries
 * the older two-Bool list first and the keyed map second.
 */
#include "GlobalPermissions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"

#include <QDebug>

#include <array>

namespace {

using GlobalPermissionsItem = PermissionState GlobalPermissions::*;

// The order here must match the name table below and the order of the members. Reordering entries
// would also make bytes already written decode into different items, since key 3, for example,
// means index 2.
const std::array<GlobalPermissionsItem, GlobalPermissions::ItemCount> &globalPermissionsItems()
{
    static const std::array<GlobalPermissionsItem, GlobalPermissions::ItemCount> members {
        &GlobalPermissions::m_canCreatePrivateRoom,
        &GlobalPermissions::m_canCreatePublicRoom,
        &GlobalPermissions::m_canSeeOtherUsersPropertiesPersonalDetails,
        &GlobalPermissions::m_canChangePassword,
        &GlobalPermissions::m_uiCanSeeTaskBoard,
        &GlobalPermissions::m_uiCanSeeMeetingBoard,
        &GlobalPermissions::m_canRenewWebApiAccessToken,
    };
    return members;
}

// Parallel to the pointer table: entry i names the member that entry i points to. Only toString()
// uses it, so a mismatch would mislabel printed states without affecting the stored bytes.
const char *const globalPermissionsItemNames[GlobalPermissions::ItemCount] = {
    "m_canCreatePrivateRoom",
    "m_canCreatePublicRoom",
    "m_canSeeOtherUsersPropertiesPersonalDetails",
    "m_canChangePassword",
    "m_uiCanSeeTaskBoard",
    "m_uiCanSeeMeetingBoard",
    "m_canRenewWebApiAccessToken",
};

GlobalPermissions globalPermissionsFilledWith(PermissionState state)
{
    // One argument per item; a new item needs another argument here as well as an entry in both
    // tables.
    return GlobalPermissions(state, state, state, state, state, state, state);
}

} // namespace

GlobalPermissions::GlobalPermissions(const PermissionState &canCreatePrivateRoom,
    const PermissionState &canCreatePublicRoom,
    const PermissionState &canSeeOtherUsersPropertiesPersonalDetails,
    const PermissionState &canChangePassword, const PermissionState &uiCanSeeTaskBoard,
    const PermissionState &uiCanSeeMeetingBoard, const PermissionState &canRenewWebApiAccessToken)
    : m_canCreatePrivateRoom(canCreatePrivateRoom)
    , m_canCreatePublicRoom(canCreatePublicRoom)
    , m_canSeeOtherUsersPropertiesPersonalDetails(canSeeOtherUsersPropertiesPersonalDetails)
    , m_canChangePassword(canChangePassword)
    , m_uiCanSeeTaskBoard(uiCanSeeTaskBoard)
    , m_uiCanSeeMeetingBoard(uiCanSeeMeetingBoard)
    , m_canRenewWebApiAccessToken(canRenewWebApiAccessToken)
{ }

const GlobalPermissions &GlobalPermissions::allGranted()
{
    // Built on the first call and shared by every later one; callers get a const reference, not a
    // copy of their own.
    static const GlobalPermissions permissions = globalPermissionsFilledWith(PermissionState::Granted);
    return permissions;
}

const GlobalPermissions &GlobalPermissions::allDenied()
{
    static const GlobalPermissions permissions = globalPermissionsFilledWith(PermissionState::Denied);
    return permissions;
}

const PermissionState &GlobalPermissions::item(int index) const
{
    Q_ASSERT(index >= 0 && index < ItemCount);
    // Applies the member pointer to this object, so the reference stays valid only as long as the
    // record does.
    return this->*globalPermissionsItems()[index];
}

PermissionState &GlobalPermissions::item(int index)
{
    Q_ASSERT(index >= 0 && index < ItemCount);
    return this->*globalPermissionsItems()[index];
}

QByteArray GlobalPermissions::toByteArray() const
{
    ArgMap map;
    // Keys start at 1: index 0 is written under key 1 and index 6 under key 7. Inherited items are
    // written too, as 2.
    for (int index = 0; index < ItemCount; ++index)
        map.setInt8(static_cast<qint16>(index + 1), static_cast<qint8>(item(index).value()));
    return map.toByteArray();
}

bool GlobalPermissions::fromByteArray(const QByteArray &data, GlobalPermissions *out)
{
    ArgList list;
    bool canCreatePrivateRoom = false;
    bool canCreatePublicRoom = false;
    // Both Bools must be readable for the data to count as the older form; otherwise control falls
    // through to the map. They go into locals first, so a failed attempt leaves *out untouched.
    if (ArgList::fromByteArray(data, &list) && list.getBool(0, &canCreatePrivateRoom)
        && list.getBool(1, &canCreatePublicRoom)) {
        // The older form: only the two room-creation globalPermissionsItems, everything else granted.
        *out = globalPermissionsFilledWith(PermissionState::Granted);
        // Must follow the fill above, which would otherwise overwrite both values with Granted.
        out->m_canCreatePrivateRoom
            = canCreatePrivateRoom ? PermissionState::Granted : PermissionState::Denied;
        out->m_canCreatePublicRoom = canCreatePublicRoom ? PermissionState::Granted : PermissionState::Denied;
        return true;
    }

    ArgMap map;
    if (!ArgMap::fromByteArray(data, &map)) {
        qCritical() << "ArgMap::fromByteArray failed";
        return false;
    }
    for (int index = 0; index < ItemCount; ++index) {
        // Every item is assigned, so nothing that *out held before survives. A stored number
        // outside the table, such as 5, is logged by fromInt() and becomes Inherited.
        out->item(index) = PermissionState::fromInt(
            map.valueInt8(static_cast<qint16>(index + 1), PermissionState::Inherited));
    }
    return true;
}

GlobalPermissions GlobalPermissions::fromByteArrayOrDefault(const QByteArray &data)
{
    GlobalPermissions permissions;
    // The result can be ignored because a failed decode leaves the fresh record as it was, with
    // every item Inherited.
    fromByteArray(data, &permissions);
    return permissions;
}

QString GlobalPermissions::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    for (int index = 0; index < ItemCount; ++index)
        builder.add(QLatin1String(globalPermissionsItemNames[index]) + QLatin1String(".name()"), item(index).name());
    return builder.toString();
}

bool operator==(const GlobalPermissions &a, const GlobalPermissions &b)
{
    for (int index = 0; index < GlobalPermissions::ItemCount; ++index) {
        if (a.item(index) != b.item(index))
            return false;
    }
    return true;
}
