#include <gtest/gtest.h>

#include "AttachmentProperties.h"
#include "RoomPictureProperties.h"
#include "RoomProperties.h"
#include "TextMessageProperties.h"
#include "UserPictureProperties.h"
#include "UserProperties.h"
#include "UserToRoomRelationProperties.h"
#include "test_support/LogCapture.h"

namespace {

// A record of each kind with every member away from its default.
template<typename Record> Record sample();

template<> UserProperties sample<UserProperties>()
{
    UserProperties properties;
    properties.m_title = "Dr.";
    properties.m_firstName = "Ann";
    properties.m_middleName = "B.";
    properties.m_lastName = "Łukasiewicz";
    properties.m_nickname = "annie";
    properties.m_dateOfBirth = QDate(1984, 2, 29);
    properties.m_jobTitle = "Engineer";
    properties.m_jobDepartment = "R&D";
    properties.m_jobDescription = "Builds, tests";
    properties.m_phoneNumbers = {"+1 555 0100", "+1 555 0101"};
    properties.m_emailAddresses = {"ann@example.org"};
    properties.m_socialProfileUrls = {"https://example.org/ann"};
    properties.m_postalAddresses = {"1 Main St"};
    properties.m_personalGlobalPermissions.m_canChangePassword = PermissionState::Denied;
    properties.m_personalGlobalPermissions.m_uiCanSeeTaskBoard = PermissionState::Granted;
    properties.m_isUserForcedToChangeItsPassword = true;
    properties.m_isUserFromDirectoryServer = true;
    return properties;
}

template<> RoomProperties sample<RoomProperties>()
{
    RoomProperties properties;
    properties.m_specificRoomPermissions.m_canShareScreen = PermissionState::Denied;
    properties.m_autoAddNewUsersToThisRoom = true;
    properties.m_canUserSelfAddToThisRoom = true;
    properties.m_canUserSelfRemoveFromThisRoom = false;
    return properties;
}

template<> UserToRoomRelationProperties sample<UserToRoomRelationProperties>()
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = true;
    properties.m_isArchived = true;
    properties.m_isPinned = true;
    properties.m_isNotificationsMuted = true;
    properties.m_personalRoomPermissions.m_canSendNudge = PermissionState::Granted;
    return properties;
}

template<> TextMessageProperties sample<TextMessageProperties>()
{
    TextMessageProperties properties;
    properties.m_priority = TextMessagePriority::Blocker;
    properties.m_lastEditedUtcMillis = 1700000000000;
    properties.m_textMessageReadTimestamps.insert(5, 1000);
    properties.m_textMessageReadTimestamps.insert(-7, -1);
    properties.m_issueType = IssueType::Bug;
    properties.m_issueStatus = IssueStatus::Declined;
    properties.m_issueAssignees = {9, 3, 9};
    properties.m_dateTimeDuration = DateTimeDuration(1700000000000, 3600000);
    properties.m_repliedToTextMessageId = 42;
    properties.m_textMessageUserReactions.setUserReaction(5, "x");
    return properties;
}

template<> AttachmentProperties sample<AttachmentProperties>()
{
    AttachmentProperties properties;
    properties.m_hasThumbnail = true;
    return properties;
}

template<> UserPictureProperties sample<UserPictureProperties>()
{
    return UserPictureProperties();
}

template<> RoomPictureProperties sample<RoomPictureProperties>()
{
    return RoomPictureProperties();
}

template<typename Record> class PropertyRecordTest : public testing::Test
{
};

using PropertyRecords = testing::Types<UserProperties, RoomProperties, UserToRoomRelationProperties,
    TextMessageProperties, AttachmentProperties, UserPictureProperties, RoomPictureProperties>;
TYPED_TEST_SUITE(PropertyRecordTest, PropertyRecords);

TYPED_TEST(PropertyRecordTest, RoundTripsThroughItsBytes)
{
    const TypeParam record = sample<TypeParam>();
    EXPECT_EQ(TypeParam::fromByteArray(record.toByteArray()), record);
    EXPECT_EQ(TypeParam::fromByteArray(TypeParam().toByteArray()), TypeParam());
}

TYPED_TEST(PropertyRecordTest, EmptyOrUnreadableBytesGiveTheDefaultRecord)
{
    test_support::LogCapture log;
    EXPECT_EQ(TypeParam::fromByteArray(QByteArray()), TypeParam());
    EXPECT_EQ(TypeParam::fromByteArray(QByteArray::fromHex("ff0102")), TypeParam());
    EXPECT_EQ(TypeParam::fromByteArray(QByteArray::fromHex("0401")), TypeParam()); // truncated element
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(PropertyRecordDefaults, AreTheDocumentedValues)
{
    const RoomProperties room;
    EXPECT_EQ(room.m_specificRoomPermissions, RoomPermissions());
    EXPECT_FALSE(room.m_autoAddNewUsersToThisRoom);
    EXPECT_FALSE(room.m_canUserSelfAddToThisRoom);
    EXPECT_TRUE(room.m_canUserSelfRemoveFromThisRoom);

    const TextMessageProperties message;
    EXPECT_EQ(message.m_priority, TextMessagePriority::Normal);
    EXPECT_EQ(message.m_issueType, IssueType::Task);
    EXPECT_EQ(message.m_issueStatus, IssueStatus::Backlog);
    EXPECT_TRUE(message.m_dateTimeDuration.isNull());
    EXPECT_EQ(message.m_repliedToTextMessageId, -1);
    EXPECT_TRUE(message.m_textMessageUserReactions.isEmpty());

    EXPECT_TRUE(UserPictureProperties().toByteArray().isEmpty());
    EXPECT_TRUE(RoomPictureProperties().toByteArray().isEmpty());
    EXPECT_EQ(UserPictureProperties().toString(), "UserPictureProperties[]");
    EXPECT_EQ(RoomPictureProperties().toString(), "RoomPictureProperties[]");
}

} // namespace
