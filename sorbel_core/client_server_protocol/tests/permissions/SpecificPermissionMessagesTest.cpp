// The narrower permission layers: a room's own layer and a user's personal layers, globally
// and in one room.

#include "MessageDecodeCases.h"

#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "permissions/SetPersonalGlobalPermissionsRequest.h"
#include "permissions/SetPersonalRoomPermissionsRequest.h"
#include "permissions/SetSpecificRoomPermissionsRequest.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace specific_permission_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// Feeds hand-built argument lists to the three requests that set a narrower permission layer and
// compares the decoded message's print form, its getters and the lines logged on the way. Each
// case names the class to decode through `fromArgsOf` and states `writtenArgs` where the list
// written back is expected to differ from the one read. The room tests share the sample record
// built here, while the global test starts from a default record. The lists are positional:
// request id, then the target ids, then the permission record as a byte array, so the tests pin
// both order and element type.
RoomPermissions specificRoomPermissionsSample()
{
    RoomPermissions permissions;
    // The two items get opposite states, so a record that mixes them up can't compare equal to
    // this one. The other items keep what the default constructor gives them.
    permissions.m_canShareScreen = PermissionState::Denied;
    permissions.m_canSendNudge = PermissionState::Granted;
    return permissions;
}

} // namespace

// Pins the room layer's order of request id, room id and record, and the reply to the same
// request. Too many elements are tolerated, but a wrong type or an unreadable record makes the
// whole request null.
TEST(SpecificPermissionMessagesTest, RoomLayer)
{
    const RoomPermissions permissions = specificRoomPermissionsSample();
    // The expected texts and bytes come from the same object as the input, so these cases check
    // how the request carries a record, not the record's own layout.
    const QByteArray record = permissions.toByteArray();
    // The list with "later" at the end still decodes, and the extra element is gone when the
    // message is written again. The record of two Bools is refused here with two log lines, first
    // from reading the record and then from the request, whereas the personal global request
    // accepts such a record.
    checkDecodeCases({
        {.name = "room 42: no request id printed",
            .decode = fromArgsOf<SetSpecificRoomPermissionsRequest>,
            .args = Args().int32(5).int64(42).byteArray(record),
            .text = "SetSpecificRoomPermissionsRequest[m_roomId=42, m_specificRoomPermissions="
                + permissions.toString() + "]",
            .check =
                [permissions](const NetworkMessage &message) {
                    // The cast is unchecked and holds only because this case decodes with the same
                    // class. Change both together.
                    const auto &request = static_cast<const SetSpecificRoomPermissionsRequest &>(message);
                    // The print form leaves the request id out, so only this getter shows that the
                    // first element was read.
                    EXPECT_EQ(request.requestId(), 5);
                    EXPECT_EQ(request.specificRoomPermissions(), permissions);
                }},
        {.name = "an element after the record",
            .decode = fromArgsOf<SetSpecificRoomPermissionsRequest>,
            .args = Args().int32(5).int64(42).byteArray(record).string("later"),
            .text = "SetSpecificRoomPermissionsRequest[m_roomId=42, m_specificRoomPermissions="
                + permissions.toString() + "]",
            .writtenArgs = Args().int32(5).int64(42).byteArray(record)},
        {.name = "room as an Int32",
            .decode = fromArgsOf<SetSpecificRoomPermissionsRequest>,
            .args = Args().int32(5).int32(42).byteArray(record),
            .isNull = true,
            .text = "SetSpecificRoomPermissionsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "the older two Bools",
            .decode = fromArgsOf<SetSpecificRoomPermissionsRequest>,
            .args
            = Args().int32(5).int64(42).byteArray(Args().boolean(true).boolean(false).list().toByteArray()),
            .isNull = true,
            .text = "SetSpecificRoomPermissionsRequest[Null]",
            .logLines = {"ArgMap::fromByteArray failed", WrongArgs}},
        {.name = "room not found",
            .decode = fromArgsOf<SetSpecificRoomPermissionsResponse>,
            .args = Args().int32(5).byteArray(ResponseError(QStringLiteral("Room not found")).toByteArray()),
            .text = "SetSpecificRoomPermissionsResponse[m_requestId=5, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=Room not found]]"},
    });
}

// Shows how the global record is read in its shorter forms. Unlike the room record, it still
// accepts the older two Bools, so dropping that path would break this test.
TEST(SpecificPermissionMessagesTest, PersonalGlobalLayer)
{
    // Serves as the expected value for both the text and the written bytes, so the short form that
    // was read is expected to come back as a full record.
    const GlobalPermissions allInherited;
    // With the Bools false and true, the first two items become Denied and Granted, and the other
    // five become Granted, not Inherited. The record element itself has to be there: a list that
    // stops after the user id gives a null request.
    checkDecodeCases({
        {.name = "an empty record: all Inherited",
            .decode = fromArgsOf<SetPersonalGlobalPermissionsRequest>,
            .args = Args().int32(5).int64(7).byteArray(""),
            .text = "SetPersonalGlobalPermissionsRequest[m_userId=7, m_personalGlobalPermissions="
                + allInherited.toString() + "]",
            .writtenArgs = Args().int32(5).int64(7).byteArray(allInherited.toByteArray())},
        {.name = "the older two Bools",
            .decode = fromArgsOf<SetPersonalGlobalPermissionsRequest>,
            .args
            = Args().int32(5).int64(7).byteArray(Args().boolean(false).boolean(true).list().toByteArray()),
            .text
            = "SetPersonalGlobalPermissionsRequest[m_userId=7, m_personalGlobalPermissions=GlobalPermissions["
              "m_canCreatePrivateRoom.name()=Denied, m_canCreatePublicRoom.name()=Granted, "
              "m_canSeeOtherUsersPropertiesPersonalDetails.name()=Granted, "
              "m_canChangePassword.name()=Granted, "
              "m_uiCanSeeTaskBoard.name()=Granted, m_uiCanSeeMeetingBoard.name()=Granted, "
              "m_canRenewWebApiAccessToken.name()=Granted]]",
            .writtenArgs = Args().int32(5).int64(7).byteArray(GlobalPermissions(PermissionState::Denied,
                PermissionState::Granted, PermissionState::Granted, PermissionState::Granted,
                PermissionState::Granted, PermissionState::Granted, PermissionState::Granted)
                                                                  .toByteArray())},
        {.name = "without the record",
            .decode = fromArgsOf<SetPersonalGlobalPermissionsRequest>,
            .args = Args().int32(5).int64(7),
            .isNull = true,
            .text = "SetPersonalGlobalPermissionsRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The user comes before the room on the wire and after it in the print form.
TEST(SpecificPermissionMessagesTest, PersonalRoomLayer)
{
    const RoomPermissions permissions = specificRoomPermissionsSample();
    const QByteArray record = permissions.toByteArray();
    // Returns the user first and the room second, in wire order, so one comparison covers both ids
    // and a swap shows up as a reversed list.
    const auto ids = [](const NetworkMessage &message) {
        const auto &request = static_cast<const SetPersonalRoomPermissionsRequest &>(message);
        return QList<qint64>({request.userId(), request.roomId()});
    };
    // Both ids are Int64, so the decoder can't notice when a sender swaps them: 42 followed by 7
    // gives user 42 in room 7 without any log line. Leaving one id out is noticed, because the
    // record then stands where the second id is expected.
    checkDecodeCases({
        {.name = "user 7 in room 42",
            .decode = fromArgsOf<SetPersonalRoomPermissionsRequest>,
            .args = Args().int32(5).int64(7).int64(42).byteArray(record),
            .text = "SetPersonalRoomPermissionsRequest[m_roomId=42, m_userId=7, m_personalRoomPermissions="
                + permissions.toString() + "]",
            .check =
                [ids](const NetworkMessage &message) {
                    EXPECT_EQ(ids(message), QList<qint64>({7, 42}));
                }},
        {.name = "the room sent first is taken as the user",
            .decode = fromArgsOf<SetPersonalRoomPermissionsRequest>,
            .args = Args().int32(5).int64(42).int64(7).byteArray(record),
            .text = "SetPersonalRoomPermissionsRequest[m_roomId=7, m_userId=42, m_personalRoomPermissions="
                + permissions.toString() + "]",
            .check =
                [ids](const NetworkMessage &message) {
                    EXPECT_EQ(ids(message), QList<qint64>({42, 7}));
                }},
        {.name = "without the room",
            .decode = fromArgsOf<SetPersonalRoomPermissionsRequest>,
            .args = Args().int32(5).int64(7).byteArray(record),
            .isNull = true,
            .text = "SetPersonalRoomPermissionsRequest[Null]",
            .logLines = {WrongArgs},
            .check =
                [ids](const NetworkMessage &message) {
                    // The getters of a null request still answer, with 0 for both ids, so a caller
                    // has to test for null and not rely on the ids.
                    EXPECT_EQ(ids(message), QList<qint64>({0, 0}));
                }},
    });
    // Checks the writer without the decoder: the constructor takes request id 5, user 7 and room
    // 42, and the list must hold them in that order. A reader and writer that were both reversed
    // would pass a plain round trip but not this.
    EXPECT_EQ(SetPersonalRoomPermissionsRequest(5, 7, 42, permissions).toArgs(),
        Args().int32(5).int64(7).int64(42).byteArray(record).list());
}

} // namespace specific_permission_messages_test
