// The messages that change and report room memberships: the sender's own flags, moderators,
// adding and removing users, and the users-to-rooms chart.

#include "MessageDecodeCases.h"

#include "FlatSet.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "UsersToRoomsChart.h"
#include "core/ResponseError.h"
#include "impl/NetworkMessageUtil.h"
#include "user_to_room_relation/AddUserToPublicRoomRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomResponse.h"
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomsResponse.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomResponse.h"
#include "user_to_room_relation/SetPublicRoomModeratorRequest.h"
#include "user_to_room_relation/SetPublicRoomModeratorResponse.h"
#include "user_to_room_relation/SetRoomArchivedRequest.h"
#include "user_to_room_relation/SetRoomArchivedResponse.h"
#include "user_to_room_relation/SetRoomNotificationsMutedRequest.h"
#include "user_to_room_relation/SetRoomNotificationsMutedResponse.h"
#include "user_to_room_relation/SetRoomPinnedRequest.h"
#include "user_to_room_relation/SetRoomPinnedResponse.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QSharedPointer>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace room_membership_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// Decodes the membership requests and responses from hand-built argument lists and checks their
// print forms, getters, logged lines and the lists they write back. The three requests that set a
// flag of the sender's own behave alike, so a table of this type drives one test over all of them,
// and the responses without fields are looped over in the same way. The remaining tests pin what
// differs between classes: the order of user and room ids, whether room ids are kept as a set or
// as a list, and how a chart travels as bytes.
struct FlagRequestClass
{
    // Used both in the case names and at the start of the expected text, so it has to match the
    // printed class name exactly.
    QString name;
    // The member name as the print form shows it, placed between the room id and the flag's value.
    QString flagLabel;
    // A plain function pointer, which is enough because each instance of `fromArgsOf` already
    // fixes the class to build.
    std::unique_ptr<NetworkMessage> (*decode)(const ArgList &args);
    // Reads the flag through the class's own getter. It casts without a check, so it may only be
    // given messages made by `decode` of the same row.
    bool (*flag)(const NetworkMessage &message);
};

// To cover another flag request, add a row here. It must follow the same rules as the others: a
// room id, then a flag that falls back to false when the list isn't three elements long.
const QList<FlagRequestClass> &membershipFlagRequests()
{
    // Being static, the rows outlive the test's loop, so lambdas may keep references to them.
    static const QList<FlagRequestClass> classes = {
        {"SetRoomArchivedRequest", "m_isRoomArchived", fromArgsOf<SetRoomArchivedRequest>,
            [](const NetworkMessage &message) {
                return static_cast<const SetRoomArchivedRequest &>(message).isRoomArchived();
            }},
        {"SetRoomPinnedRequest", "m_isRoomPinned", fromArgsOf<SetRoomPinnedRequest>,
            [](const NetworkMessage &message) {
                return static_cast<const SetRoomPinnedRequest &>(message).isRoomPinned();
            }},
        {"SetRoomNotificationsMutedRequest", "m_isRoomNotificationsMuted",
            fromArgsOf<SetRoomNotificationsMutedRequest>,
            [](const NetworkMessage &message) {
                return static_cast<const SetRoomNotificationsMutedRequest &>(message)
                    .isRoomNotificationsMuted();
            }},
    };
    return classes;
}

// Builds a chart for user 7 with two user entries, one room entry and two relations. The
// response's print form shows these only as the sizes 2, 1 and 2, so a test that changes the
// contents must keep the sizes in step with the expected text.
UsersToRoomsChart membershipChart()
{
    UserToRoomRelationProperties moderator;
    // Only user 7's relation gets this flag. The two relations then differ in more than the user
    // id, and losing the properties would show in the comparison of charts.
    moderator.m_isModerator = true;
    return UsersToRoomsChart(7, QMap<qint64, qint64> {{3, 100}, {7, 200}}, QMap<qint64, qint64> {{40, 300}},
        UserToRoomRelationSet(QList<UserToRoomRelation> {UserToRoomRelation(7, 40, moderator),
            UserToRoomRelation(3, 40, UserToRoomRelationProperties())}));
}

} // namespace

// The flag is read only from a list of exactly three elements.
TEST(RoomMembershipMessagesTest, FlagRequestsReadTheFlagOnlyFromThreeElements)
{
    for (const FlagRequestClass &flagClass : membershipFlagRequests()) {
        // Makes a check for one expected value. The returned lambda holds `expected` by value
        // because it runs after this call has ended, while the row may be held by reference.
        const auto flagIs = [&flagClass](bool expected) {
            return [&flagClass, expected](const NetworkMessage &message) {
                EXPECT_EQ(flagClass.flag(message), expected);
                // The id is read through the common base, since the loop doesn't know the concrete
                // class. It matches the first element of the lists below.
                EXPECT_EQ(static_cast<const Request &>(message).requestId(), 1);
            };
        };
        // Left open at the flag's value, so that each case closes it with "true]" or "false]".
        const QString valid = flagClass.name + "[m_roomId=5, " + flagClass.flagLabel + "=";
        // The length decides first: two or four elements give false, even when the third of four
        // is true, and the message is written back with three elements. At exactly three the type
        // matters too, so an Int8 makes the request null instead of false. The last list has only
        // two elements, an accepted length, which shows that its refusal comes from the Int32 room
        // id.
        checkDecodeCases({
            {.name = flagClass.name + " set",
                .decode = flagClass.decode,
                .args = Args().int32(1).int64(5).boolean(true),
                .text = valid + "true]",
                .check = flagIs(true)},
            {.name = flagClass.name + " of two elements",
                .decode = flagClass.decode,
                .args = Args().int32(1).int64(5),
                .text = valid + "false]",
                .writtenArgs = Args().int32(1).int64(5).boolean(false),
                .check = flagIs(false)},
            {.name = flagClass.name + " of four elements, true at 2",
                .decode = flagClass.decode,
                .args = Args().int32(1).int64(5).boolean(true).string("later"),
                .text = valid + "false]",
                .writtenArgs = Args().int32(1).int64(5).boolean(false),
                .check = flagIs(false)},
            {.name = flagClass.name + " with an Int8 flag",
                .decode = flagClass.decode,
                .args = Args().int32(1).int64(5).int8(1),
                .isNull = true,
                .text = flagClass.name + "[Null]",
                .logLines = {WrongArgs}},
            {.name = flagClass.name + " with an Int32 room id",
                .decode = flagClass.decode,
                .args = Args().int32(1).int32(5),
                .isNull = true,
                .text = flagClass.name + "[Null]",
                .logLines = {WrongArgs}},
        });
    }
}

// The moderator request needs its flag, unlike the sender's own flags, where a missing one reads
// as false. A shortened list therefore can't take moderator rights away by accident.
TEST(RoomMembershipMessagesTest, ModeratorAndSingleRoomRequests)
{
    // The id order differs between these classes. The moderator request reads the room before the
    // user, so 5, 9 means room 5 and user 9, while adding and removing read the user first, so 9,
    // 5 means the same pair. Both are Int64, so a mix-up would decode without complaint.
    checkDecodeCases({
        {.name = "moderator",
            .decode = fromArgsOf<SetPublicRoomModeratorRequest>,
            .args = Args().int32(2).int64(5).int64(9).boolean(true),
            .text = "SetPublicRoomModeratorRequest[requestId()=2, m_roomId=5, m_targetUserId=9, "
                    "m_isModerator=true]"},
        {.name = "moderator without the flag",
            .decode = fromArgsOf<SetPublicRoomModeratorRequest>,
            .args = Args().int32(2).int64(5).int64(9),
            .isNull = true,
            .text = "SetPublicRoomModeratorRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "add user 9 to room 5",
            .decode = fromArgsOf<AddUserToPublicRoomRequest>,
            .args = Args().int32(3).int64(9).int64(5),
            .text = "AddUserToPublicRoomRequest[m_userId=9, m_roomId=5]",
            .check =
                [](const NetworkMessage &message) {
                    // The two ids differ on purpose: with equal values, swapped getters would go
                    // unnoticed.
                    const auto &request = static_cast<const AddUserToPublicRoomRequest &>(message);
                    EXPECT_EQ(request.userId(), 9);
                    EXPECT_EQ(request.roomId(), 5);
                }},
        {.name = "remove user 9 from room 5",
            .decode = fromArgsOf<RemoveUserFromPublicRoomRequest>,
            .args = Args().int32(3).int64(9).int64(5),
            .text = "RemoveUserFromPublicRoomRequest[m_userId=9, m_roomId=5]",
            .check =
                [](const NetworkMessage &message) {
                    // Removing has the same list layout as adding, so the case repeats the ids and
                    // relies on the class to tell the two apart.
                    const auto &request = static_cast<const RemoveUserFromPublicRoomRequest &>(message);
                    EXPECT_EQ(request.userId(), 9);
                    EXPECT_EQ(request.roomId(), 5);
                }},
        {.name = "remove with an Int32 room",
            .decode = fromArgsOf<RemoveUserFromPublicRoomRequest>,
            .args = Args().int32(3).int64(9).int32(5),
            .isNull = true,
            .text = "RemoveUserFromPublicRoomRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// Covers the request for several rooms together with its response, which treat their room ids
// differently.
TEST(RoomMembershipMessagesTest, AddUserToPublicRooms)
{
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    // The request keeps a set: 7, 3, 7 prints as {3,7} and is written back as 3, 7. The response
    // keeps the list as sent, so 9, 4 stays in that order. The room ids must be an Int64 list; the
    // same ids packed into a byte array are refused. A null response still prints its own field,
    // here as an empty list, after the word Null.
    checkDecodeCases({
        {.name = "rooms 7, 3, 7",
            .decode = fromArgsOf<AddUserToPublicRoomsRequest>,
            .args = Args().int32(4).int64(9).int64List({7, 3, 7}),
            .text = "AddUserToPublicRoomsRequest[m_userId=9, m_roomIds={3,7}]",
            .writtenArgs = Args().int32(4).int64(9).int64List({3, 7})},
        {.name = "rooms as packed bytes",
            .decode = fromArgsOf<AddUserToPublicRoomsRequest>,
            .args = Args().int32(4).int64(9).byteArray(packedIds({7})),
            .isNull = true,
            .text = "AddUserToPublicRoomsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "added to 9, 4 in that order",
            .decode = fromArgsOf<AddUserToPublicRoomsResponse>,
            .args = Args().int32(4).byteArray("").int64List({9, 4}),
            .text = "AddUserToPublicRoomsResponse[m_requestId=4, m_error=ResponseError[m_errorCode=0, "
                    "m_errorText=], m_userAddedToRoomIds={9,4}]"},
        {.name = "added to none, with an error",
            .decode = fromArgsOf<AddUserToPublicRoomsResponse>,
            .args = Args().int32(4).byteArray(denied).int64List({}),
            .text = "AddUserToPublicRoomsResponse[m_requestId=4, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=denied], m_userAddedToRoomIds={}]"},
        {.name = "response without the rooms",
            .decode = fromArgsOf<AddUserToPublicRoomsResponse>,
            .args = Args().int32(4).byteArray(""),
            .isNull = true,
            .text = "AddUserToPublicRoomsResponse[Null, m_userAddedToRoomIds={}]",
            .logLines = {WrongArgs}},
    });

    // A refused request is answered with no rooms.
    const ResponseError error(QStringLiteral("denied"));
    // The factory finds the response class that belongs to the request and returns it as the base
    // type, so the test can judge it only by the list it writes.
    const QSharedPointer<Response> refusal
        = NetworkMessage::createErrorResponse(AddUserToPublicRoomsRequest(4, 9, {3}), error);
    // An ASSERT, not an EXPECT, because the next line dereferences the pointer.
    ASSERT_FALSE(refusal.isNull());
    // The request's id 4 is carried over, and the empty room list is still written as a third
    // element. Without it the reader would refuse the reply, as in the case without the rooms.
    EXPECT_EQ(refusal->toArgs(), Args().int32(4).byteArray(denied).int64List({}).list());
}

// These responses carry only a request id and an error, so one pair of cases serves them all.
TEST(RoomMembershipMessagesTest, ResponsesWithoutFields)
{
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    // The name must be the printed class name, since the expected text is built from it. A
    // response that gains a field of its own no longer fits this table and needs its own cases.
    const QList<std::pair<QString, std::unique_ptr<NetworkMessage> (*)(const ArgList &)>> classes = {
        {"SetRoomArchivedResponse", fromArgsOf<SetRoomArchivedResponse>},
        {"SetRoomPinnedResponse", fromArgsOf<SetRoomPinnedResponse>},
        {"SetRoomNotificationsMutedResponse", fromArgsOf<SetRoomNotificationsMutedResponse>},
        {"SetPublicRoomModeratorResponse", fromArgsOf<SetPublicRoomModeratorResponse>},
        {"AddUserToPublicRoomResponse", fromArgsOf<AddUserToPublicRoomResponse>},
        {"RemoveUserFromPublicRoomResponse", fromArgsOf<RemoveUserFromPublicRoomResponse>},
    };
    for (const auto &[name, decode] : classes) {
        // An error that is present but reports a failure is a valid response, printed with code 1
        // and its text. A list that ends after the request id has no error to read and gives a
        // null message.
        checkDecodeCases({
            {.name = name + " with an error",
                .decode = decode,
                .args = Args().int32(7).byteArray(denied),
                .text = name + "[m_requestId=7, m_error=ResponseError[m_errorCode=1, m_errorText=denied]]"},
            {.name = name + " of one element",
                .decode = decode,
                .args = Args().int32(7),
                .isNull = true,
                .text = name + "[Null]",
                .logLines = {WrongArgs}},
        });
    }
}

// The chart takes the place where other responses have their error: the list is request id and
// chart bytes only.
TEST(RoomMembershipMessagesTest, UsersToRoomsChartResponse)
{
    const auto decode = fromArgsOf<UsersToRoomsChartResponse>;
    const UsersToRoomsChart chart = membershipChart();
    // Made with the library's own writer, so the test checks that the response carries a chart
    // through unchanged, not how the bytes are laid out.
    const QByteArray chartBytes = client_server_protocol_impl::NetworkMessageUtil::toByteArray(chart);
    // The error is printed although it is never read from the list, so it has to be the "no error"
    // value with code 0.
    const QString responsePart = "m_requestId=6, m_error=ResponseError[m_errorCode=0, m_errorText=]";
    // Refused bytes and a wrong type differ only in the log. A single byte 1 reaches the chart
    // reader, which logs its own line before the response logs `WrongArgs`; a String is turned
    // down without any line from that reader. Both leave a null response whose chart is null as
    // well.
    checkDecodeCases({
        {.name = "a chart",
            .decode = decode,
            .args = Args().int32(6).byteArray(chartBytes),
            .text = "UsersToRoomsChartResponse[" + responsePart
                + ", m_chart=UsersToRoomsChart[m_targetUserId=7, m_userIdToLastModifiedPairs.size()=2, "
                  "m_roomIdToLastModifiedPairs.size()=1, m_userToRoomRelations.size()=2]]",
            .check =
                [chart](const NetworkMessage &message) {
                    // The print form gives only the sizes of the chart's parts, so equality is
                    // what proves that ids, times and flags survived.
                    EXPECT_EQ(static_cast<const UsersToRoomsChartResponse &>(message).chart(), chart);
                }},
        {.name = "empty bytes: the null chart",
            .decode = decode,
            .args = Args().int32(6).byteArray(""),
            .text = "UsersToRoomsChartResponse[" + responsePart + ", m_chart=UsersToRoomsChart[Null]]",
            .check =
                [](const NetworkMessage &message) {
                    // A null chart is a valid answer here, so the response itself is not null. A
                    // receiver has to test the chart separately.
                    EXPECT_TRUE(static_cast<const UsersToRoomsChartResponse &>(message).chart().isNull());
                }},
        {.name = "bytes the chart reader rejects",
            .decode = decode,
            .args = Args().int32(6).byteArray(QByteArray("\x01", 1)),
            .isNull = true,
            .text = "UsersToRoomsChartResponse[Null, m_chart=UsersToRoomsChart[Null]]",
            .logLines = {"Cannot create args", WrongArgs}},
        {.name = "a String chart",
            .decode = decode,
            .args = Args().int32(6).string("chart"),
            .isNull = true,
            .text = "UsersToRoomsChartResponse[Null, m_chart=UsersToRoomsChart[Null]]",
            .logLines = {WrongArgs}},
    });

    // No error element travels, whatever the response was built with.
    EXPECT_EQ(
        UsersToRoomsChartResponse(6, UsersToRoomsChart()).toArgs(), Args().int32(6).byteArray("").list());
}

} // namespace room_membership_messages_test
