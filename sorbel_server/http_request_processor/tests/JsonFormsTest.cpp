/*
 * Checks the conversions between the server's domain objects and the JSON of its HTTP interface,
 * without a server or an engine. In the outgoing direction a test builds an object, converts it
 * and compares the result with parsed JSON text, so key order and spacing do not matter but a
 * missing or extra key does. In the incoming direction a request body becomes user properties, and
 * values of the wrong type must leave the defaults in place. Small helpers supply the parsed text
 * and the sample users and attachments.
 */
#include "impl/JsonForms.h"
#include "Attachment.h"
#include "AttachmentSet.h"
#include "Room.h"
#include "RoomPermissions.h"
#include "TextMessage.h"
#include "TextMessageProperties.h"
#include "User.h"
#include "UserProperties.h"
#include "UserToRoomRelation.h"

#include "test_support/QtPrinters.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace http_request_processor_impl;

namespace {

QJsonObject jsonFormsParse(const char *json)
{
    // A typing error in the expected text yields an empty object, so the comparison fails instead
    // of passing unnoticed.
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

User jsonFormsUser(const QString &nickname, const QString &firstName, const QString &lastName)
{
    UserProperties properties;
    properties.m_nickname = nickname;
    properties.m_firstName = firstName;
    properties.m_lastName = lastName;
    // The id is 2^53 + 1, the smallest positive integer a double cannot hold; a detour through
    // double would turn it into 9007199254740992. The password hash is set as well, and the exact
    // comparison of the user's keys proves that it is not written out.
    return User(Q_INT64_C(9007199254740993), QStringLiteral("jdoe"),
        User::hashPassword(QStringLiteral("secret")), UserStatus::Suspended, true, properties, 1700000000001,
        1700000000002);
}

// Only the ids and the state vary, because these decide whether an attachment appears in a
// message's JSON.
Attachment jsonFormsAttachment(qint64 attachmentId, qint64 textMessageId, AttachmentState state)
{
    AttachmentProperties properties;
    properties.m_hasThumbnail = true;
    return Attachment(attachmentId, textMessageId, 3, state, QStringLiteral("a.png"), 1234,
        QByteArray::fromHex("00ff10"), properties, 10, 20);
}

} // namespace

TEST(JsonFormsTest, UserKeysAndDisplayNames)
{
    // The spaces around the nickname are trimmed, and the nickname wins over the first and last
    // name.
    const QJsonObject user = userToJsonObject(jsonFormsUser(QStringLiteral("  Nick  "), "John", "Doe"));
    EXPECT_EQ(user, jsonFormsParse(R"({"userId": 9007199254740993, "userName": "jdoe", "displayName": "Nick",
        "status": "Suspended", "isAdmin": true, "createdUtc": 1700000000001, "lastModifiedUtc": 1700000000002})"));
    // 64-bit ids keep every digit.
    EXPECT_EQ(user.value("userId").toInteger(), Q_INT64_C(9007199254740993));

    // Without a nickname the first and last name are joined by a space; without those either, the
    // user name "jdoe" is shown.
    EXPECT_EQ(userToJsonObject(jsonFormsUser("", "John", "Doe")).value("displayName").toString(), "John Doe");
    EXPECT_EQ(userToJsonObject(jsonFormsUser("", "", "")).value("displayName").toString(), "jdoe");
}

TEST(JsonFormsTest, RoomAsOneUserSeesIt)
{
    // The room's own name must not appear in the result: the display name is the one passed in by
    // the caller, here "Alice".
    const Room room(5, RoomType::Private, QStringLiteral("secret name"), RoomProperties(), 100, 200);
    UserToRoomRelationProperties relationProperties;
    relationProperties.m_isPinned = true;
    relationProperties.m_isModerator = true;
    const TextMessage last(77, 1, 5, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "hi",
        TextMessageProperties(), 300, 301);

    EXPECT_EQ(roomToJsonObject(room, UserToRoomRelation(1, 5, relationProperties), "Alice", 4, last),
        jsonFormsParse(R"({"roomId": 5, "roomType": "Private", "displayName": "Alice", "createdUtc": 100,
            "lastModifiedUtc": 200, "unreadMessageCount": 4, "isArchived": false, "isPinned": true,
            "isModerator": true, "lastMessage": {"messageId": 77, "createdUtc": 300}})"));

    // No relation and no message: the flags are false and "lastMessage" is absent, not null.
    const QJsonObject bare = roomToJsonObject(room, UserToRoomRelation(), "x", 0, TextMessage());
    EXPECT_FALSE(bare.contains("lastMessage"));
    // Reading an absent key gives an undefined value, which is not equal to false, so this also
    // requires the key to be present.
    EXPECT_EQ(bare.value("isPinned"), false);
    EXPECT_EQ(bare.value("isModerator"), false);
}

TEST(JsonFormsTest, TextMessagesByType)
{
    // Holds issue and meeting data at once, so that the message type alone decides which of the
    // two objects is written.
    TextMessageProperties properties;
    properties.m_priority = TextMessagePriority::High;
    properties.m_lastEditedUtcMillis = 55;
    // Inserted as 9 then 2 but expected as 2 then 9: the read timestamps come out ordered by user
    // id. The assignees below keep their given order, 7 then 3.
    properties.m_textMessageReadTimestamps.insert(9, 900);
    properties.m_textMessageReadTimestamps.insert(2, 200);
    properties.m_issueType = IssueType::Bug;
    properties.m_issueStatus = IssueStatus::InProgress;
    properties.m_issueAssignees = {7, 3};
    properties.m_dateTimeDuration = DateTimeDuration(5000, 600);
    // For message 40 only attachment 11 may appear: 12 is still being uploaded and 13 belongs to
    // message 41.
    const AttachmentSet attachments(QList<Attachment> {
        jsonFormsAttachment(11, 40, AttachmentState::ReadyForDownloadFromServerToClient),
        jsonFormsAttachment(12, 40, AttachmentState::UploadFromClientToServerInProgress),
        jsonFormsAttachment(13, 41, AttachmentState::ReadyForDownloadFromServerToClient),
    });

    const TextMessage issue(
        40, 1, 3, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, "**x**", properties, 100, 101);
    EXPECT_EQ(textMessageToJsonObject(issue, attachments, 2), jsonFormsParse(R"({"messageId": 40, "userId": 1,
        "roomId": 3, "markupType": "TextMarkdown", "text": "**x**", "priority": "High", "messageType": "Issue",
        "parentMessageId": 0, "readTimestamps": [{"userId": 2, "readUtc": 200}, {"userId": 9, "readUtc": 900}],
        "issueProperties": {"type": "Bug", "status": "InProgress", "assignees": [7, 3]},
        "createdUtc": 100, "lastModifiedUtc": 101, "lastEditedUtc": 55,
        "attachments": [{"attachmentId": 11, "textMessageId": 40, "roomId": 3,
            "attachmentState": "ReadyForDownloadFromServerToClient", "fileName": "a.png", "fileSize": 1234,
            "fileChecksum": "00ff10", "hasThumbnail": true, "createdUtc": 10, "lastModifiedUtc": 20}],
        "commentCount": 2})"));

    const TextMessage meeting(
        41, 1, 3, 40, TextMessageType::Meeting, TextMarkupType::TextPlain, "m", properties, 1, 1);
    const QJsonObject meetingJson = textMessageToJsonObject(meeting, attachments, 0);
    EXPECT_EQ(
        meetingJson.value("meetingProperties"), jsonFormsParse(R"({"timeUtc": 5000, "duration": 600})"));
    // The properties passed in do contain issue data, so its absence here comes from the message
    // type.
    EXPECT_FALSE(meetingJson.contains("issueProperties"));
    EXPECT_EQ(meetingJson.value("parentMessageId"), 40);

    // A regular message has neither property object; one nobody read and whose only file is
    // still uploading shows two empty arrays.
    const TextMessage regular(
        40, 1, 3, 0, TextMessageType::Regular, TextMarkupType::TextPlain, "r", TextMessageProperties(), 1, 1);
    const QJsonObject regularJson = textMessageToJsonObject(regular,
        AttachmentSet(QList<Attachment> {
            jsonFormsAttachment(12, 40, AttachmentState::UploadFromClientToServerInProgress)}),
        0);
    EXPECT_FALSE(regularJson.contains("issueProperties"));
    EXPECT_FALSE(regularJson.contains("meetingProperties"));
    // An empty array is not equal to an undefined value, so the key must exist even when there is
    // nothing to list.
    EXPECT_EQ(regularJson.value("readTimestamps"), QJsonArray());
    EXPECT_EQ(regularJson.value("attachments"), QJsonArray());
}

TEST(JsonFormsTest, RoomPermissionsAreTrueOnlyWhenGranted)
{
    const QJsonObject inherited = roomPermissionsToJsonObject(RoomPermissions());
    // Pins the number of keys, so adding or removing a permission in the JSON means updating this
    // count.
    EXPECT_EQ(inherited.size(), 24);
    for (const QJsonValue &value : inherited) {
        // A default permission set grants nothing, and a permission that is merely inherited is
        // reported as false, just like a denied one.
        EXPECT_EQ(value, false);
    }
    RoomPermissions permissions;
    // The JSON key for this field is shorter than the field's name: it leaves out "Text".
    permissions.m_canSendTextMessagesInMainThread = PermissionState::Granted;
    permissions.m_canShareScreen = PermissionState::Denied;
    permissions.m_canCreateMeetings = PermissionState::Granted;
    permissions.m_uiCanSeeUserPresenceStatuses = PermissionState::Granted;
    const QJsonObject some = roomPermissionsToJsonObject(permissions);
    EXPECT_EQ(some.value("canSendMessagesInMainThread"), true);
    EXPECT_EQ(some.value("canCreateMeetings"), true);
    EXPECT_EQ(some.value("canShareScreen"), false);
    // The presence item has no key.
    int grantedCount = 0;
    for (const QJsonValue &value : some) {
        grantedCount += value.toBool() ? 1 : 0;
    }
    // Three fields were granted above but only two have a key, so a third true value would mean
    // that the presence item had leaked into the JSON.
    EXPECT_EQ(grantedCount, 2);
}

TEST(JsonFormsTest, UserPropertiesFromBodyAreComplete)
{
    // Unsuitable values are dropped one by one rather than failing the whole body: of the phone
    // numbers, 2 and null vanish while "+1" and "+3" stay in order. The number given as nickname
    // becomes an empty string, and the text "true" does not count as a boolean.
    const UserProperties partial = userPropertiesFromJsonObject(
        jsonFormsParse(R"({"firstName": "Ann", "phoneNumbers": ["+1", 2, "+3", null], "nickname": 5,
            "isUserForcedToChangeItsPassword": "true", "isUserFromDirectoryServer": true})"));
    EXPECT_EQ(partial.m_firstName, "Ann");
    EXPECT_EQ(partial.m_phoneNumbers, QStringList({"+1", "+3"}));
    EXPECT_EQ(partial.m_nickname, QString());
    EXPECT_EQ(partial.m_title, QString());
    EXPECT_TRUE(partial.m_emailAddresses.isEmpty());
    EXPECT_FALSE(partial.m_isUserForcedToChangeItsPassword);
    EXPECT_TRUE(partial.m_isUserFromDirectoryServer);
    EXPECT_TRUE(partial.m_dateOfBirth.isNull());

    struct DateCase
    {
        const char *body;
        QDate expected;
    };
    // Julian day 2451545 is 1 January 2000. The same number as a string, with a fraction, or far
    // beyond the integer range gives a null date.
    const DateCase dates[] = {
        {R"({"dateOfBirthInJulianDay": 2451545})", QDate(2000, 1, 1)},
        {R"({"dateOfBirthInJulianDay": "2451545"})", QDate()},
        {R"({"dateOfBirthInJulianDay": 2451545.5})", QDate()},
        {R"({"dateOfBirthInJulianDay": 1e300})", QDate()},
    };
    for (const DateCase &date : dates) {
        EXPECT_EQ(userPropertiesFromJsonObject(jsonFormsParse(date.body)).m_dateOfBirth, date.expected)
            << date.body;
    }

    const UserProperties full
        = userPropertiesFromJsonObject(jsonFormsParse(R"({"title": "Dr", "middleName": "M",
        "lastName": "L", "jobTitle": "J", "jobDepartment": "D", "jobDescription": "X",
        "emailAddresses": ["a@b.c"], "socialProfileUrls": ["u"], "postalAddresses": ["p"]})"));
    // The single-value texts all differ, so two keys mapped to each other's field would be
    // noticed.
    EXPECT_EQ(full.m_title, "Dr");
    EXPECT_EQ(full.m_middleName, "M");
    EXPECT_EQ(full.m_lastName, "L");
    EXPECT_EQ(full.m_jobTitle, "J");
    EXPECT_EQ(full.m_jobDepartment, "D");
    EXPECT_EQ(full.m_jobDescription, "X");
    EXPECT_EQ(full.m_emailAddresses, QStringList({"a@b.c"}));
    EXPECT_EQ(full.m_socialProfileUrls, QStringList({"u"}));
    EXPECT_EQ(full.m_postalAddresses, QStringList({"p"}));
}
