// Presence: statuses by user, their changes, the chosen status and the idle state.

#include "MessageDecodeCases.h"

#include "PresenceStatus.h"
#include "presence_status/PresenceStatusChangedEvent.h"
#include "presence_status/PresenceStatusesRequest.h"
#include "presence_status/PresenceStatusesResponse.h"
#include "presence_status/SetIdleStateRequest.h"
#include "presence_status/SetPresenceStatusRequest.h"

#include <QtEndian>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace presence_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

// Printed form of an error with code 0 and no text. The expected texts of the responses splice it
// in, so a change to how ResponseError prints must be repeated here. The constant holds for both
// ways a response succeeds below: a status map with no error item at all, and an empty byte array
// in the place of the error.
const QString NoError = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// One 9-byte record of the presence map: the user id, little-endian, and the status number.
QByteArray presenceRecord(qint64 userId, quint8 status)
{
    // Eight bytes for the id and one for the status. The size has to stay at 9, since the two
    // writes below go straight into this buffer.
    QByteArray record(9, '\0');
    // The number of bytes written follows the type of the argument, so userId must remain a 64-bit
    // integer to fill indexes 0 to 7. User 12 becomes 0c followed by seven zero bytes.
    qToLittleEndian(userId, record.data());
    // The status is stored as a raw number and not as an enumerator, so a test can also build a
    // record with a number such as 4 that names no status.
    record[8] = char(status);
    return record;
}

// The user ids are an optional Int64 list that is read as a set: 9, 3, 9 becomes 3, 9. The item
// may be absent, but one of another type, here a byte array, makes the whole request null.
TEST(PresenceMessagesTest, StatusesRequest)
{
    const auto decode = fromArgsOf<PresenceStatusesRequest>;
    // A case gives writtenArgs where the message is written back differently from how it was read.
    // A request without a list is written with an explicit empty one, and repeated ids are written
    // once in ascending order.
    checkDecodeCases({
        {.name = "the request id alone: no users",
            .decode = decode,
            .args = Args().int32(5),
            .text = "PresenceStatusesRequest[requestId()=5, m_userIds={}]",
            .writtenArgs = Args().int32(5).int64List({})},
        {.name = "ids 9, 3, 9",
            .decode = decode,
            .args = Args().int32(5).int64List({9, 3, 9}),
            .text = "PresenceStatusesRequest[requestId()=5, m_userIds={3,9}]",
            .writtenArgs = Args().int32(5).int64List({3, 9})},
        {.name = "ids as packed bytes",
            .decode = decode,
            .args = Args().int32(5).byteArray(packedIds({3})),
            .isNull = true,
            .text = "PresenceStatusesRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The map travels as one byte array of 9-byte records with no count in front, so the number of
// entries is the size divided by 9: 20 bytes give two entries with 2 bytes left over. The response
// has a request id before the map, while the event consists of the map alone.
TEST(PresenceMessagesTest, PresenceMaps)
{
    const auto response = fromArgsOf<PresenceStatusesResponse>;
    const auto event = fromArgsOf<PresenceStatusChangedEvent>;
    // The 18 bytes are already in id order without duplicates, which is why the first case is
    // written back unchanged and needs no writtenArgs.
    const QByteArray twelveAndFifteen = presenceRecord(12, 2) + presenceRecord(15, 3);
    // The cast is unchecked, so this helper may be used only in cases that decode with the
    // response function above, not with the event one. It captures nothing and returns the map by
    // value.
    const auto statusesOf = [](const NetworkMessage &message) {
        return static_cast<const PresenceStatusesResponse &>(message).presenceStatuses();
    };
    // An unknown status number and a wrong item type are treated differently. Number 4 keeps the
    // message valid, turns into Undefined, is written back as 0 and leaves a log line, whereas a
    // String or Int32 in place of the bytes makes the message null.
    checkDecodeCases({
        {.name = "users 12 and 15",
            .decode = response,
            .args = Args().int32(5).byteArray(twelveAndFifteen),
            .text = "PresenceStatusesResponse[m_requestId=5, " + NoError
                + ", m_presenceStatuses={12:Available, 15:Away}]"},
        {.name = "an empty map",
            .decode = response,
            .args = Args().int32(5).byteArray(""),
            .text = "PresenceStatusesResponse[m_requestId=5, " + NoError + ", m_presenceStatuses={}]"},
        {.name = "20 bytes: two entries, the last 2 bytes ignored",
            .decode = response,
            .args = Args().int32(5).byteArray(twelveAndFifteen + QByteArray(2, '\x07')),
            .text = "PresenceStatusesResponse[m_requestId=5, " + NoError
                + ", m_presenceStatuses={12:Available, 15:Away}]",
            .writtenArgs = Args().int32(5).byteArray(twelveAndFifteen)},
        {.name = "two records for one user: the second wins, written once and in id order",
            .decode = response,
            .args = Args().int32(5).byteArray(
                presenceRecord(15, 3) + presenceRecord(12, 2) + presenceRecord(15, 7)),
            .text = "PresenceStatusesResponse[m_requestId=5, " + NoError
                + ", m_presenceStatuses={12:Available, 15:BusyMeeting}]",
            .writtenArgs = Args().int32(5).byteArray(presenceRecord(12, 2) + presenceRecord(15, 7)),
            .check =
                [statusesOf](const NetworkMessage &message) {
                    // Compares the enumerator itself, which the printed name alone does not prove.
                    // User 15 arrives first with 3 and later with 7, and the later record replaces
                    // the earlier one.
                    EXPECT_EQ(statusesOf(message).value(15), PresenceStatus::BusyMeeting);
                }},
        {.name = "status byte 4 is Undefined",
            .decode = response,
            .args = Args().int32(5).byteArray(presenceRecord(12, 4)),
            .text
            = "PresenceStatusesResponse[m_requestId=5, " + NoError + ", m_presenceStatuses={12:Undefined}]",
            .writtenArgs = Args().int32(5).byteArray(presenceRecord(12, 0)),
            .logLines = {"Unexpected intValue: 4"}},
        {.name = "a map as a String",
            .decode = response,
            .args = Args().int32(5).string("12:2"),
            .isNull = true,
            .text = "PresenceStatusesResponse[Null, m_presenceStatuses={}]",
            .logLines = {WrongArgs}},
        {.name = "changed",
            .decode = event,
            .args = Args().byteArray(presenceRecord(12, 6)),
            .text = "PresenceStatusChangedEvent[m_presenceStatuses={12:Sleeping}]"},
        {.name = "changed without a map",
            .decode = event,
            .args = Args().int32(12),
            .isNull = true,
            .text = "PresenceStatusChangedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// A single status is an Int8 after the request id and follows the same rule as a status in the
// map: 4 becomes Undefined and is written as 0. The item type is strict even if the number is
// valid, so 7 sent as an Int32 is rejected.
TEST(PresenceMessagesTest, ChosenStatusAndIdleState)
{
    // The idle flag is mandatory, unlike the user list of the statuses request: a missing flag
    // gives a null message and not a default of false. Both responses carry only the request id
    // and the error, whose empty bytes mean success.
    checkDecodeCases({
        {.name = "status 7",
            .decode = fromArgsOf<SetPresenceStatusRequest>,
            .args = Args().int32(5).int8(7),
            .text = "SetPresenceStatusRequest[requestId()=5, m_presenceStatus.name()=BusyMeeting]"},
        {.name = "status 4 is Undefined",
            .decode = fromArgsOf<SetPresenceStatusRequest>,
            .args = Args().int32(5).int8(4),
            .text = "SetPresenceStatusRequest[requestId()=5, m_presenceStatus.name()=Undefined]",
            .writtenArgs = Args().int32(5).int8(0),
            .logLines = {"Unexpected intValue: 4"}},
        {.name = "status as an Int32",
            .decode = fromArgsOf<SetPresenceStatusRequest>,
            .args = Args().int32(5).int32(7),
            .isNull = true,
            .text = "SetPresenceStatusRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "status set",
            .decode = fromArgsOf<SetPresenceStatusResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetPresenceStatusResponse[m_requestId=5, " + NoError + "]"},
        {.name = "idle",
            .decode = fromArgsOf<SetIdleStateRequest>,
            .args = Args().int32(5).boolean(true),
            .text = "SetIdleStateRequest[requestId()=5, m_isIdleState=true]"},
        {.name = "idle without the flag",
            .decode = fromArgsOf<SetIdleStateRequest>,
            .args = Args().int32(5),
            .isNull = true,
            .text = "SetIdleStateRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "idle state stored",
            .decode = fromArgsOf<SetIdleStateResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetIdleStateResponse[m_requestId=5, " + NoError + "]"},
    });
}

} // namespace presence_messages_test
