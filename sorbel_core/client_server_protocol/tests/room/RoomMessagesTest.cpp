// The messages that create, rename, clone, configure, clear and delete rooms and fetch them
// by id.

#include "MessageDecodeCases.h"

#include "Room.h"
#include "RoomSet.h"
#include "TimeRange.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "core/ResponseError.h"
#include "impl/NetworkMessageUtil.h"
#include "impl/RoomSerializer.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/ClonePublicRoomRequest.h"
#include "room/ClonePublicRoomResponse.h"
#include "room/CreatePrivateRoomRequest.h"
#include "room/CreatePrivateRoomResponse.h"
#include "room/CreatePublicRoomRequest.h"
#include "room/CreatePublicRoomResponse.h"
#include "room/DeleteRoomRequest.h"
#include "room/RenamePublicRoomRequest.h"
#include "room/RoomsByRoomIdsResponse.h"
#include "room/SetAutoAddNewUsersToRoomRequest.h"
#include "room/SetCanUsersSelfAddToRoomRequest.h"
#include "room/SetCanUsersSelfRemoveFromRoomRequest.h"
#include "test_support/LogCapture.h"

#include <QDateTime>
#include <QSharedPointer>

#include <gtest/gtest.h>

#include <limits>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace room_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::NetworkMessageUtil;
using client_server_protocol_impl::RoomSerializer;
using test_support::LogCapture;

namespace {

// The receiver's clock in the clearing tests: Nov 14, 2023.
constexpr qint64 roomTestNow = 1700000000000;
// One day in milliseconds: 24 * 60 * 60 * 1000.
constexpr qint64 roomTestDay = 86400000;

// The part that successful responses print before their own fields. It contains request id 1, so
// the cases that use it must send 1 as the first element.
const QString noErrorPart
    = QStringLiteral("m_requestId=1, m_error=ResponseError[m_errorCode=0, m_errorText=]");
// The print form of the null range (and of the range 0 .. 0).
const QString zeroRangeText = QStringLiteral("Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:00");

// Saves the cast in the range checks. It is unchecked, so pass only messages decoded as this
// class; the result refers to the same object and lives no longer than it.
const ClearChatHistoryRequest &asClearRequest(const NetworkMessage &message)
{
    return static_cast<const ClearChatHistoryRequest &>(message);
}

} // namespace

// Pairs each valid request with a list that breaks it, by a wrong type, a missing element or a
// wrong order.
TEST(RoomMessagesTest, CreateRenameCloneAndDeleteRequests)
{
    // Types have to match exactly: the String "5" is not converted to a room id, nor the Int64 5
    // to a name. Renaming and cloning share the layout of room id and then name. Since those two
    // elements differ in type, sending them in the wrong order is noticed and gives a null
    // request, which couldn't happen with two ids.
    checkDecodeCases({
        {.name = "create",
            .decode = fromArgsOf<CreatePublicRoomRequest>,
            .args = Args().int32(1).string("Team"),
            .text = "CreatePublicRoomRequest[m_roomName=Team]"},
        {.name = "create with an Int64",
            .decode = fromArgsOf<CreatePublicRoomRequest>,
            .args = Args().int32(1).int64(5),
            .isNull = true,
            .text = "CreatePublicRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "delete",
            .decode = fromArgsOf<DeleteRoomRequest>,
            .args = Args().int32(1).int64(5),
            .text = "DeleteRoomRequest[m_roomId=5]"},
        {.name = "delete with a String",
            .decode = fromArgsOf<DeleteRoomRequest>,
            .args = Args().int32(1).string("5"),
            .isNull = true,
            .text = "DeleteRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "rename",
            .decode = fromArgsOf<RenamePublicRoomRequest>,
            .args = Args().int32(1).int64(5).string("New name"),
            .text = "RenamePublicRoomRequest[m_roomId=5, m_roomName=New name]"},
        {.name = "rename without the name",
            .decode = fromArgsOf<RenamePublicRoomRequest>,
            .args = Args().int32(1).int64(5),
            .isNull = true,
            .text = "RenamePublicRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "clone",
            .decode = fromArgsOf<ClonePublicRoomRequest>,
            .args = Args().int32(1).int64(5).string("Copy"),
            .text = "ClonePublicRoomRequest[m_roomIdToBeCloned=5, m_clonedRoomName=Copy]"},
        {.name = "clone with the name first",
            .decode = fromArgsOf<ClonePublicRoomRequest>,
            .args = Args().int32(1).string("Copy").int64(5),
            .isNull = true,
            .text = "ClonePublicRoomRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// For these room settings a missing flag is an error and not false, so a shortened request can't
// switch a setting off.
TEST(RoomMessagesTest, RoomSettingRequestsNeedTheirFlag)
{
    // The requirement is for at least the three elements: with "later" added, the self-add request
    // still reads its flag as true and drops the extra element when written. An Int8 of 1 is not
    // taken for true, and the request becomes null.
    checkDecodeCases({
        {.name = "auto-add",
            .decode = fromArgsOf<SetAutoAddNewUsersToRoomRequest>,
            .args = Args().int32(1).int64(5).boolean(true),
            .text = "SetAutoAddNewUsersToRoomRequest[m_roomId=5, m_autoAddNewUsersToRoom=true]",
            .check =
                [](const NetworkMessage &message) {
                    // The value is true, so a getter that returned a default of false would fail
                    // here.
                    EXPECT_TRUE(static_cast<const SetAutoAddNewUsersToRoomRequest &>(message)
                                    .autoAddNewUsersToRoom());
                }},
        {.name = "self-add",
            .decode = fromArgsOf<SetCanUsersSelfAddToRoomRequest>,
            .args = Args().int32(1).int64(5).boolean(true).string("later"),
            .text = "SetCanUsersSelfAddToRoomRequest[m_roomId=5, m_canUsersSelfAddToRoom=true]",
            .writtenArgs = Args().int32(1).int64(5).boolean(true)},
        {.name = "self-remove",
            .decode = fromArgsOf<SetCanUsersSelfRemoveFromRoomRequest>,
            .args = Args().int32(1).int64(5).boolean(false),
            .text = "SetCanUsersSelfRemoveFromRoomRequest[m_roomId=5, m_canUsersSelfRemoveFromRoom=false]"},
        {.name = "self-remove with an Int8",
            .decode = fromArgsOf<SetCanUsersSelfRemoveFromRoomRequest>,
            .args = Args().int32(1).int64(5).int8(1),
            .isNull = true,
            .text = "SetCanUsersSelfRemoveFromRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "auto-add without the flag",
            .decode = fromArgsOf<SetAutoAddNewUsersToRoomRequest>,
            .args = Args().int32(1).int64(5),
            .isNull = true,
            .text = "SetAutoAddNewUsersToRoomRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The three responses print alike but differ in how strictly they read the created room's id. Keep
// the private room's tolerance apart from the other two when changing shared code.
TEST(RoomMessagesTest, CreatedRoomResponses)
{
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    const QString deniedPart = "m_requestId=1, m_error=ResponseError[m_errorCode=1, m_errorText=denied]";
    // For a private room, a list without the id, or with the id as a String, still decodes: the id
    // becomes -1 and is then written as a proper Int64. Only a missing error element makes it
    // null. For a public room or a clone, the same two-element list gives a null response, so a
    // sender has to write the id even when the request failed.
    checkDecodeCases({
        {.name = "private room 43",
            .decode = fromArgsOf<CreatePrivateRoomResponse>,
            .args = Args().int32(1).byteArray("").int64(43),
            .text = "CreatePrivateRoomResponse[" + noErrorPart + ", m_createdRoomId=43]"},
        {.name = "private room of two elements",
            .decode = fromArgsOf<CreatePrivateRoomResponse>,
            .args = Args().int32(1).byteArray(denied),
            .text = "CreatePrivateRoomResponse[" + deniedPart + ", m_createdRoomId=-1]",
            .writtenArgs = Args().int32(1).byteArray(denied).int64(-1)},
        {.name = "private room with a String id",
            .decode = fromArgsOf<CreatePrivateRoomResponse>,
            .args = Args().int32(1).byteArray("").string("43"),
            .text = "CreatePrivateRoomResponse[" + noErrorPart + ", m_createdRoomId=-1]",
            .writtenArgs = Args().int32(1).byteArray("").int64(-1)},
        {.name = "private room without the error",
            .decode = fromArgsOf<CreatePrivateRoomResponse>,
            .args = Args().int32(1),
            .isNull = true,
            .text = "CreatePrivateRoomResponse[Null, m_createdRoomId=-1]",
            .logLines = {WrongArgs}},
        {.name = "public room 42",
            .decode = fromArgsOf<CreatePublicRoomResponse>,
            .args = Args().int32(1).byteArray("").int64(42),
            .text = "CreatePublicRoomResponse[" + noErrorPart + ", m_createdRoomId=42]"},
        {.name = "public room of two elements",
            .decode = fromArgsOf<CreatePublicRoomResponse>,
            .args = Args().int32(1).byteArray(denied),
            .isNull = true,
            .text = "CreatePublicRoomResponse[Null, m_createdRoomId=-1]",
            .logLines = {WrongArgs}},
        {.name = "clone of two elements",
            .decode = fromArgsOf<ClonePublicRoomResponse>,
            .args = Args().int32(1).byteArray(denied),
            .isNull = true,
            .text = "ClonePublicRoomResponse[Null, m_createdRoomId=-1]",
            .logLines = {WrongArgs}},
        {.name = "clone 44",
            .decode = fromArgsOf<ClonePublicRoomResponse>,
            .args = Args().int32(1).byteArray("").int64(44),
            .text = "ClonePublicRoomResponse[" + noErrorPart + ", m_createdRoomId=44]"},
    });

    // Failure replies, built directly and by the error-response factory, carry -1.
    const ResponseError error(QStringLiteral("denied"));
    // Shared by the checks below: request id 1, the error, and -1 in place of a room. The third
    // element is what lets the stricter public and clone responses read a failure at all.
    const ArgList failed = Args().int32(1).byteArray(denied).int64(-1);
    EXPECT_EQ(CreatePublicRoomResponse(1, error).toArgs(), failed);
    EXPECT_EQ(ClonePublicRoomResponse(1, error).toArgs(), failed);
    // Reads the failure back through the strict reader. The result must be a valid message that
    // carries the error.
    const CreatePublicRoomResponse readBack = CreatePublicRoomResponse::fromArgs(failed);
    EXPECT_FALSE(readBack.isNull());
    // An id of -1 doesn't mean the message is null. It says that no room was created, and the
    // error tells why.
    EXPECT_EQ(readBack.createdRoomId(), -1);
    EXPECT_EQ(readBack.error(), error);
    // The requests are of different classes but must be refused with the same list, so one loop
    // serves both. The pointers in the braces live until the loop ends.
    for (const QSharedPointer<Response> &refusal :
        {NetworkMessage::createErrorResponse(CreatePublicRoomRequest(1, QStringLiteral("Team")), error),
            NetworkMessage::createErrorResponse(CreatePrivateRoomRequest(1, 8), error)}) {
        // Ends the test if the factory has no response for the request, since the pointer is
        // dereferenced right after.
        ASSERT_FALSE(refusal.isNull());
        // The failure message prints the response, which tells which of the two rows went wrong.
        EXPECT_EQ(refusal->toArgs(), failed) << refusal->toString().toStdString();
    }
}

// The list is request id, room id, minimum age, range start and range end. An age other than -1 is
// the source and the ends are ignored; -1 hands over to the range. The print form shows only the
// range, so the checks on the computed range are what tell the ages apart.
TEST(RoomMessagesTest, ClearChatHistoryRequestHoldsOneSource)
{
    const auto decode = fromArgsOf<ClearChatHistoryRequest>;
    // Makes a check for one expected range. The range is copied into the returned lambda, which
    // runs after this call has ended.
    const auto rangeAt = [](const TimeRange &expected) {
        return [expected](const NetworkMessage &message) {
            // Passing a fixed time in place of the real clock makes the result of an age exact.
            const TimeRange range
                = asClearRequest(message).toLocalTimeTopLevelTextMessageCreatedTimeRange(roomTestNow);
            EXPECT_EQ(range, expected) << range.toString().toStdString();
            // The range 0 .. 0 and the null range print the same, so the text can't show which one
            // was built. A null range here would mean that the request had no usable source.
            EXPECT_FALSE(range.isNull());
        };
    };
    // An age of one day gives 0 .. 1700000000000 - 86400000 = 1699913600000, and the ends 11 and
    // 12 are dropped and written back as 0. The largest age still fits: the end is
    // -9223370336854775807, before the start, yet the range is not null. Subtracting the most
    // negative age would pass the upper limit, so the end stays at the largest qint64. All five
    // elements are needed; four give a null request.
    checkDecodeCases({
        {.name = "a day old, whatever the ends say",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(roomTestDay).int64(11).int64(12),
            .text = "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange="
                + zeroRangeText + "]",
            .writtenArgs = Args().int32(1).int64(5).int64(roomTestDay).int64(0).int64(0),
            .check = rangeAt(TimeRange(0, roomTestNow - roomTestDay))},
        {.name = "age 0",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(0).int64(0).int64(0),
            .text = "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange="
                + zeroRangeText + "]",
            .check = rangeAt(TimeRange(0, roomTestNow))},
        {.name = "a range from 0 to 0",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(-1).int64(0).int64(0),
            .text = "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange="
                + zeroRangeText + "]",
            .check = rangeAt(TimeRange(0, 0))},
        {.name = "a range of Nov 14, 2023",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(-1).int64(roomTestNow).int64(roomTestNow + 1000),
            .text = "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange=Nov 14, 2023 "
                    "22:13:20 - Nov 14, 2023 22:13:21]",
            .check = rangeAt(TimeRange(roomTestNow, roomTestNow + 1000))},
        // Ages at the limits of qint64 give the range up to the end that does not overflow.
        {.name = "the oldest age",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(std::numeric_limits<qint64>::max()).int64(0).int64(0),
            .text = "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange="
                + zeroRangeText + "]",
            .check = rangeAt(TimeRange(0, roomTestNow - std::numeric_limits<qint64>::max()))},
        {.name = "the most negative age",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(std::numeric_limits<qint64>::min()).int64(0).int64(0),
            .text = "ClearChatHistoryRequest[m_roomId=5, m_topLevelTextMessageCreatedTimeRange="
                + zeroRangeText + "]",
            .check = rangeAt(TimeRange(0, std::numeric_limits<qint64>::max()))},
        {.name = "four elements",
            .decode = decode,
            .args = Args().int32(1).int64(5).int64(-1).int64(0),
            .isNull = true,
            .text = "ClearChatHistoryRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// Covers what a decoded list can't show: other clock values, the constructors, and requests whose
// sources conflict. In the first check, -2 minus the largest qint64 would be one below the
// smallest, so the end has to stop at the smallest.
TEST(RoomMessagesTest, ClearChatHistoryRangeAtTheEdges)
{
    // An age that passes the lower limit from a clock before the epoch stays at the limit.
    EXPECT_EQ(ClearChatHistoryRequest(1, 5, std::numeric_limits<qint64>::max())
                  .toLocalTimeTopLevelTextMessageCreatedTimeRange(-2),
        TimeRange(0, std::numeric_limits<qint64>::min()));

    // Built from an age, the request writes the ends of the null range and reads back the same.
    const ClearChatHistoryRequest byAge(1, 5, roomTestDay);
    // The two zeros only fill the places of the range. They can't be mistaken for the range 0 ..
    // 0, because the age before them is not -1.
    EXPECT_EQ(byAge.toArgs(), Args().int32(1).int64(5).int64(roomTestDay).int64(0).int64(0).list());
    const ClearChatHistoryRequest readBack = ClearChatHistoryRequest::fromArgs(byAge.toArgs());
    EXPECT_EQ(readBack.topLevelTextMessageMinAgeMillis(), roomTestDay);
    // The zeros must come back as the null range. If they became a real range, the request would
    // hold two sources after one trip and be refused.
    EXPECT_TRUE(readBack.topLevelTextMessageCreatedTimeRange().isNull());
    // Built from a range, it writes -1 as the age.
    EXPECT_EQ(ClearChatHistoryRequest(1, 5, TimeRange(3, 4)).toArgs(),
        Args().int32(1).int64(5).int64(-1).int64(3).int64(4).list());

    // Without the time given, the receiver's clock is read.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // With age 0, the end of the range is the clock reading itself, which lets the two readings
    // around the call bound it.
    const TimeRange now
        = ClearChatHistoryRequest(1, 5, qint64(0)).toLocalTimeTopLevelTextMessageCreatedTimeRange();
    EXPECT_EQ(now.fromUtcMillis(), 0);
    // The exact time can't be known, so it is fenced in between a reading before the call and one
    // after. This relies on the system clock not being set back meanwhile.
    EXPECT_GE(now.toUtcMillis(), before);
    EXPECT_LE(now.toUtcMillis(), QDateTime::currentMSecsSinceEpoch());

    // Only a request built here can hold both sources, or neither; the null request holds none
    // and says nothing.
    const struct
    {
        ClearChatHistoryRequest request;
        // The complete log expected for the request, in order; an empty list demands silence.
        QStringList lines;
    } cases[] = {
        {ClearChatHistoryRequest(1, 5, roomTestDay, TimeRange(3, 4)), {"Two different sources of truth"}},
        {ClearChatHistoryRequest(1, 5, TimeRange()), {"No source of truth"}},
        {ClearChatHistoryRequest(1, 5, qint64(-1)), {"No source of truth"}},
        {ClearChatHistoryRequest(), {}},
    };
    // In turn the rows hold an age and a range, a null range alone, the age -1 alone, and the null
    // request. The second and third reach the same result from different constructors: neither a
    // null range nor -1 counts as a source.
    for (const auto &row : cases) {
        // Made anew for each row and before the call, so that it catches the lines of this row and
        // no others.
        LogCapture log;
        // The result is null in every row, so the log alone separates a conflict from a missing
        // source or a null request.
        EXPECT_TRUE(row.request.toLocalTimeTopLevelTextMessageCreatedTimeRange(roomTestNow).isNull());
        QStringList lines;
        for (const test_support::CapturedLogLine &line : log.lines()) {
            // The lines must be critical ones; the text alone wouldn't show a change to a milder
            // level.
            EXPECT_EQ(line.type, QtCriticalMsg);
            lines << line.text;
        }
        // Compares whole lists, so an extra line fails as well as a missing one.
        EXPECT_EQ(lines, row.lines) << row.request.toString().toStdString();
    }
}

// The response carries the rooms and their memberships as two separate byte arrays after the
// request id, each with its own reader. It is accepted only if both can be read.
TEST(RoomMessagesTest, RoomsByRoomIdsResponse)
{
    const auto decode = fromArgsOf<RoomsByRoomIdsResponse>;
    RoomProperties properties;
    // Set for one room only, so that properties lost or given to the wrong room would show in the
    // comparison.
    properties.m_autoAddNewUsersToThisRoom = true;
    const RoomSet rooms(QList<Room> {Room(41, RoomType::Public, QStringLiteral("B"), properties, 10, 11),
        Room(40, RoomType::Private, QStringLiteral("A"), RoomProperties(), 12, 13)});
    // Likewise, only user 7's membership differs from the defaults.
    UserToRoomRelationProperties muted;
    muted.m_isNotificationsMuted = true;
    // Written out of the set's order: the response builds its set from the list.
    const QList<UserToRoomRelation> relations
        = {UserToRoomRelation(7, 41, muted), UserToRoomRelation(3, 41, UserToRoomRelationProperties())};
    // The same relations as a set, for the expected text and for the order in which they are
    // written back.
    const UserToRoomRelationSet memberships(relations);
    const QByteArray roomsBytes = RoomSerializer::toByteArray(rooms);
    // Serialised from the plain list, with user 7 before user 3, to act as a sender that doesn't
    // sort.
    const QByteArray relationsBytes = NetworkMessageUtil::toByteArray(relations);
    // The length is given, so the array holds exactly one byte, which neither reader can parse.
    const QByteArray garbage("\x01", 1);
    // The rooms come back as the bytes that were read, but the memberships are written in the
    // set's order and not the sender's. If either part fails, the other is dropped too: with bad
    // room bytes the valid memberships still print as an empty set. The first log line tells which
    // reader refused, since the two word it differently. Parts with no entries are valid, but a
    // part that is left out is not.
    checkDecodeCases({
        {.name = "two rooms and two memberships",
            .decode = decode,
            .args = Args().int32(1).byteArray(roomsBytes).byteArray(relationsBytes),
            .text = "RoomsByRoomIdsResponse[" + noErrorPart + ", m_rooms=" + rooms.toString()
                + ", m_userToRoomRelations=" + memberships.toString() + "]",
            .writtenArgs = Args()
                               .int32(1)
                               .byteArray(roomsBytes)
                               .byteArray(NetworkMessageUtil::toByteArray(memberships.relations())),
            .check =
                [rooms, memberships](const NetworkMessage &message) {
                    const auto &response = static_cast<const RoomsByRoomIdsResponse &>(message);
                    EXPECT_EQ(response.rooms(), rooms);
                    // Compares the relations as lists, so their order counts as well as their
                    // contents.
                    EXPECT_EQ(response.userToRoomRelations().relations(), memberships.relations());
                    // The list has no error element, so a decoded response has to report success
                    // by itself.
                    EXPECT_FALSE(response.error().isError());
                }},
        {.name = "no rooms and no memberships",
            .decode = decode,
            .args = Args()
                        .int32(1)
                        .byteArray(RoomSerializer::toByteArray(RoomSet()))
                        .byteArray(NetworkMessageUtil::toByteArray(QList<UserToRoomRelation>())),
            .text = "RoomsByRoomIdsResponse[" + noErrorPart + ", m_rooms=" + RoomSet().toString()
                + ", m_userToRoomRelations=" + UserToRoomRelationSet().toString() + "]"},
        {.name = "room bytes the serialiser rejects",
            .decode = decode,
            .args = Args().int32(1).byteArray(garbage).byteArray(relationsBytes),
            .isNull = true,
            .text = "RoomsByRoomIdsResponse[Null, m_rooms=" + RoomSet().toString()
                + ", m_userToRoomRelations=" + UserToRoomRelationSet().toString() + "]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"", WrongArgs}},
        {.name = "membership bytes the reader rejects",
            .decode = decode,
            .args = Args().int32(1).byteArray(roomsBytes).byteArray(garbage),
            .isNull = true,
            .text = "RoomsByRoomIdsResponse[Null, m_rooms=" + RoomSet().toString()
                + ", m_userToRoomRelations=" + UserToRoomRelationSet().toString() + "]",
            .logLines = {"Cannot create args", WrongArgs}},
        {.name = "without the memberships",
            .decode = decode,
            .args = Args().int32(1).byteArray(roomsBytes),
            .isNull = true,
            .text = "RoomsByRoomIdsResponse[Null, m_rooms=" + RoomSet().toString()
                + ", m_userToRoomRelations=" + UserToRoomRelationSet().toString() + "]",
            .logLines = {WrongArgs}},
    });
}

// These replies hold nothing beyond the request id and the error, so a table of names and decoders
// covers them.
TEST(RoomMessagesTest, ResponsesWithoutFields)
{
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    // Each name has to equal the printed class name, because the expected texts start with it.
    // Function pointers let classes of different types share one list.
    const QList<std::pair<QString, std::unique_ptr<NetworkMessage> (*)(const ArgList &)>> classes = {
        {"DeleteRoomResponse", fromArgsOf<DeleteRoomResponse>},
        {"RenamePublicRoomResponse", fromArgsOf<RenamePublicRoomResponse>},
        {"ClearChatHistoryResponse", fromArgsOf<ClearChatHistoryResponse>},
        {"SetAutoAddNewUsersToRoomResponse", fromArgsOf<SetAutoAddNewUsersToRoomResponse>},
        {"SetCanUsersSelfAddToRoomResponse", fromArgsOf<SetCanUsersSelfAddToRoomResponse>},
        {"SetCanUsersSelfRemoveFromRoomResponse", fromArgsOf<SetCanUsersSelfRemoveFromRoomResponse>},
    };
    for (const auto &[name, decode] : classes) {
        // The error must be a byte array. An Int32 of 0 is not read as a bare code for "no error";
        // the response becomes null and logs one line.
        checkDecodeCases({
            {.name = name + " with an error",
                .decode = decode,
                .args = Args().int32(1).byteArray(denied),
                .text = name + "[m_requestId=1, m_error=ResponseError[m_errorCode=1, m_errorText=denied]]"},
            {.name = name + " with an Int32 error",
                .decode = decode,
                .args = Args().int32(1).int32(0),
                .isNull = true,
                .text = name + "[Null]",
                .logLines = {WrongArgs}},
        });
    }
}

} // namespace room_messages_test
