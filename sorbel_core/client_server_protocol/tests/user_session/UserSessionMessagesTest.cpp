// Listing and ending user sessions, following them, their UDP keys and the data-sync event.

#include "MessageDecodeCases.h"

#include "UserSessionInfo.h"
#include "impl/UserSessionInfoSerializer.h"
#include "user_session/DataSyncRequiredEvent.h"
#include "user_session/DeleteUserSessionRequest.h"
#include "user_session/UdpCryptKeyChangedEvent.h"
#include "user_session/UserSessionCreatedEvent.h"
#include "user_session/UserSessionDeletedEvent.h"
#include "user_session/UserSessionInfoChangedEvent.h"
#include "user_session/UserSessionInfosRequest.h"
#include "user_session/UserSessionInfosResponse.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace user_session_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::UserSessionInfoSerializer;

// In these responses the error is the second item, and empty bytes there are read as code 0 with
// no text, which prints as this constant.
const QString NoError = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// Makes a description whose 16-byte hash repeats a single byte. Sessions made with different bytes
// are therefore easy to tell apart, while the two numbers are the same in all of them.
UserSessionInfo sessionInfo(char hashByte, ClientType clientType)
{
    return UserSessionInfo(QByteArray(16, hashByte), 1700000000000, 0xc0a80002, clientType);
}

// The sessions are nested: one byte array in the message holds a list, and each item of that list
// is again a byte array holding the four values of one session. A failure at the inner levels
// makes the whole message null, so a caller never gets part of a list.
TEST(UserSessionMessagesTest, SessionList)
{
    // The two entries differ in both hash and client type, so the equality check below also
    // notices a changed order.
    const UserSessionInfoList infos {
        sessionInfo('\x01', ClientType::Android), sessionInfo('\x02', ClientType::Web)};
    // A record without its Int8 client type.
    ArgList shortRecord;
    // The values are appended in the order in which a record is read: hash at index 0, the numbers
    // at 1 and 2. The client type would be at index 3, which is the index the expected log line
    // names.
    shortRecord.appendByteArray(QByteArray(16, '\x03'));
    shortRecord.appendInt64(1700000000000);
    shortRecord.appendUInt32(0xc0a80002);
    // A good record comes first and the short one second, so the case shows that an entry already
    // read is dropped when a later one fails.
    const QByteArray listWithShortRecord
        = Args()
              .byteArray(UserSessionInfoSerializer::toByteArray(infos.first()))
              .byteArray(shortRecord.toByteArray())
              .list()
              .toByteArray();
    // Empty bytes are a valid list of no sessions, but bytes that do not form a list are an error.
    // When a nested read fails, two lines are logged in order: the reader's own text, then the one
    // for the message. A null response prints default values, so the user id is shown as 0
    // although 42 was in the arguments.
    checkDecodeCases({
        {.name = "request",
            .decode = fromArgsOf<UserSessionInfosRequest>,
            .args = Args().int32(5).int64(42),
            .text = "UserSessionInfosRequest[requestId()=5, m_userId=42]"},
        {.name = "request with an Int32 user id: its null item is isNull()",
            .decode = fromArgsOf<UserSessionInfosRequest>,
            .args = Args().int32(5).int32(42),
            .isNull = true,
            .text = "UserSessionInfosRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "two sessions",
            .decode = fromArgsOf<UserSessionInfosResponse>,
            .args = Args().int32(5).byteArray("").int64(42).byteArray(
                UserSessionInfoSerializer::toByteArray(infos)),
            .text = "UserSessionInfosResponse[m_requestId=5, " + NoError
                + ", m_userId=42, m_userSessionInfos.size()=2]",
            .check =
                [infos](const NetworkMessage &message) {
                    // The printed text gives only the number of sessions, so their contents have
                    // to be compared here. The unchecked cast is valid because this case decodes
                    // with the same class.
                    EXPECT_EQ(
                        static_cast<const UserSessionInfosResponse &>(message).userSessionInfos(), infos);
                }},
        {.name = "no sessions",
            .decode = fromArgsOf<UserSessionInfosResponse>,
            .args = Args().int32(5).byteArray("").int64(42).byteArray(""),
            .text = "UserSessionInfosResponse[m_requestId=5, " + NoError
                + ", m_userId=42, m_userSessionInfos.size()=0]"},
        {.name = "a record without its Int8",
            .decode = fromArgsOf<UserSessionInfosResponse>,
            .args = Args().int32(5).byteArray("").int64(42).byteArray(listWithShortRecord),
            .isNull = true,
            .text = "UserSessionInfosResponse[Null, m_userId=0, m_userSessionInfos.size()=0]",
            .logLines = {"\"Cannot read qint8 by index 3\"", WrongArgs}},
        {.name = "sessions that are no list",
            .decode = fromArgsOf<UserSessionInfosResponse>,
            .args = Args().int32(5).byteArray("").int64(42).byteArray("no list"),
            .isNull = true,
            .text = "UserSessionInfosResponse[Null, m_userId=0, m_userSessionInfos.size()=0]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"", WrongArgs}},
    });
}

// The hash is taken as bytes of no fixed length: 8 bytes here, 4 in the event and 16 in the
// session list all read. Text output doubles the length, since each byte becomes two lower-case
// digits, so 00AB10FF prints as 00ab10ff.
TEST(UserSessionMessagesTest, EndingASession)
{
    // Bytes a peer chose, with a zero byte and an escape character: shown in hexadecimal.
    const QByteArray hash = QByteArray::fromHex("41001b5b326a0a42");
    // The two failures log differently. The request reports that nothing can be read at index 1,
    // the place after the request id, and adds no second line. The event, given an Int64 where
    // bytes are expected, logs the general line about wrong arguments.
    checkDecodeCases({
        {.name = "delete",
            .decode = fromArgsOf<DeleteUserSessionRequest>,
            .args = Args().int32(5).byteArray(hash),
            .text = "DeleteUserSessionRequest[requestId()=5, userSessionIdHash=41001b5b326a0a42]"},
        {.name = "delete without the hash: the reader's text alone",
            .decode = fromArgsOf<DeleteUserSessionRequest>,
            .args = Args().int32(5),
            .isNull = true,
            .text = "DeleteUserSessionRequest[Null]",
            .logLines = {"\"Cannot read QByteArray by index 1\""}},
        {.name = "deleted",
            .decode = fromArgsOf<DeleteUserSessionResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "DeleteUserSessionResponse[m_requestId=5, " + NoError + "]"},
        {.name = "deleted event in lower-case hexadecimal",
            .decode = fromArgsOf<UserSessionDeletedEvent>,
            .args = Args().byteArray(QByteArray::fromHex("00AB10FF")),
            .text = "UserSessionDeletedEvent[m_userSessionIdHash=00ab10ff]"},
        {.name = "deleted event with an Int64",
            .decode = fromArgsOf<UserSessionDeletedEvent>,
            .args = Args().int64(5),
            .isNull = true,
            .text = "UserSessionDeletedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// Both events have a session description as their single item and no request id. The cases
// separate a valid event about a null description from an event that is itself null: empty bytes
// give the first, while damaged bytes or a missing item give the second.
TEST(UserSessionMessagesTest, SessionEvents)
{
    // The expected texts call toString() on this same object. They prove that the event prints its
    // description, but they do not fix the format of the description itself.
    const UserSessionInfo info = sessionInfo('\x0a', ClientType::iOS);
    // Encoded once and reused whole or cut. The values alone need 16 + 8 + 4 + 1 = 29 bytes, so
    // the first 20 bytes used below cannot hold a complete record.
    const QByteArray infoBytes = UserSessionInfoSerializer::toByteArray(info);
    checkDecodeCases({
        {.name = "created",
            .decode = fromArgsOf<UserSessionCreatedEvent>,
            .args = Args().byteArray(infoBytes),
            .text = "UserSessionCreatedEvent[m_userSessionInfo=" + info.toString() + "]",
            .check =
                [info](const NetworkMessage &message) {
                    // Compares the decoded description by value, so a field that toString() might
                    // leave out is covered as far as the equality operator looks at it.
                    EXPECT_EQ(static_cast<const UserSessionCreatedEvent &>(message).userSessionInfo(), info);
                }},
        {.name = "created with empty bytes: a null description",
            .decode = fromArgsOf<UserSessionCreatedEvent>,
            .args = Args().byteArray(""),
            .text = "UserSessionCreatedEvent[m_userSessionInfo=UserSessionInfo[Null]]"},
        {.name = "created with a description that does not read",
            .decode = fromArgsOf<UserSessionCreatedEvent>,
            .args = Args().byteArray(infoBytes.left(20)),
            .isNull = true,
            .text = "UserSessionCreatedEvent[Null]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"", WrongArgs}},
        {.name = "changed",
            .decode = fromArgsOf<UserSessionInfoChangedEvent>,
            .args = Args().byteArray(infoBytes),
            .text = "UserSessionInfoChangedEvent[m_userSessionInfo=" + info.toString() + "]"},
        {.name = "changed without an element",
            .decode = fromArgsOf<UserSessionInfoChangedEvent>,
            .args = Args(),
            .isNull = true,
            .text = "UserSessionInfoChangedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// The key must not appear in any text: a message prints only its size, and even a key sent with
// the wrong type is logged by length alone. The data-sync event has no fields, so its cases are
// about which lists it accepts.
TEST(UserSessionMessagesTest, UdpKeyAndDataSync)
{
    // An empty key still decodes to a message that is not null, so a receiver has to look at the
    // size to notice that there is no key. The log line of the String case is written out because
    // its length, 16 for the sixteen characters, is what is being tested. For data sync, the items
    // "x" and 3 are ignored on reading and absent when the event is written back.
    checkDecodeCases({
        {.name = "a 32-byte key prints its length",
            .decode = fromArgsOf<UdpCryptKeyChangedEvent>,
            .args = Args().byteArray(QByteArray(32, '\x7e')),
            .text = "UdpCryptKeyChangedEvent[m_udpCryptKey.size()=32]"},
        {.name = "no key: made failed",
            .decode = fromArgsOf<UdpCryptKeyChangedEvent>,
            .args = Args().byteArray(""),
            .text = "UdpCryptKeyChangedEvent[m_udpCryptKey.size()=0]"},
        {.name = "a key as a String: its length only",
            .decode = fromArgsOf<UdpCryptKeyChangedEvent>,
            .args = Args().string("0123456789abcdef"),
            .isNull = true,
            .text = "UdpCryptKeyChangedEvent[Null]",
            .logLines = {"Wrong args: \"ArgList[String(length=16)]\""}},
        {.name = "data sync from an empty list",
            .decode = fromArgsOf<DataSyncRequiredEvent>,
            .args = Args(),
            .text = "DataSyncRequiredEvent[]"},
        {.name = "data sync from any list",
            .decode = fromArgsOf<DataSyncRequiredEvent>,
            .args = Args().string("x").int64(3),
            .text = "DataSyncRequiredEvent[]",
            .writtenArgs = Args()},
    });
    // Decoding accepts even an empty list, so the null form is reached here by default
    // construction. It must print differently from the decoded event, which shows empty brackets.
    EXPECT_EQ(DataSyncRequiredEvent().toString(), "DataSyncRequiredEvent[Null]");
}

} // namespace user_session_messages_test
