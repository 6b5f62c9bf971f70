#include <gtest/gtest.h>

#include "AttachmentProperties.h"
#include "CustomPushOptionsForAndroid.h"
#include "CustomPushOptionsForIOS.h"
#include "DirectoryServerOptions.h"
#include "GlobalPermissions.h"
#include "LocalDataItem.h"
#include "RoomPermissions.h"
#include "RoomProperties.h"
#include "ServerPushNotificationOptions.h"
#include "SmtpServerOptions.h"
#include "TextMessageProperties.h"
#include "UserProperties.h"
#include "UserSessionSnapshotProperties.h"
#include "UserToRoomRelationProperties.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <functional>

// The stored and transmitted forms of the property and option records, written out by hand
// key by key (or element by element) in the order the formats give, with the key numbers as
// literals. Round trips cannot see two keys swapped in writer and reader alike; these tests
// do: every key of one value kind carries a value that differs from the others' in at least
// one case, and the expected bytes are also read back.

namespace {

// An ArgMap's bytes built without ArgMap: per entry, in the order given, the key as an Int16
// element and the serialised one-element value list as a ByteArray element.
class HandBuiltArgMap
{
public:
    HandBuiltArgMap &boolean(qint16 key, bool value)
    {
        ArgList list;
        list.appendBool(value);
        return entry(key, list);
    }
    HandBuiltArgMap &int8(qint16 key, qint8 value)
    {
        ArgList list;
        list.appendInt8(value);
        return entry(key, list);
    }
    HandBuiltArgMap &int32(qint16 key, qint32 value)
    {
        ArgList list;
        list.appendInt32(value);
        return entry(key, list);
    }
    HandBuiltArgMap &int64(qint16 key, qint64 value)
    {
        ArgList list;
        list.appendInt64(value);
        return entry(key, list);
    }
    HandBuiltArgMap &int64List(qint16 key, const QList<qint64> &value)
    {
        ArgList list;
        list.appendInt64List(value);
        return entry(key, list);
    }
    HandBuiltArgMap &string(qint16 key, const QString &value)
    {
        ArgList list;
        list.appendString(value);
        return entry(key, list);
    }
    HandBuiltArgMap &stringList(qint16 key, const QStringList &value)
    {
        ArgList list;
        list.appendStringList(value);
        return entry(key, list);
    }
    HandBuiltArgMap &byteArray(qint16 key, const QByteArray &value)
    {
        ArgList list;
        list.appendByteArray(value);
        return entry(key, list);
    }

    QByteArray bytes() const { return m_list.toByteArray(); }

private:
    HandBuiltArgMap &entry(qint16 key, const ArgList &value)
    {
        m_list.appendInt16(key);
        m_list.appendByteArray(value.toByteArray());
        return *this;
    }

    ArgList m_list;
};

QByteArray littleEndian64(qint64 value)
{
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((static_cast<quint64>(value) >> (8 * i)) & 0xff);
    return bytes;
}

// A permission record's form: key n holds the Int8 state of the n-th item.
QByteArray handBuiltPermissions(const QList<PermissionState> &items)
{
    HandBuiltArgMap map;
    for (qsizetype index = 0; index < items.size(); ++index)
        map.int8(qint16(index + 1), qint8(items.at(index).value()));
    return map.bytes();
}

QByteArray handBuiltCustomAndroidOptions(const QStringList &members)
{
    ArgList list;
    for (const QString &member : members)
        list.appendString(member);
    return list.toByteArray();
}

} // namespace

TEST(RecordByteFormsTest, GlobalPermissionsItemByItem)
{
    using Member = PermissionState GlobalPermissions::*;
    const QList<Member> members
        = {&GlobalPermissions::m_canCreatePrivateRoom, &GlobalPermissions::m_canCreatePublicRoom,
            &GlobalPermissions::m_canSeeOtherUsersPropertiesPersonalDetails,
            &GlobalPermissions::m_canChangePassword, &GlobalPermissions::m_uiCanSeeTaskBoard,
            &GlobalPermissions::m_uiCanSeeMeetingBoard, &GlobalPermissions::m_canRenewWebApiAccessToken};
    for (qsizetype index = 0; index < members.size(); ++index) {
        SCOPED_TRACE(index + 1);
        GlobalPermissions permissions;
        permissions.*members.at(index) = PermissionState::Denied;
        QList<PermissionState> items(members.size(), PermissionState::Inherited);
        items[index] = PermissionState::Denied;
        EXPECT_EQ(permissions.toByteArray(), handBuiltPermissions(items));
        GlobalPermissions read;
        ASSERT_TRUE(GlobalPermissions::fromByteArray(handBuiltPermissions(items), &read));
        EXPECT_EQ(read, permissions);
    }
}

TEST(RecordByteFormsTest, RoomPermissionsItemByItem)
{
    using Member = PermissionState RoomPermissions::*;
    const QList<Member> members = {&RoomPermissions::m_canSendTextMessagesInMainThread,
        &RoomPermissions::m_canSendTextMessagesInDiscussion,
        &RoomPermissions::m_canEditOrDeleteOwnTextMessagesInMainThread,
        &RoomPermissions::m_canEditOrDeleteOwnTextMessagesInDiscussion,
        &RoomPermissions::m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread,
        &RoomPermissions::m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
        &RoomPermissions::m_canSendFilesIntoRoomInMainThread,
        &RoomPermissions::m_canSendFilesIntoRoomInDiscussion,
        &RoomPermissions::m_canReactToTextMessagesWithEmojiInMainThread,
        &RoomPermissions::m_canReactToTextMessagesWithEmojiInDiscussion,
        &RoomPermissions::m_canChangePropertiesOfUnrelatedIssues, &RoomPermissions::m_canRecordMeetings,
        &RoomPermissions::m_canUseIntercom, &RoomPermissions::m_canIntercomListen,
        &RoomPermissions::m_canIntercomTalk, &RoomPermissions::m_canIntercomWatchVideo,
        &RoomPermissions::m_canIntercomStreamVideo, &RoomPermissions::m_canShareScreen,
        &RoomPermissions::m_canSendNudge, &RoomPermissions::m_uiCanSeeWhoReadTextMessageInMainThread,
        &RoomPermissions::m_uiCanSeeWhoReadTextMessageInDiscussion, &RoomPermissions::m_uiCanSeeRoomSidebar,
        &RoomPermissions::m_canCreateIssues, &RoomPermissions::m_canCreateMeetings,
        &RoomPermissions::m_uiCanSeeUserPresenceStatuses};
    ASSERT_EQ(members.size(), 25);
    for (qsizetype index = 0; index < members.size(); ++index) {
        SCOPED_TRACE(index + 1);
        RoomPermissions permissions;
        permissions.*members.at(index) = PermissionState::Granted;
        QList<PermissionState> items(members.size(), PermissionState::Inherited);
        items[index] = PermissionState::Granted;
        EXPECT_EQ(permissions.toByteArray(), handBuiltPermissions(items));
        RoomPermissions read;
        ASSERT_TRUE(RoomPermissions::fromByteArray(handBuiltPermissions(items), &read));
        EXPECT_EQ(read, permissions);
    }
}

TEST(RecordByteFormsTest, UserPropertiesKeyByKey)
{
    // The two flags differ from each other in each case, the other keys in every case.
    for (const bool forcedToChangePassword : {true, false}) {
        SCOPED_TRACE(forcedToChangePassword);
        UserProperties properties;
        properties.m_title = "title-1";
        properties.m_firstName = "first-2";
        properties.m_middleName = "middle-3";
        properties.m_lastName = "last-\u0141-4";
        properties.m_nickname = "nick-5";
        properties.m_dateOfBirth = QDate(1984, 2, 29);
        properties.m_jobTitle = "job-7";
        properties.m_jobDepartment = "department-8";
        properties.m_jobDescription = "description-9";
        properties.m_phoneNumbers = {"phone-10"};
        properties.m_emailAddresses = {"mail-11", "mail-11b"};
        properties.m_socialProfileUrls = {"url-12"};
        properties.m_postalAddresses = {"address-13"};
        properties.m_personalGlobalPermissions.m_canChangePassword = PermissionState::Denied;
        properties.m_isUserForcedToChangeItsPassword = forcedToChangePassword;
        properties.m_isUserFromDirectoryServer = !forcedToChangePassword;

        QList<PermissionState> permissionItems(7, PermissionState::Inherited);
        permissionItems[3] = PermissionState::Denied;
        const QByteArray expected = HandBuiltArgMap()
                                        .string(1, "title-1")
                                        .string(2, "first-2")
                                        .string(3, "middle-3")
                                        .string(4, "last-\u0141-4")
                                        .string(5, "nick-5")
                                        .int32(6, qint32(QDate(1984, 2, 29).toJulianDay()))
                                        .string(7, "job-7")
                                        .string(8, "department-8")
                                        .string(9, "description-9")
                                        .stringList(10, {"phone-10"})
                                        .stringList(11, {"mail-11", "mail-11b"})
                                        .stringList(12, {"url-12"})
                                        .stringList(13, {"address-13"})
                                        .byteArray(14, handBuiltPermissions(permissionItems))
                                        .boolean(15, forcedToChangePassword)
                                        .boolean(16, !forcedToChangePassword)
                                        .bytes();
        EXPECT_EQ(properties.toByteArray(), expected);
        EXPECT_EQ(UserProperties::fromByteArray(expected), properties);
    }

    // No date of birth is written as -1.
    const QByteArray noDate = UserProperties().toByteArray();
    const QByteArray expectedNoDate
        = HandBuiltArgMap()
              .string(1, "")
              .string(2, "")
              .string(3, "")
              .string(4, "")
              .string(5, "")
              .int32(6, -1)
              .string(7, "")
              .string(8, "")
              .string(9, "")
              .stringList(10, {})
              .stringList(11, {})
              .stringList(12, {})
              .stringList(13, {})
              .byteArray(14, handBuiltPermissions(QList<PermissionState>(7, PermissionState::Inherited)))
              .boolean(15, false)
              .boolean(16, false)
              .bytes();
    EXPECT_EQ(noDate, expectedNoDate);
}

TEST(RecordByteFormsTest, RoomPropertiesKeyByKey)
{
    struct Case
    {
        bool autoAdd;
        bool selfAdd;
        bool selfRemove;
    };
    // Each flag away from its default alone, so that no two flags can trade places unseen.
    for (const Case &flags :
        {Case {true, false, true}, Case {false, true, true}, Case {false, false, false}}) {
        SCOPED_TRACE(testing::Message() << flags.autoAdd << flags.selfAdd << flags.selfRemove);
        RoomProperties properties;
        properties.m_specificRoomPermissions.m_canShareScreen = PermissionState::Denied;
        properties.m_autoAddNewUsersToThisRoom = flags.autoAdd;
        properties.m_canUserSelfAddToThisRoom = flags.selfAdd;
        properties.m_canUserSelfRemoveFromThisRoom = flags.selfRemove;

        QList<PermissionState> permissionItems(25, PermissionState::Inherited);
        permissionItems[17] = PermissionState::Denied;
        const QByteArray expected = HandBuiltArgMap()
                                        .byteArray(1, handBuiltPermissions(permissionItems))
                                        .boolean(2, flags.autoAdd)
                                        .boolean(3, flags.selfAdd)
                                        .boolean(4, flags.selfRemove)
                                        .bytes();
        EXPECT_EQ(properties.toByteArray(), expected);
        EXPECT_EQ(RoomProperties::fromByteArray(expected), properties);
    }
}

TEST(RecordByteFormsTest, UserToRoomRelationPropertiesKeyByKey)
{
    for (int flag = 0; flag < 4; ++flag) {
        SCOPED_TRACE(flag + 1);
        UserToRoomRelationProperties properties;
        properties.m_isModerator = flag == 0;
        properties.m_isArchived = flag == 1;
        properties.m_isPinned = flag == 2;
        properties.m_isNotificationsMuted = flag == 3;
        properties.m_personalRoomPermissions.m_canSendNudge = PermissionState::Granted;

        QList<PermissionState> permissionItems(25, PermissionState::Inherited);
        permissionItems[18] = PermissionState::Granted;
        const QByteArray expected = HandBuiltArgMap()
                                        .boolean(1, flag == 0)
                                        .boolean(2, flag == 1)
                                        .boolean(3, flag == 2)
                                        .boolean(4, flag == 3)
                                        .byteArray(5, handBuiltPermissions(permissionItems))
                                        .bytes();
        EXPECT_EQ(properties.toByteArray(), expected);
        EXPECT_EQ(UserToRoomRelationProperties::fromByteArray(expected), properties);
    }
}

TEST(RecordByteFormsTest, TextMessagePropertiesKeyByKey)
{
    TextMessageProperties properties;
    properties.m_priority = TextMessagePriority::High;
    properties.m_lastEditedUtcMillis = 1700000000002;
    properties.m_textMessageReadTimestamps.insert(5, 1000);
    properties.m_textMessageReadTimestamps.insert(-7, -1);
    properties.m_issueType = IssueType::Bug;
    properties.m_issueStatus = IssueStatus::ToVerify;
    properties.m_issueAssignees = {9, 3, 9};
    properties.m_dateTimeDuration = DateTimeDuration(1700000000007, 3600000);
    properties.m_repliedToTextMessageId = 8;
    properties.m_textMessageUserReactions.setUserReaction(5, "x");

    const QByteArray expected
        = HandBuiltArgMap()
              .int8(1, 2)
              .int64(2, 1700000000002)
              .byteArray(
                  3, littleEndian64(-7) + littleEndian64(-1) + littleEndian64(5) + littleEndian64(1000))
              .int8(4, 3)
              .int8(5, 4)
              .int64List(6, {9, 3, 9})
              .byteArray(7, littleEndian64(1700000000007) + littleEndian64(3600000))
              .int64(8, 8)
              .byteArray(9, properties.m_textMessageUserReactions.toByteArray())
              .bytes();
    EXPECT_EQ(properties.toByteArray(), expected);
    EXPECT_EQ(TextMessageProperties::fromByteArray(expected), properties);

    // The defaults: Normal, Task, Backlog, no meeting, replies to nothing.
    const QByteArray defaults = HandBuiltArgMap()
                                    .int8(1, 3)
                                    .int64(2, 0)
                                    .byteArray(3, QByteArray())
                                    .int8(4, 1)
                                    .int8(5, 1)
                                    .int64List(6, {})
                                    .byteArray(7, QByteArray())
                                    .int64(8, -1)
                                    .byteArray(9, QByteArray())
                                    .bytes();
    EXPECT_EQ(TextMessageProperties().toByteArray(), defaults);

    AttachmentProperties attachment;
    attachment.m_hasThumbnail = true;
    EXPECT_EQ(attachment.toByteArray(), HandBuiltArgMap().boolean(1, true).bytes());
}

TEST(RecordByteFormsTest, LocalDataItemReadTimestampsIdsThenTimes)
{
    LocalDataItem item(4, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray());
    item.setDataAsTextMessagesReadTimestamps({{7, 100}, {3, 50}});
    ArgList expected;
    expected.appendInt64List({3, 7});
    expected.appendInt64List({50, 100});
    EXPECT_EQ(item.data(), expected.toByteArray());

    // Read back from the hand-built bytes: ids first, times second.
    ArgList reversed;
    reversed.appendInt64List({1, 2});
    reversed.appendInt64List({20, 10});
    const LocalDataItem stored(5, LocalDataItemDataType::TextMessagesReadTimestamps, reversed.toByteArray());
    EXPECT_EQ(stored.dataAsTextMessagesReadTimestamps(), (QMap<qint64, qint64> {{1, 20}, {2, 10}}));
}

TEST(RecordByteFormsTest, DirectoryServerOptionsElementByElement)
{
    struct Flags
    {
        bool enabled;
        bool ssl;
        bool sync;
    };
    // Every pair of the three flags differs in one of the cases.
    for (const Flags &flags : {Flags {true, false, false}, Flags {false, true, false}}) {
        SCOPED_TRACE(testing::Message() << flags.enabled << flags.ssl << flags.sync);
        DirectoryFieldMapping mapping;
        mapping.setAttributeName(UserPropertyKey::LastName, "sn");
        const DirectoryServerOptions options(flags.enabled, HostPort("ldap.example.org", 389), flags.ssl,
            "cn=admin-4", "password-5", "ou=people-6", "uid-7", flags.sync, 60008, mapping);

        ArgList expected;
        expected.appendBool(flags.enabled);
        expected.appendString("ldap.example.org");
        expected.appendUInt16(389);
        expected.appendBool(flags.ssl);
        expected.appendString("cn=admin-4");
        expected.appendString("password-5");
        expected.appendString("ou=people-6");
        expected.appendString("uid-7");
        expected.appendBool(flags.sync);
        expected.appendInt64(60008);
        expected.appendByteArray(mapping.toByteArray());
        EXPECT_EQ(options.toByteArray(), expected.toByteArray());
        EXPECT_EQ(DirectoryServerOptions::fromByteArray(expected.toByteArray()), options);
    }
}

TEST(RecordByteFormsTest, SmtpServerOptionsElementByElement)
{
    for (const bool smtps : {true, false}) {
        SCOPED_TRACE(smtps);
        const SmtpServerOptions options(
            "smtp.example.org", 465, "user-2", "password-3", "sender@example.org", "Sender 5", smtps, !smtps);

        ArgList expected;
        expected.appendString("smtp.example.org");
        expected.appendUInt16(465);
        expected.appendString("user-2");
        expected.appendString("password-3");
        expected.appendString("sender@example.org");
        expected.appendString("Sender 5");
        expected.appendBool(smtps);
        expected.appendBool(!smtps);
        EXPECT_EQ(options.toByteArray(), expected.toByteArray());
        EXPECT_EQ(SmtpServerOptions::fromByteArray(expected.toByteArray()), options);
    }
}

TEST(RecordByteFormsTest, PushOptionsElementByElement)
{
    const QStringList androidMembers
        = {"project-1", "application-2", "api-key-3", "key-id-4", "private-key-5", "mail-6", "token-uri-7"};
    const CustomPushOptionsForAndroid android(androidMembers.at(0), androidMembers.at(1),
        androidMembers.at(2), androidMembers.at(3), androidMembers.at(4), androidMembers.at(5),
        androidMembers.at(6));
    EXPECT_EQ(android.toByteArray(), handBuiltCustomAndroidOptions(androidMembers));
    EXPECT_EQ(
        CustomPushOptionsForAndroid::fromByteArray(handBuiltCustomAndroidOptions(androidMembers)), android);

    // Each of the four flags set alone.
    for (int flag = 0; flag < 4; ++flag) {
        SCOPED_TRACE(flag);
        const ServerPushNotificationOptions options(
            flag == 0, flag == 1, flag == 2, flag == 3, android, CustomPushOptionsForIOS());
        ArgList expected;
        expected.appendBool(flag == 0);
        expected.appendBool(flag == 1);
        expected.appendBool(flag == 2);
        expected.appendBool(flag == 3);
        expected.appendByteArray(handBuiltCustomAndroidOptions(androidMembers));
        expected.appendByteArray(QByteArray());
        EXPECT_EQ(options.toByteArray(), expected.toByteArray());
        EXPECT_FALSE(ServerPushNotificationOptions::fromByteArray(expected.toByteArray()) != options);
    }
}

TEST(RecordByteFormsTest, UserSessionSnapshotPropertiesKeyByKey)
{
    const UserPushNotificationOptions pushOptions(false, FlatSet<PresenceStatus>({PresenceStatus::Away}));
    const UserSessionSnapshotProperties properties(ClientType::Android, "device-token-2", "voip-token-3",
        QByteArray::fromHex("a1b2"), true, pushOptions);
    const QByteArray expected = HandBuiltArgMap()
                                    .int8(1, 4)
                                    .string(2, "device-token-2")
                                    .string(3, "voip-token-3")
                                    .byteArray(4, QByteArray::fromHex("a1b2"))
                                    .boolean(5, true)
                                    .byteArray(6, pushOptions.toByteArray())
                                    .bytes();
    EXPECT_EQ(properties.toByteArray(), expected);
    EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(expected), properties);
}
