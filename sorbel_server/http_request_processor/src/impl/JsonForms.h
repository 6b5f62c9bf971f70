#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class Attachment;
class AttachmentSet;
class Room;
class RoomPermissions;
class TextMessage;
class TextMessageProperties;
class TextMessageReadTimestamps;
class User;
class UserProperties;
class UserToRoomRelation;

// The JSON vocabulary in which REST answers and WebSocket events show entities to the
// browser: ids and times (UTC milliseconds) as integers, enumerations by name, flags as
// booleans. They only convert; none reads the engine.
namespace http_request_processor_impl {

// "userId", "userName", "displayName", "status", "isAdmin", "createdUtc", "lastModifiedUtc".
QJsonObject userToJsonObject(const User &user);
// The room as one user sees it: that user's relation (null: none), the room's display name
// for the user, the user's unread count, and the newest top-level message ("lastMessage"
// only when it is not null).
QJsonObject roomToJsonObject(const Room &room, const UserToRoomRelation &relation, const QString &displayName,
    int unreadMessageCount, const TextMessage &lastMessage);
QJsonObject attachmentToJsonObject(const Attachment &attachment);
// "attachments" lists only the given attachments of this message that are ready for
// download; "issueProperties" and "meetingProperties" appear for those message types only.
QJsonObject textMessageToJsonObject(
    const TextMessage &textMessage, const AttachmentSet &attachments, int commentCount);
// {"userId", "readUtc"} per reader, ascending by reader.
QJsonArray readTimestampsToJsonArray(const TextMessageReadTimestamps &readTimestamps);
// "type", "status", "assignees".
QJsonObject issuePropertiesToJsonObject(const TextMessageProperties &properties);
// One boolean per item, true exactly when it is granted.
QJsonObject roomPermissionsToJsonObject(const RoomPermissions &permissions);
// A complete profile from a request body: every field it leaves out (or sends with another
// JSON type) is empty, false or null.
UserProperties userPropertiesFromJsonObject(const QJsonObject &object);
// The string elements, in order; others are skipped.
QStringList stringListFromJsonArray(const QJsonArray &array);

} // namespace http_request_processor_impl
