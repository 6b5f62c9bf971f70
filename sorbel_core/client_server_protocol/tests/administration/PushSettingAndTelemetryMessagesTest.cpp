// The push notification settings of a session, the Firebase settings, the telemetry
// messages and the typing broadcast.

#include "MessageDecodeCases.h"

#include "FirebaseOptions.h"
#include "ServerPushNotificationOptions.h"
#include "TelemetrySnapshot.h"
#include "TypingStateBroadcast.h"
#include "UserPushNotificationOptions.h"
#include "core/ResponseError.h"
#include "push_notifications/FirebaseOptionsChangedEvent.h"
#include "push_notifications/FirebaseOptionsRequest.h"
#include "push_notifications/FirebaseOptionsResponse.h"
#include "push_notifications/SetClientDeviceTokenRequest.h"
#include "push_notifications/SetPushNotificationEncryptionKeyRequest.h"
#include "push_notifications/SetUserPushNotificationOptionsRequest.h"
#include "telemetry/SetTelemetryEventsEnabledRequest.h"
#include "telemetry/TelemetrySnapshotEvent.h"
#include "telemetry/TelemetrySnapshotsRequest.h"
#include "telemetry/TelemetrySnapshotsResponse.h"

#include <QSharedPointer>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace push_setting_and_telemetry_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// Start of the texts of the Firebase and telemetry responses. Neither takes an error from its
// argument list, so for request id 1 an accepted response prints code 0 and an empty error text.
const QString settingNoErrorPart
    = QStringLiteral("m_requestId=1, m_error=ResponseError[m_errorCode=0, m_errorText=]");

} // namespace

// Covers the encryption key, the push preferences and the device token of a session. The key and
// the token appear by length, both in the message text and in the log line of a refused list, so a
// change to the printing must keep their content out of both.
TEST(PushSettingAndTelemetryMessagesTest, SessionPushSettings)
{
    const QByteArray key(32, '\x5a');
    // Empty option bytes stand for this record and not for a null one. It is also what a refused
    // preferences request prints.
    const UserPushNotificationOptions defaults;
    // Differs from the defaults in both fields: pushes are off instead of on, and the set holds
    // one status instead of five. A reader that fell back to the defaults would therefore be
    // noticed.
    const UserPushNotificationOptions quiet(false, FlatSet<PresenceStatus> {PresenceStatus::Away});
    // Empty preferences are written back as the encoded defaults, hence the separate writtenArgs.
    // That case spells out the status numbers 2, 3, 5, 6 and 7 and does not use
    // defaults.toString(), so a change of the default set fails here instead of passing along with
    // the expectation.
    checkDecodeCases({
        {.name = "a 32-byte key",
            .decode = fromArgsOf<SetPushNotificationEncryptionKeyRequest>,
            .args = Args().int32(1).byteArray(key),
            .text = "SetPushNotificationEncryptionKeyRequest[requestId()=1, m_encryptionKey.size()=32]",
            .check =
                [key](const NetworkMessage &message) {
                    // The text gives the size 32 and nothing else, so a key of the right length
                    // with wrong bytes would match it. The content is compared here.
                    EXPECT_EQ(
                        static_cast<const SetPushNotificationEncryptionKeyRequest &>(message).encryptionKey(),
                        key);
                }},
        {.name = "a key with an Int64 id: shown by length",
            .decode = fromArgsOf<SetPushNotificationEncryptionKeyRequest>,
            .args = Args().int64(1).byteArray(key),
            .isNull = true,
            .text = "SetPushNotificationEncryptionKeyRequest[Null]",
            .logLines = {"Wrong args: \"ArgList[Int64:1, ByteArray(length=32)]\""}},
        {.name = "empty push preferences: the defaults",
            .decode = fromArgsOf<SetUserPushNotificationOptionsRequest>,
            .args = Args().int32(1).byteArray(""),
            .text = "SetUserPushNotificationOptionsRequest[requestId()=1, m_userPushNotificationOptions="
                    "UserPushNotificationOptions[m_isPushNotificationsEnabled=true, "
                    "m_presenceStatusesWithPushEnabled={2,3,5,6,7}]]",
            .writtenArgs = Args().int32(1).byteArray(defaults.toByteArray())},
        {.name = "push preferences",
            .decode = fromArgsOf<SetUserPushNotificationOptionsRequest>,
            .args = Args().int32(1).byteArray(quiet.toByteArray()),
            .text = "SetUserPushNotificationOptionsRequest[requestId()=1, m_userPushNotificationOptions="
                + quiet.toString() + "]"},
        // No null item: the null request prints its items.
        {.name = "push preferences without the options",
            .decode = fromArgsOf<SetUserPushNotificationOptionsRequest>,
            .args = Args().int32(1),
            .isNull = true,
            .text = "SetUserPushNotificationOptionsRequest[requestId()=0, m_userPushNotificationOptions="
                + defaults.toString() + "]",
            .logLines = {WrongArgs}},
        {.name = "a device token, printed by its length",
            .decode = fromArgsOf<SetClientDeviceTokenRequest>,
            .args = Args().int32(1).string("fcm:abcdef"),
            .text = "SetClientDeviceTokenRequest[requestId()=1, m_clientDeviceToken.length()=10]",
            .check =
                [](const NetworkMessage &message) {
                    // The text shows just the length 10, which another token of ten characters
                    // would match too.
                    EXPECT_EQ(static_cast<const SetClientDeviceTokenRequest &>(message).clientDeviceToken(),
                        "fcm:abcdef");
                }},
        {.name = "a device token with an Int64 id: shown by length",
            .decode = fromArgsOf<SetClientDeviceTokenRequest>,
            .args = Args().int64(1).string("fcm:abcdef"),
            .isNull = true,
            .text = "SetClientDeviceTokenRequest[Null]",
            .logLines = {"Wrong args: \"ArgList[Int64:1, String(length=10)]\""}},
    });

    // A refused key is answered by its response.
    const ResponseError error(QStringLiteral("denied"));
    // The error response is derived from the request: it gets the matching response type and takes
    // over the request's id, so the 4 given here has to come back as the first element.
    const QSharedPointer<Response> refusal
        = NetworkMessage::createErrorResponse(SetPushNotificationEncryptionKeyRequest(4, key), error);
    // Has to stop the test on a null pointer, because the next lines dereference it.
    ASSERT_FALSE(refusal.isNull());
    EXPECT_EQ(refusal->type(), NetworkMessageType::SetPushNotificationEncryptionKeyResponse);
    // The id and the encoded error make up the whole list; the refused key is not sent back with
    // them.
    EXPECT_EQ(refusal->toArgs(), Args().int32(4).byteArray(error.toByteArray()).list());
}

// Firebase options travel as three plain strings and not as one byte array. The response is the id
// and three strings, the event the three strings alone. An error element added to the response or
// a string absent from the event refuses the message.
TEST(PushSettingAndTelemetryMessagesTest, FirebaseOptions)
{
    const FirebaseOptions options(
        QStringLiteral("acme-chat"), QStringLiteral("1:42:android:7"), QStringLiteral("AIza"));
    // Three empty strings have to read as the Firebase options that the default server push
    // options carry, so the expected record is taken from there and not built by hand.
    const FirebaseOptions none = ServerPushNotificationOptions::defaultOptions().firebaseOptions();
    // The refused response has five elements, with error bytes where the first string belongs. It
    // prints Null for its id and error and then a default-constructed options record, while the
    // refused event prints [Null] alone.
    checkDecodeCases({
        {.name = "get",
            .decode = fromArgsOf<FirebaseOptionsRequest>,
            .args = Args().int32(1),
            .text = "FirebaseOptionsRequest[requestId()=1]"},
        {.name = "response of four elements",
            .decode = fromArgsOf<FirebaseOptionsResponse>,
            .args = Args().int32(1).string("acme-chat").string("1:42:android:7").string("AIza"),
            .text = "FirebaseOptionsResponse[" + settingNoErrorPart
                + ", m_firebaseOptions=" + options.toString() + "]",
            .check =
                [options](const NetworkMessage &message) {
                    // Compares the records as values, because the text shows just what toString
                    // prints.
                    EXPECT_EQ(
                        static_cast<const FirebaseOptionsResponse &>(message).firebaseOptions(), options);
                }},
        {.name = "a peer's response with an error element second",
            .decode = fromArgsOf<FirebaseOptionsResponse>,
            .args = Args().int32(1).byteArray("").string("acme-chat").string("1:42:android:7").string("AIza"),
            .isNull = true,
            .text = "FirebaseOptionsResponse[Null, m_firebaseOptions=" + FirebaseOptions().toString() + "]",
            .logLines = {WrongArgs}},
        {.name = "event of three empty strings",
            .decode = fromArgsOf<FirebaseOptionsChangedEvent>,
            .args = Args().string("").string("").string(""),
            .text = "FirebaseOptionsChangedEvent[m_firebaseOptions=" + none.toString() + "]",
            .check =
                [none](const NetworkMessage &message) {
                    // Empty strings do not refuse the event: the element count and types are
                    // right, so the message is valid and carries the default record.
                    EXPECT_EQ(
                        static_cast<const FirebaseOptionsChangedEvent &>(message).firebaseOptions(), none);
                }},
        {.name = "event of two strings",
            .decode = fromArgsOf<FirebaseOptionsChangedEvent>,
            .args = Args().string("acme-chat").string("1:42:android:7"),
            .isNull = true,
            .text = "FirebaseOptionsChangedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// Covers the snapshot request, its response, the snapshot event and the switch for telemetry
// events. The response is lenient: its id alone is a complete message, and a further element is
// accepted but not used. The snapshot request is strict about types, so a count of 100 sent as an
// Int64 is refused.
TEST(PushSettingAndTelemetryMessagesTest, Telemetry)
{
    // The response that arrives with an error element still prints code 0 and is written with the
    // id alone, so the peer's error is dropped on the way. Empty snapshot bytes are written back
    // as the encoding of a default TelemetrySnapshot. Both cases need writtenArgs because input
    // and output differ.
    checkDecodeCases({
        {.name = "snapshots wanted",
            .decode = fromArgsOf<TelemetrySnapshotsRequest>,
            .args = Args().int32(1).int32(100),
            .text = "TelemetrySnapshotsRequest[requestId()=1, m_maxSnapshotsCount=100]"},
        {.name = "an Int64 count",
            .decode = fromArgsOf<TelemetrySnapshotsRequest>,
            .args = Args().int32(1).int64(100),
            .isNull = true,
            .text = "TelemetrySnapshotsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "response of the request id alone",
            .decode = fromArgsOf<TelemetrySnapshotsResponse>,
            .args = Args().int32(1),
            .text = "TelemetrySnapshotsResponse[" + settingNoErrorPart + "]"},
        {.name = "response with a further error element",
            .decode = fromArgsOf<TelemetrySnapshotsResponse>,
            .args = Args().int32(1).byteArray(ResponseError(QStringLiteral("no")).toByteArray()),
            .text = "TelemetrySnapshotsResponse[" + settingNoErrorPart + "]",
            .writtenArgs = Args().int32(1)},
        {.name = "a snapshot",
            .decode = fromArgsOf<TelemetrySnapshotEvent>,
            .args = Args().byteArray(TelemetrySnapshot(12).toByteArray()),
            .text = "TelemetrySnapshotEvent[m_telemetrySnapshot=" + TelemetrySnapshot(12).toString() + "]"},
        {.name = "an empty snapshot: count 0",
            .decode = fromArgsOf<TelemetrySnapshotEvent>,
            .args = Args().byteArray(""),
            .text = "TelemetrySnapshotEvent[m_telemetrySnapshot=" + TelemetrySnapshot().toString() + "]",
            .writtenArgs = Args().byteArray(TelemetrySnapshot().toByteArray()),
            .check =
                [](const NetworkMessage &message) {
                    // An empty snapshot is a valid event with a count of 0, so a receiver cannot
                    // tell it from a snapshot that reports 0.
                    EXPECT_EQ(static_cast<const TelemetrySnapshotEvent &>(message)
                                  .telemetrySnapshot()
                                  .tcpConnectionCount(),
                        0);
                }},
        {.name = "events on",
            .decode = fromArgsOf<SetTelemetryEventsEnabledRequest>,
            .args = Args().int32(1).boolean(true),
            .text = "SetTelemetryEventsEnabledRequest[m_isTelemetryEventsEnabled=true]",
            .check =
                [](const NetworkMessage &message) {
                    // The text of this request leaves the id out and so cannot reveal a wrong one.
                    EXPECT_EQ(static_cast<const SetTelemetryEventsEnabledRequest &>(message).requestId(), 1);
                }},
        {.name = "events without the flag",
            .decode = fromArgsOf<SetTelemetryEventsEnabledRequest>,
            .args = Args().int32(1),
            .isNull = true,
            .text = "SetTelemetryEventsEnabledRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The two ids were appended later: a shorter list reads them as -1, and every broadcast is
// written with all five elements.
TEST(PushSettingAndTelemetryMessagesTest, TypingStateBroadcast)
{
    const auto decode = fromArgsOf<TypingStateBroadcast>;
    // Builds the check of one case from the two ids it expects. The returned lambda keeps its own
    // copies, because the parameters are gone by the time the case runs. User 7 and room 41 are
    // fixed inside it, so a case that uses it has to send these two values.
    const auto idsAre = [](qint64 editingTextMessageId, qint64 extraId) {
        return [editingTextMessageId, extraId](const NetworkMessage &message) {
            const auto &broadcast = static_cast<const TypingStateBroadcast &>(message);
            EXPECT_EQ(broadcast.userId(), 7);
            EXPECT_EQ(broadcast.roomId(), 41);
            EXPECT_EQ(broadcast.editingTextMessageId(), editingTextMessageId);
            // The text stops at m_editingTextMessageId, so this id has to be checked through its
            // accessor.
            EXPECT_EQ(broadcast.extraId(), extraId);
        };
    };
    // With three elements both ids become -1; with four, 902 is kept and the last becomes -1; with
    // five, 902 and 77 both stay. The first two are written longer than they were read, hence
    // their writtenArgs. An id may be absent but not of another type: 902 or 77 as an Int32
    // refuses the broadcast, and so does a list without the Bool.
    checkDecodeCases({
        {.name = "three elements",
            .decode = decode,
            .args = Args().int64(7).int64(41).boolean(true),
            .text
            = "TypingStateBroadcast[m_userId=7, m_roomId=41, m_isTyping=true, m_editingTextMessageId=-1]",
            .writtenArgs = Args().int64(7).int64(41).boolean(true).int64(-1).int64(-1),
            .check = idsAre(-1, -1)},
        {.name = "four elements",
            .decode = decode,
            .args = Args().int64(7).int64(41).boolean(false).int64(902),
            .text
            = "TypingStateBroadcast[m_userId=7, m_roomId=41, m_isTyping=false, m_editingTextMessageId=902]",
            .writtenArgs = Args().int64(7).int64(41).boolean(false).int64(902).int64(-1),
            .check = idsAre(902, -1)},
        {.name = "five elements: the further id kept, not printed",
            .decode = decode,
            .args = Args().int64(7).int64(41).boolean(true).int64(902).int64(77),
            .text
            = "TypingStateBroadcast[m_userId=7, m_roomId=41, m_isTyping=true, m_editingTextMessageId=902]",
            .check = idsAre(902, 77)},
        {.name = "an Int32 fourth element",
            .decode = decode,
            .args = Args().int64(7).int64(41).boolean(true).int32(902),
            .isNull = true,
            .text = "TypingStateBroadcast[Null]",
            .logLines = {WrongArgs}},
        {.name = "an Int32 fifth element",
            .decode = decode,
            .args = Args().int64(7).int64(41).boolean(true).int64(902).int32(77),
            .isNull = true,
            .text = "TypingStateBroadcast[Null]",
            .logLines = {WrongArgs}},
        {.name = "without the flag",
            .decode = decode,
            .args = Args().int64(7).int64(41),
            .isNull = true,
            .text = "TypingStateBroadcast[Null]",
            .logLines = {WrongArgs}},
    });
}

} // namespace push_setting_and_telemetry_messages_test
