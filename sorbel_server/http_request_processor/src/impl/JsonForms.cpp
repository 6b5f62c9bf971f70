/*
 * Builds the JSON objects for users, rooms, attachments, messages and room permissions, and reads
 * user properties in the opposite direction. The functions share no state: each works from its
 * arguments and returns a new value. A message's object is put together from the attachment, read
 * timestamp and issue functions, so a change to one of those also changes every message.
 * Enumerated values go out as the text of their name(). Reading is lenient: a field that is
 * missing or of the wrong type gives an empty value, not an error.
 */
#include "impl/JsonForms.h"

#include "Attachment.h"
#include "AttachmentSet.h"
#include "Room.h"
#include "RoomPermissions.h"
#include "TextMessage.h"
#include "TextMessageProperties.h"
#include "TextMessageReadTimestamps.h"
#include "User.h"
#include "UserProperties.h"
#include "UserToRoomRelation.h"

#include <QDate>

namespace http_request_processor_impl {

namespace {

// A missing key yields an undefined value, which is not a string, so it ends as a null QString
// just as a JSON null does. Other types are not converted: the number 5 gives an empty text, not
// "5".
QString jsonFormText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

// A missing key, a value that is no array and an empty array all give an empty list, so a caller
// cannot tell them apart. A single string is not taken as a list of one.
QStringList jsonFormStringList(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray() || value.toArray().isEmpty()) {
        return {};
    }
    return stringListFromJsonArray(value.toArray());
}

// Only the JSON literal true gives true. The number 1, the text "true", a null and a missing key
// all give false.
bool jsonFormBool(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isBool() && value.toBool();
}

// A JSON number holding a whole number; false for fractions and for numbers past what a
// double holds exactly.
bool jsonFormInteger(const QJsonValue &value, qint64 *out)
{
    // A number sent as text, such as "12", is refused here. On each refusal the output is left
    // untouched, so the caller's initial value stands.
    if (!value.isDouble()) {
        return false;
    }
    const double number = value.toDouble();
    constexpr double exactLimit = 9007199254740992.0;
    // The order of the tests matters: NaN and numbers out of range must be turned away before the
    // cast, because converting a double that qint64 cannot hold is undefined behaviour. The last
    // test finds fractions: 2.5 is cut to 2 and differs, while 3.0 comes back equal and passes.
    if (number != number || number < -exactLimit || number > exactLimit || number != double(qint64(number))) {
        return false;
    }
    *out = qint64(number);
    return true;
}

} // namespace

// Holds account fields only; nothing from UserProperties is written here, so names, phone numbers
// and addresses kept there do not go out with this form.
QJsonObject userToJsonObject(const User &user)
{
    QJsonObject object;
    object.insert(QStringLiteral("userId"), user.userId());
    object.insert(QStringLiteral("userName"), user.userName());
    object.insert(QStringLiteral("displayName"), user.displayName());
    object.insert(QStringLiteral("status"), user.status().name());
    object.insert(QStringLiteral("isAdmin"), user.isAdmin());
    object.insert(QStringLiteral("createdUtc"), user.createdUtcMillis());
    object.insert(QStringLiteral("lastModifiedUtc"), user.lastModifiedUtcMillis());
    return object;
}

// The display name and unread count come from the caller, as they are not read from the room. The
// flags belong to the user's relation to the room, so the same room can give different objects for
// two users.
QJsonObject roomToJsonObject(const Room &room, const UserToRoomRelation &relation, const QString &displayName,
    int unreadMessageCount, const TextMessage &lastMessage)
{
    // A null relation has default properties: all three flags false.
    const UserToRoomRelationProperties &relationProperties = relation.properties();
    QJsonObject object;
    object.insert(QStringLiteral("roomId"), room.roomId());
    object.insert(QStringLiteral("roomType"), room.roomType().name());
    object.insert(QStringLiteral("displayName"), displayName);
    object.insert(QStringLiteral("createdUtc"), room.createdUtcMillis());
    object.insert(QStringLiteral("lastModifiedUtc"), room.lastModifiedUtcMillis());
    object.insert(QStringLiteral("unreadMessageCount"), unreadMessageCount);
    object.insert(QStringLiteral("isArchived"), !relation.isNull() && relationProperties.m_isArchived);
    object.insert(QStringLiteral("isPinned"), !relation.isNull() && relationProperties.m_isPinned);
    object.insert(QStringLiteral("isModerator"), !relation.isNull() && relationProperties.m_isModerator);
    // The key is left out altogether for a null message, so a reader must test for its presence.
    // When present it carries just the id and creation time; the text has to be fetched
    // separately.
    if (!lastMessage.isNull()) {
        QJsonObject last;
        last.insert(QStringLiteral("messageId"), lastMessage.textMessageId());
        last.insert(QStringLiteral("createdUtc"), lastMessage.createdUtcMillis());
        object.insert(QStringLiteral("lastMessage"), last);
    }
    return object;
}

QJsonObject attachmentToJsonObject(const Attachment &attachment)
{
    QJsonObject object;
    object.insert(QStringLiteral("attachmentId"), attachment.attachmentId());
    object.insert(QStringLiteral("textMessageId"), attachment.textMessageId());
    object.insert(QStringLiteral("roomId"), attachment.roomId());
    object.insert(QStringLiteral("attachmentState"), attachment.attachmentState().name());
    object.insert(QStringLiteral("fileName"), attachment.fileName());
    object.insert(QStringLiteral("fileSize"), attachment.fileSize());
    // The raw checksum bytes are written as lowercase hex, two digits per byte: the bytes 0x0A
    // 0xFF become "0aff". Hex digits are plain ASCII, so the Latin-1 conversion loses nothing.
    object.insert(QStringLiteral("fileChecksum"), QString::fromLatin1(attachment.fileChecksum().toHex()));
    object.insert(QStringLiteral("hasThumbnail"), attachment.properties().m_hasThumbnail);
    object.insert(QStringLiteral("createdUtc"), attachment.createdUtcMillis());
    object.insert(QStringLiteral("lastModifiedUtc"), attachment.lastModifiedUtcMillis());
    return object;
}

// The comment count is passed in and written as given. The attachment set may hold more than this
// message's files, since it is filtered below.
QJsonObject textMessageToJsonObject(
    const TextMessage &textMessage, const AttachmentSet &attachments, int commentCount)
{
    const TextMessageProperties &properties = textMessage.properties();
    QJsonObject object;
    object.insert(QStringLiteral("messageId"), textMessage.textMessageId());
    object.insert(QStringLiteral("userId"), textMessage.userId());
    object.insert(QStringLiteral("roomId"), textMessage.roomId());
    object.insert(QStringLiteral("markupType"), textMessage.textMarkupType().name());
    object.insert(QStringLiteral("text"), textMessage.text());
    object.insert(QStringLiteral("priority"), properties.m_priority.name());
    object.insert(QStringLiteral("messageType"), textMessage.textMessageType().name());
    object.insert(QStringLiteral("parentMessageId"), textMessage.parentTextMessageId());
    object.insert(
        QStringLiteral("readTimestamps"), readTimestampsToJsonArray(properties.m_textMessageReadTimestamps));
    // At most one of the two extra objects is written, chosen by the message type. For other types
    // both keys are absent, not null, so a reader should look at messageType first.
    if (textMessage.textMessageType() == TextMessageType::Issue) {
        object.insert(QStringLiteral("issueProperties"), issuePropertiesToJsonObject(properties));
    } else if (textMessage.textMessageType() == TextMessageType::Meeting) {
        QJsonObject meeting;
        meeting.insert(QStringLiteral("timeUtc"), properties.m_dateTimeDuration.dateTimeUtcMillis());
        meeting.insert(QStringLiteral("duration"), properties.m_dateTimeDuration.durationMillis());
        object.insert(QStringLiteral("meetingProperties"), meeting);
    }
    object.insert(QStringLiteral("createdUtc"), textMessage.createdUtcMillis());
    object.insert(QStringLiteral("lastModifiedUtc"), textMessage.lastModifiedUtcMillis());
    object.insert(QStringLiteral("lastEditedUtc"), properties.m_lastEditedUtcMillis);
    QJsonArray attachmentArray;
    for (const Attachment &attachment : attachments) {
        // Both conditions are needed. The state test holds back files that are not ready for
        // clients to download, and the id test lets a caller pass one set for several messages:
        // with files of messages 10 and 11 in the set, message 10 lists only its own. Without a
        // match the array is empty but still present.
        if (attachment.attachmentState() == AttachmentState::ReadyForDownloadFromServerToClient
            && attachment.textMessageId() == textMessage.textMessageId()) {
            attachmentArray.append(attachmentToJsonObject(attachment));
        }
    }
    object.insert(QStringLiteral("attachments"), attachmentArray);
    object.insert(QStringLiteral("commentCount"), commentCount);
    return object;
}

// Each pair becomes an object of its own, since JSON object keys can only be strings and the user
// id is to stay a number. User 7 reading at 1000 gives {"userId": 7, "readUtc": 1000}. No
// timestamps give an empty array.
QJsonArray readTimestampsToJsonArray(const TextMessageReadTimestamps &readTimestamps)
{
    QJsonArray array;
    for (auto it = readTimestamps.cbegin(); it != readTimestamps.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("userId"), it.key());
        entry.insert(QStringLiteral("readUtc"), it.value());
        array.append(entry);
    }
    return array;
}

// Does not check that the properties belong to an issue; textMessageToJsonObject does so before it
// calls. Without assignees the array is empty, not left out.
QJsonObject issuePropertiesToJsonObject(const TextMessageProperties &properties)
{
    QJsonArray assignees;
    for (const qint64 userId : properties.m_issueAssignees) {
        assignees.append(userId);
    }
    QJsonObject object;
    object.insert(QStringLiteral("type"), properties.m_issueType.name());
    object.insert(QStringLiteral("status"), properties.m_issueStatus.name());
    object.insert(QStringLiteral("assignees"), assignees);
    return object;
}

// The keys are literals of their own and differ from the field names, with "Messages" where the
// fields say "TextMessages". Renaming a field therefore leaves the JSON as it is, and a new
// permission goes out only once a line is added here.
QJsonObject roomPermissionsToJsonObject(const RoomPermissions &permissions)
{
    // Reduces a permission state to a boolean: every state other than Granted becomes false, so a
    // reader cannot learn which other state it was.
    const auto granted = [](const PermissionState &state) { return state == PermissionState::Granted; };
    const RoomPermissions &p = permissions;
    QJsonObject object;
    object.insert(
        QStringLiteral("canSendMessagesInMainThread"), granted(p.m_canSendTextMessagesInMainThread));
    object.insert(
        QStringLiteral("canSendMessagesInDiscussion"), granted(p.m_canSendTextMessagesInDiscussion));
    object.insert(QStringLiteral("canEditOrDeleteOwnMessagesInMainThread"),
        granted(p.m_canEditOrDeleteOwnTextMessagesInMainThread));
    object.insert(QStringLiteral("canEditOrDeleteOwnMessagesInDiscussion"),
        granted(p.m_canEditOrDeleteOwnTextMessagesInDiscussion));
    object.insert(QStringLiteral("canAttachOrDeleteFilesInOwnMessagesInMainThread"),
        granted(p.m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread));
    object.insert(QStringLiteral("canAttachOrDeleteFilesInOwnMessagesInDiscussion"),
        granted(p.m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion));
    object.insert(
        QStringLiteral("canSendFilesIntoRoomInMainThread"), granted(p.m_canSendFilesIntoRoomInMainThread));
    object.insert(
        QStringLiteral("canSendFilesIntoRoomInDiscussion"), granted(p.m_canSendFilesIntoRoomInDiscussion));
    object.insert(QStringLiteral("canReactToMessagesWithEmojiInMainThread"),
        granted(p.m_canReactToTextMessagesWithEmojiInMainThread));
    object.insert(QStringLiteral("canReactToMessagesWithEmojiInDiscussion"),
        granted(p.m_canReactToTextMessagesWithEmojiInDiscussion));
    object.insert(QStringLiteral("canChangePropertiesOfUnrelatedIssues"),
        granted(p.m_canChangePropertiesOfUnrelatedIssues));
    object.insert(QStringLiteral("canRecordMeetings"), granted(p.m_canRecordMeetings));
    object.insert(QStringLiteral("canUseIntercom"), granted(p.m_canUseIntercom));
    object.insert(QStringLiteral("canIntercomListen"), granted(p.m_canIntercomListen));
    object.insert(QStringLiteral("canIntercomTalk"), granted(p.m_canIntercomTalk));
    object.insert(QStringLiteral("canIntercomWatchVideo"), granted(p.m_canIntercomWatchVideo));
    object.insert(QStringLiteral("canIntercomStreamVideo"), granted(p.m_canIntercomStreamVideo));
    object.insert(QStringLiteral("canShareScreen"), granted(p.m_canShareScreen));
    object.insert(QStringLiteral("canSendNudge"), granted(p.m_canSendNudge));
    object.insert(QStringLiteral("uiCanSeeWhoReadMessageInMainThread"),
        granted(p.m_uiCanSeeWhoReadTextMessageInMainThread));
    object.insert(QStringLiteral("uiCanSeeWhoReadMessageInDiscussion"),
        granted(p.m_uiCanSeeWhoReadTextMessageInDiscussion));
    object.insert(QStringLiteral("uiCanSeeRoomSidebar"), granted(p.m_uiCanSeeRoomSidebar));
    object.insert(QStringLiteral("canCreateIssues"), granted(p.m_canCreateIssues));
    object.insert(QStringLiteral("canCreateMeetings"), granted(p.m_canCreateMeetings));
    return object;
}

// Starts from default properties and reads each key by itself, so one bad field does not spoil the
// rest. The result does not show which keys were sent: a missing "title" and an empty one both
// give an empty title, and a missing flag gives false. Unknown keys are ignored.
UserProperties userPropertiesFromJsonObject(const QJsonObject &object)
{
    UserProperties properties;
    properties.m_title = jsonFormText(object, QStringLiteral("title"));
    properties.m_firstName = jsonFormText(object, QStringLiteral("firstName"));
    properties.m_middleName = jsonFormText(object, QStringLiteral("middleName"));
    properties.m_lastName = jsonFormText(object, QStringLiteral("lastName"));
    properties.m_nickname = jsonFormText(object, QStringLiteral("nickname"));
    qint64 julianDay = 0;
    // The date is set only from a whole number: 2440588 gives 1 January 1970, while 2440588.5 or a
    // text leaves the default date in place. The initial 0 is never used as a day, because a
    // refused value skips the assignment.
    if (jsonFormInteger(object.value(QStringLiteral("dateOfBirthInJulianDay")), &julianDay)) {
        // Outside the representable dates this is the null date.
        properties.m_dateOfBirth = QDate::fromJulianDay(julianDay);
    }
    properties.m_jobTitle = jsonFormText(object, QStringLiteral("jobTitle"));
    properties.m_jobDepartment = jsonFormText(object, QStringLiteral("jobDepartment"));
    properties.m_jobDescription = jsonFormText(object, QStringLiteral("jobDescription"));
    properties.m_phoneNumbers = jsonFormStringList(object, QStringLiteral("phoneNumbers"));
    properties.m_emailAddresses = jsonFormStringList(object, QStringLiteral("emailAddresses"));
    properties.m_socialProfileUrls = jsonFormStringList(object, QStringLiteral("socialProfileUrls"));
    properties.m_postalAddresses = jsonFormStringList(object, QStringLiteral("postalAddresses"));
    properties.m_isUserForcedToChangeItsPassword
        = jsonFormBool(object, QStringLiteral("isUserForcedToChangeItsPassword"));
    properties.m_isUserFromDirectoryServer
        = jsonFormBool(object, QStringLiteral("isUserFromDirectoryServer"));
    return properties;
}

// Elements that are not strings are dropped without an error, so the result may be shorter than
// the array: ["a", 5, null, "b"] gives "a" and "b". Order, duplicates and empty strings are kept.
QStringList stringListFromJsonArray(const QJsonArray &array)
{
    QStringList strings;
    for (const QJsonValue &value : array) {
        if (value.isString()) {
            strings.append(value.toString());
        }
    }
    return strings;
}

} // namespace http_request_processor_impl
