#pragma once

#include "PermissionState.h"

#include <QByteArray>
#include <QString>

// What a member may do in a room: twenty-five permission items (the first ten are five pairs,
// main thread then discussion). Held as the basic public and private room permissions, as a
// room's specific permissions and as a member's personal permissions in a room. A default
// record has every item Inherited.
class RoomPermissions
{
public:
    static constexpr int ItemCount = 25;

    RoomPermissions() = default;
    RoomPermissions(const PermissionState &canSendTextMessagesInMainThread,
        const PermissionState &canSendTextMessagesInDiscussion,
        const PermissionState &canEditOrDeleteOwnTextMessagesInMainThread,
        const PermissionState &canEditOrDeleteOwnTextMessagesInDiscussion,
        const PermissionState &canAttachOrDeleteFilesInOwnTextMessagesInMainThread,
        const PermissionState &canAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
        const PermissionState &canSendFilesIntoRoomInMainThread,
        const PermissionState &canSendFilesIntoRoomInDiscussion,
        const PermissionState &canReactToTextMessagesWithEmojiInMainThread,
        const PermissionState &canReactToTextMessagesWithEmojiInDiscussion,
        const PermissionState &canChangePropertiesOfUnrelatedIssues, const PermissionState &canRecordMeetings,
        const PermissionState &canUseIntercom, const PermissionState &canIntercomListen,
        const PermissionState &canIntercomTalk, const PermissionState &canIntercomWatchVideo,
        const PermissionState &canIntercomStreamVideo, const PermissionState &canShareScreen,
        const PermissionState &canSendNudge, const PermissionState &uiCanSeeWhoReadTextMessageInMainThread,
        const PermissionState &uiCanSeeWhoReadTextMessageInDiscussion,
        const PermissionState &uiCanSeeRoomSidebar, const PermissionState &canCreateIssues,
        const PermissionState &canCreateMeetings, const PermissionState &uiCanSeeUserPresenceStatuses);

    // Shared built-in records with every item Granted or Denied.
    static const RoomPermissions &allGranted();
    static const RoomPermissions &allDenied();

    // The item at index 0 to ItemCount - 1, in the order of the members below.
    const PermissionState &item(int index) const;
    PermissionState &item(int index);

    // The discussion or the main-thread item of the four pairs that the permission checks of
    // sending, editing and attaching ask for.
    const PermissionState &canSendTextMessages(bool inDiscussion) const;
    const PermissionState &canEditOrDeleteOwnTextMessages(bool inDiscussion) const;
    const PermissionState &canAttachOrDeleteFilesInOwnTextMessages(bool inDiscussion) const;
    const PermissionState &canSendFilesIntoRoom(bool inDiscussion) const;

    // An ArgMap with keys 1 to 25, each an Int8 holding the item's state number (250 bytes).
    QByteArray toByteArray() const;

    // Decodes the ArgMap form into *out, a missing or mistyped key giving Inherited. Data that
    // is not an ArgMap is logged, leaves *out unchanged and gives false. Empty data is an
    // empty map: every item Inherited.
    static bool fromByteArray(const QByteArray &data, RoomPermissions *out);
    // A default record into which data is decoded; never fails.
    static RoomPermissions fromByteArrayOrDefault(const QByteArray &data);

    // The items by field name, each with its state number.
    QString toString() const;

    friend bool operator==(const RoomPermissions &a, const RoomPermissions &b);
    friend bool operator!=(const RoomPermissions &a, const RoomPermissions &b) { return !(a == b); }

    PermissionState m_canSendTextMessagesInMainThread;
    PermissionState m_canSendTextMessagesInDiscussion;
    PermissionState m_canEditOrDeleteOwnTextMessagesInMainThread;
    PermissionState m_canEditOrDeleteOwnTextMessagesInDiscussion;
    PermissionState m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread;
    PermissionState m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion;
    PermissionState m_canSendFilesIntoRoomInMainThread;
    PermissionState m_canSendFilesIntoRoomInDiscussion;
    PermissionState m_canReactToTextMessagesWithEmojiInMainThread;
    PermissionState m_canReactToTextMessagesWithEmojiInDiscussion;
    PermissionState m_canChangePropertiesOfUnrelatedIssues;
    PermissionState m_canRecordMeetings;
    PermissionState m_canUseIntercom;
    PermissionState m_canIntercomListen;
    PermissionState m_canIntercomTalk;
    PermissionState m_canIntercomWatchVideo;
    PermissionState m_canIntercomStreamVideo;
    PermissionState m_canShareScreen;
    PermissionState m_canSendNudge;
    PermissionState m_uiCanSeeWhoReadTextMessageInMainThread;
    PermissionState m_uiCanSeeWhoReadTextMessageInDiscussion;
    PermissionState m_uiCanSeeRoomSidebar;
    PermissionState m_canCreateIssues;
    PermissionState m_canCreateMeetings;
    PermissionState m_uiCanSeeUserPresenceStatuses;
};
