/*
 * Implements the permission record around one table of member pointers, which lets the code treat
 * twenty-five named fields as an indexed list. Filling, storing, loading, printing and comparing
 * all loop over the indexes and reach the fields through item(). The table's order therefore also
 * fixes the stored form, where the item at an index is kept under the key index + 1. A second
 * table with the field names runs parallel to it and serves printing alone. The constructor and
 * the main-thread or discussion getters name the fields directly and do not use the table.
 */
#include "RoomPermissions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

#include <QDebug>

#include <array>

namespace {

using RoomPermissionsItem = PermissionState RoomPermissions::*;

// The table behind item(). Its order is part of the stored format: m_canShareScreen at index 17 is
// stored under key 18. Moving an entry would make data written earlier load into the wrong fields,
// so a new item belongs at the end, with ItemCount raised, a name added below and the constructor
// extended.
const std::array<RoomPermissionsItem, RoomPermissions::ItemCount> &roomPermissionsItems()
{
    // The array size comes from ItemCount, not from the entries: too many do not compile, but too
    // few leave null member pointers at the end, which item() must not follow.
    static const std::array<RoomPermissionsItem, RoomPermissions::ItemCount> members {
        &RoomPermissions::m_canSendTextMessagesInMainThread,
        &RoomPermissions::m_canSendTextMessagesInDiscussion,
        &RoomPermissions::m_canEditOrDeleteOwnTextMessagesInMainThread,
        &RoomPermissions::m_canEditOrDeleteOwnTextMessagesInDiscussion,
        &RoomPermissions::m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread,
        &RoomPermissions::m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
        &RoomPermissions::m_canSendFilesIntoRoomInMainThread,
        &RoomPermissions::m_canSendFilesIntoRoomInDiscussion,
        &RoomPermissions::m_canReactToTextMessagesWithEmojiInMainThread,
        &RoomPermissions::m_canReactToTextMessagesWithEmojiInDiscussion,
        &RoomPermissions::m_canChangePropertiesOfUnrelatedIssues,
        &RoomPermissions::m_canRecordMeetings,
        &RoomPermissions::m_canUseIntercom,
        &RoomPermissions::m_canIntercomListen,
        &RoomPermissions::m_canIntercomTalk,
        &RoomPermissions::m_canIntercomWatchVideo,
        &RoomPermissions::m_canIntercomStreamVideo,
        &RoomPermissions::m_canShareScreen,
        &RoomPermissions::m_canSendNudge,
        &RoomPermissions::m_uiCanSeeWhoReadTextMessageInMainThread,
        &RoomPermissions::m_uiCanSeeWhoReadTextMessageInDiscussion,
        &RoomPermissions::m_uiCanSeeRoomSidebar,
        &RoomPermissions::m_canCreateIssues,
        &RoomPermissions::m_canCreateMeetings,
        &RoomPermissions::m_uiCanSeeUserPresenceStatuses,
    };
    return members;
}

// Must keep the same order and length as the member table, since toString pairs the two by index.
// An entry out of place would print a state under another field's name, and a missing one would
// leave a null pointer.
const char *const roomPermissionsItemNames[RoomPermissions::ItemCount] = {
    "m_canSendTextMessagesInMainThread",
    "m_canSendTextMessagesInDiscussion",
    "m_canEditOrDeleteOwnTextMessagesInMainThread",
    "m_canEditOrDeleteOwnTextMessagesInDiscussion",
    "m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread",
    "m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion",
    "m_canSendFilesIntoRoomInMainThread",
    "m_canSendFilesIntoRoomInDiscussion",
    "m_canReactToTextMessagesWithEmojiInMainThread",
    "m_canReactToTextMessagesWithEmojiInDiscussion",
    "m_canChangePropertiesOfUnrelatedIssues",
    "m_canRecordMeetings",
    "m_canUseIntercom",
    "m_canIntercomListen",
    "m_canIntercomTalk",
    "m_canIntercomWatchVideo",
    "m_canIntercomStreamVideo",
    "m_canShareScreen",
    "m_canSendNudge",
    "m_uiCanSeeWhoReadTextMessageInMainThread",
    "m_uiCanSeeWhoReadTextMessageInDiscussion",
    "m_uiCanSeeRoomSidebar",
    "m_canCreateIssues",
    "m_canCreateMeetings",
    "m_uiCanSeeUserPresenceStatuses",
};

// Goes through the table rather than the constructor, so a new item is filled as soon as it is
// listed there.
RoomPermissions roomPermissionsFilledWith(PermissionState state)
{
    RoomPermissions permissions;
    for (int index = 0; index < RoomPermissions::ItemCount; ++index)
        permissions.item(index) = state;
    return permissions;
}

} // namespace

// All parameters have the same type, so two swapped arguments still compile and silently exchange
// two permissions. The order is that of the members and of the table; within each of the first
// five pairs the main-thread state comes before the discussion state.
RoomPermissions::RoomPermissions(const PermissionState &canSendTextMessagesInMainThread,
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
    const PermissionState &uiCanSeeWhoReadTextMessageInDiscussion, const PermissionState &uiCanSeeRoomSidebar,
    const PermissionState &canCreateIssues, const PermissionState &canCreateMeetings,
    const PermissionState &uiCanSeeUserPresenceStatuses)
    : m_canSendTextMessagesInMainThread(canSendTextMessagesInMainThread)
    , m_canSendTextMessagesInDiscussion(canSendTextMessagesInDiscussion)
    , m_canEditOrDeleteOwnTextMessagesInMainThread(canEditOrDeleteOwnTextMessagesInMainThread)
    , m_canEditOrDeleteOwnTextMessagesInDiscussion(canEditOrDeleteOwnTextMessagesInDiscussion)
    , m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread(
          canAttachOrDeleteFilesInOwnTextMessagesInMainThread)
    , m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion(
          canAttachOrDeleteFilesInOwnTextMessagesInDiscussion)
    , m_canSendFilesIntoRoomInMainThread(canSendFilesIntoRoomInMainThread)
    , m_canSendFilesIntoRoomInDiscussion(canSendFilesIntoRoomInDiscussion)
    , m_canReactToTextMessagesWithEmojiInMainThread(canReactToTextMessagesWithEmojiInMainThread)
    , m_canReactToTextMessagesWithEmojiInDiscussion(canReactToTextMessagesWithEmojiInDiscussion)
    , m_canChangePropertiesOfUnrelatedIssues(canChangePropertiesOfUnrelatedIssues)
    , m_canRecordMeetings(canRecordMeetings)
    , m_canUseIntercom(canUseIntercom)
    , m_canIntercomListen(canIntercomListen)
    , m_canIntercomTalk(canIntercomTalk)
    , m_canIntercomWatchVideo(canIntercomWatchVideo)
    , m_canIntercomStreamVideo(canIntercomStreamVideo)
    , m_canShareScreen(canShareScreen)
    , m_canSendNudge(canSendNudge)
    , m_uiCanSeeWhoReadTextMessageInMainThread(uiCanSeeWhoReadTextMessageInMainThread)
    , m_uiCanSeeWhoReadTextMessageInDiscussion(uiCanSeeWhoReadTextMessageInDiscussion)
    , m_uiCanSeeRoomSidebar(uiCanSeeRoomSidebar)
    , m_canCreateIssues(canCreateIssues)
    , m_canCreateMeetings(canCreateMeetings)
    , m_uiCanSeeUserPresenceStatuses(uiCanSeeUserPresenceStatuses)
{ }

const RoomPermissions &RoomPermissions::allGranted()
{
    // Built on the first call and shared by all later ones; the initialization of a local static
    // is thread-safe. Callers get a const reference and have to copy the record to change it.
    static const RoomPermissions permissions = roomPermissionsFilledWith(PermissionState::Granted);
    return permissions;
}

const RoomPermissions &RoomPermissions::allDenied()
{
    static const RoomPermissions permissions = roomPermissionsFilledWith(PermissionState::Denied);
    return permissions;
}

const PermissionState &RoomPermissions::item(int index) const
{
    // The range check exists only in builds with assertions enabled; elsewhere the caller alone
    // must keep the index between 0 and 24.
    Q_ASSERT(index >= 0 && index < ItemCount);
    // The subscript binds tighter than ->*, so the member pointer is picked first and then applied
    // to this record.
    return this->*roomPermissionsItems()[index];
}

// Returns the field itself, so assigning to the result changes the record. Filling, decoding and
// the resolving of permission layers all write through it.
PermissionState &RoomPermissions::item(int index)
{
    Q_ASSERT(index >= 0 && index < ItemCount);
    return this->*roomPermissionsItems()[index];
}

// The reference points into this record, so it must not outlive it and shows later changes of the
// field.
const PermissionState &RoomPermissions::canSendTextMessages(bool inDiscussion) const
{
    return inDiscussion ? m_canSendTextMessagesInDiscussion : m_canSendTextMessagesInMainThread;
}

const PermissionState &RoomPermissions::canEditOrDeleteOwnTextMessages(bool inDiscussion) const
{
    return inDiscussion ? m_canEditOrDeleteOwnTextMessagesInDiscussion
                        : m_canEditOrDeleteOwnTextMessagesInMainThread;
}

const PermissionState &RoomPermissions::canAttachOrDeleteFilesInOwnTextMessages(bool inDiscussion) const
{
    return inDiscussion ? m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion
                        : m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread;
}

const PermissionState &RoomPermissions::canSendFilesIntoRoom(bool inDiscussion) const
{
    return inDiscussion ? m_canSendFilesIntoRoomInDiscussion : m_canSendFilesIntoRoomInMainThread;
}

QByteArray RoomPermissions::toByteArray() const
{
    ArgMap map;
    // Inherited items are written too, so every key is present. Keys start at 1: index 0 goes to
    // key 1 and index 24 to key 25.
    for (int index = 0; index < ItemCount; ++index)
        map.setInt8(static_cast<qint16>(index + 1), static_cast<qint8>(item(index).value()));
    return map.toByteArray();
}

bool RoomPermissions::fromByteArray(const QByteArray &data, RoomPermissions *out)
{
    ArgMap map;
    // Decoding into a local map first is what keeps *out untouched when the data is malformed.
    if (!ArgMap::fromByteArray(data, &map)) {
        qCritical() << "ArgMap::fromByteArray failed";
        return false;
    }
    // Every item is assigned, so nothing that *out held before survives a successful decode. Data
    // written before an item existed lacks its key and gives Inherited for it.
    for (int index = 0; index < ItemCount; ++index) {
        // The stored number passes through PermissionState::fromInt instead of being cast directly
        // to a state.
        out->item(index) = PermissionState::fromInt(
            map.valueInt8(static_cast<qint16>(index + 1), PermissionState::Inherited));
    }
    return true;
}

// The result of the decoding can be ignored, because a failure leaves the fresh record with all
// items Inherited. Callers cannot tell that from valid data holding the same states, except by the
// log.
RoomPermissions RoomPermissions::fromByteArrayOrDefault(const QByteArray &data)
{
    RoomPermissions permissions;
    fromByteArray(data, &permissions);
    return permissions;
}

QString RoomPermissions::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    // The same index picks the name and the state, which is why both tables must agree.
    for (int index = 0; index < ItemCount; ++index)
        builder.add(QLatin1String(roomPermissionsItemNames[index]), QString::number(item(index).value()));
    return builder.toString();
}

// Compares the states as stored, not their effect: an Inherited item differs from a Granted one
// even if both would resolve to the same permission.
bool operator==(const RoomPermissions &a, const RoomPermissions &b)
{
    for (int index = 0; index < RoomPermissions::ItemCount; ++index) {
        if (a.item(index) != b.item(index))
            return false;
    }
    return true;
}
