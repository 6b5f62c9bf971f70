#pragma once

#include "PermissionState.h"

#include <QByteArray>
#include <QString>

// What a user may do server-wide: seven permission items. Held as the server's basic global
// permissions and as each user's personal layer. A default record has every item Inherited.
class GlobalPermissions
{
public:
    static constexpr int ItemCount = 7;

    GlobalPermissions() = default;
    GlobalPermissions(const PermissionState &canCreatePrivateRoom, const PermissionState &canCreatePublicRoom,
        const PermissionState &canSeeOtherUsersPropertiesPersonalDetails,
        const PermissionState &canChangePassword, const PermissionState &uiCanSeeTaskBoard,
        const PermissionState &uiCanSeeMeetingBoard, const PermissionState &canRenewWebApiAccessToken);

    // Shared built-in records with every item Granted or Denied.
    static const GlobalPermissions &allGranted();
    static const GlobalPermissions &allDenied();

    // The item at index 0 to ItemCount - 1, in the order of the members below.
    const PermissionState &item(int index) const;
    PermissionState &item(int index);

    // An ArgMap with keys 1 to 7, each an Int8 holding the item's state number (70 bytes).
    QByteArray toByteArray() const;

    // Decodes data into *out: the older form (an ArgList starting with two Bools, for the two
    // room-creation items; the other items Granted) or the ArgMap form, a missing or
    // mistyped key giving Inherited. Data that is neither is logged, leaves *out unchanged
    // and gives false. Empty data is an empty map: every item Inherited.
    static bool fromByteArray(const QByteArray &data, GlobalPermissions *out);
    // A default record into which data is decoded; never fails.
    static GlobalPermissions fromByteArrayOrDefault(const QByteArray &data);

    QString toString() const;

    friend bool operator==(const GlobalPermissions &a, const GlobalPermissions &b);
    friend bool operator!=(const GlobalPermissions &a, const GlobalPermissions &b) { return !(a == b); }

    PermissionState m_canCreatePrivateRoom;
    PermissionState m_canCreatePublicRoom;
    PermissionState m_canSeeOtherUsersPropertiesPersonalDetails;
    PermissionState m_canChangePassword;
    PermissionState m_uiCanSeeTaskBoard;
    PermissionState m_uiCanSeeMeetingBoard;
    PermissionState m_canRenewWebApiAccessToken;
};
