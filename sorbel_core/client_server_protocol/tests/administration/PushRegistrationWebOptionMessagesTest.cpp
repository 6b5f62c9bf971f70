// The messages of the server push, self-registration and web-client options, the test push
// notification and the server id.

#include "AdministrationSamples.h"
#include "MessageDecodeCases.h"

#include "CustomPushOptionsForAndroid.h"
#include "ServerPushNotificationOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebClientOptions.h"
#include "core/Request.h"
#include "server_property/DirectoryServerOptionsRequest.h"
#include "server_property/ResetServerIdRequest.h"
#include "server_property/ServerPushNotificationOptionsChangedEvent.h"
#include "server_property/ServerPushNotificationOptionsRequest.h"
#include "server_property/ServerPushNotificationOptionsResponse.h"
#include "server_property/SetDirectoryServerOptionsRequest.h"
#include "server_property/SetServerPushNotificationOptionsRequest.h"
#include "server_property/SetUserSelfRegistrationOptionsRequest.h"
#include "server_property/SetWebClientOptionsRequest.h"
#include "server_property/TestPushNotificationRequest.h"
#include "server_property/UserSelfRegistrationOptionsChangedEvent.h"
#include "server_property/UserSelfRegistrationOptionsResponse.h"
#include "server_property/WebClientOptionsChangedEvent.h"
#include "server_property/WebClientOptionsRequest.h"
#include "server_property/WebClientOptionsResponse.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace push_registration_web_option_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using administration_samples::serverPushNotificationOptionsSample;

namespace {

// Shared start of the response texts. It matches a response that was read with request id 1 and an
// empty error element, as the response cases here are; another id or error needs its own text.
const QString pushNoErrorPart
    = QStringLiteral("m_requestId=1, m_error=ResponseError[m_errorCode=0, m_errorText=]");

// The earlier form of the push options: one flag for both platforms.
QByteArray oneFlagPushOptions()
{
    // A single Bool makes up the whole encoding. The six-element form built further down opens
    // with a Bool too, so the two forms differ in their length and not in their first element.
    ArgList flag;
    flag.appendBool(true);
    return flag.toByteArray();
}

// Spells out what a single true flag has to mean after decoding: a record that is not null, both
// platforms on and both custom options off. The other expectations for the one-flag form are
// derived from the record's own reader, so these literal checks are what would catch a reader that
// maps the flag wrongly.
void expectBothPlatformsOnWithoutCustomOptions(const ServerPushNotificationOptions &options)
{
    EXPECT_FALSE(options.isNull());
    EXPECT_TRUE(options.isPushNotificationsEnabledForAndroid());
    EXPECT_TRUE(options.isPushNotificationsEnabledForIOS());
    EXPECT_FALSE(options.isUseCustomPushOptionsForAndroid());
    EXPECT_FALSE(options.isUseCustomPushOptionsForIOS());
    // With the custom flag off, the Android record has to be null and not merely empty.
    EXPECT_TRUE(options.customPushOptionsForAndroid().isNull());
}

} // namespace

// Follows the push options through get, response, event and set. Two inputs are accepted but
// written back in another form: the one-flag list and a list with custom iOS bytes. For these the
// cases give writtenArgs apart from args.
TEST(PushRegistrationWebOptionMessagesTest, ServerPushNotificationOptions)
{
    const ServerPushNotificationOptions options = serverPushNotificationOptionsSample(QStringLiteral("acme"));
    const QByteArray optionsBytes = options.toByteArray();
    // The expected text and the bytes expected on writing both come from this decoded record: the
    // single Bool goes in, and the record's own encoding goes out.
    const ServerPushNotificationOptions oneFlag
        = ServerPushNotificationOptions::fromByteArray(oneFlagPushOptions());
    // A peer's custom iOS bytes are not looked at and are written back empty.
    ArgList withIOSBytes;
    // The elements follow the order of the constructor arguments of iosFlagOnly below: the flags
    // true, true, false, true, then the Android bytes and the iOS bytes. The two sequences have to
    // be changed together, or the set case compares different options.
    withIOSBytes.appendBool(true);
    withIOSBytes.appendBool(true);
    withIOSBytes.appendBool(false);
    withIOSBytes.appendBool(true);
    withIOSBytes.appendByteArray(QByteArray());
    withIOSBytes.appendByteArray(QByteArray("apns-settings"));
    // The fourth flag survives although the bytes that belong to it do not. So the set case goes
    // in with "apns-settings" as the last element of its options and is expected to print and to
    // be written as this record.
    const ServerPushNotificationOptions iosFlagOnly(
        true, true, false, true, CustomPushOptionsForAndroid(), CustomPushOptionsForIOS());
    // A refused set request prints id 0 and the null options, both when the options are absent and
    // when the id is an Int64. The Int64 case spells out its whole log line, which pins that the
    // options appear there as a length and not as content.
    checkDecodeCases({
        {.name = "get",
            .decode = fromArgsOf<ServerPushNotificationOptionsRequest>,
            .args = Args().int32(1),
            .text = "ServerPushNotificationOptionsRequest[requestId()=1]"},
        {.name = "response",
            .decode = fromArgsOf<ServerPushNotificationOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(optionsBytes),
            .text = "ServerPushNotificationOptionsResponse[" + pushNoErrorPart
                + ", m_serverPushNotificationOptions=" + options.toString() + "]"},
        {.name = "response in the one-flag form",
            .decode = fromArgsOf<ServerPushNotificationOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(oneFlagPushOptions()),
            .text = "ServerPushNotificationOptionsResponse[" + pushNoErrorPart
                + ", m_serverPushNotificationOptions=" + oneFlag.toString() + "]",
            .writtenArgs = Args().int32(1).byteArray("").byteArray(oneFlag.toByteArray()),
            .check =
                [](const NetworkMessage &message) {
                    expectBothPlatformsOnWithoutCustomOptions(
                        static_cast<const ServerPushNotificationOptionsResponse &>(message)
                            .serverPushNotificationOptions());
                }},
        {.name = "event in the one-flag form",
            .decode = fromArgsOf<ServerPushNotificationOptionsChangedEvent>,
            .args = Args().byteArray(oneFlagPushOptions()),
            .text = "ServerPushNotificationOptionsChangedEvent[m_serverPushNotificationOptions="
                + oneFlag.toString() + "]",
            .writtenArgs = Args().byteArray(oneFlag.toByteArray()),
            .check =
                [](const NetworkMessage &message) {
                    // The event has no request id and no error, so the options are its sole
                    // element. The one-flag form has to be understood here just as in the
                    // response.
                    expectBothPlatformsOnWithoutCustomOptions(
                        static_cast<const ServerPushNotificationOptionsChangedEvent &>(message)
                            .serverPushNotificationOptions());
                }},
        {.name = "set with custom iOS bytes",
            .decode = fromArgsOf<SetServerPushNotificationOptionsRequest>,
            .args = Args().int32(1).byteArray(withIOSBytes.toByteArray()),
            .text = "SetServerPushNotificationOptionsRequest[requestId()=1, m_serverPushNotificationOptions="
                + iosFlagOnly.toString() + "]",
            .writtenArgs = Args().int32(1).byteArray(iosFlagOnly.toByteArray())},
        {.name = "set without the options: nothing to show",
            .decode = fromArgsOf<SetServerPushNotificationOptionsRequest>,
            .args = Args().int32(1),
            .isNull = true,
            .text = "SetServerPushNotificationOptionsRequest[requestId()=0, m_serverPushNotificationOptions="
                + ServerPushNotificationOptions().toString() + "]",
            .logLines = {WrongArgs}},
        {.name = "set with an Int64 id: the options shown by length",
            .decode = fromArgsOf<SetServerPushNotificationOptionsRequest>,
            .args = Args().int64(1).byteArray(optionsBytes),
            .isNull = true,
            .text = "SetServerPushNotificationOptionsRequest[requestId()=0, m_serverPushNotificationOptions="
                + ServerPushNotificationOptions().toString() + "]",
            .logLines = {QStringLiteral("Wrong args: \"ArgList[Int64:1, ByteArray(length=%1)]\"")
                             .arg(optionsBytes.size())}},
    });
}

// A target is kept as the number that arrived, known or not: 0 prints as SenderOnly, 1 as
// AllUsers, and 7 as Unknown without making the message null. The element type is strict, however,
// so the value 1 sent as an Int8 is refused.
TEST(PushRegistrationWebOptionMessagesTest, TestPushNotificationKeepsAnyTarget)
{
    const auto decode = fromArgsOf<TestPushNotificationRequest>;
    // The refused request prints target=SenderOnly with id 0, the same target text as a real
    // request for the sender. Code that acts on the target therefore has to ask isNull first.
    checkDecodeCases({
        {.name = "sender only",
            .decode = decode,
            .args = Args().int32(1).int32(0),
            .text = "TestPushNotificationRequest[isNull=false, requestId=1, target=SenderOnly]"},
        {.name = "all users",
            .decode = decode,
            .args = Args().int32(1).int32(1),
            .text = "TestPushNotificationRequest[isNull=false, requestId=1, target=AllUsers]"},
        {.name = "target 7",
            .decode = decode,
            .args = Args().int32(1).int32(7),
            .text = "TestPushNotificationRequest[isNull=false, requestId=1, target=Unknown]",
            .check =
                [](const NetworkMessage &message) {
                    // The printed "Unknown" has lost the number, so the raw value is compared
                    // here.
                    EXPECT_EQ(static_cast<const TestPushNotificationRequest &>(message).target(), 7);
                }},
        {.name = "an Int8 target",
            .decode = decode,
            .args = Args().int32(1).int8(1),
            .isNull = true,
            .text = "TestPushNotificationRequest[isNull=true, requestId=0, target=SenderOnly]",
            .logLines = {WrongArgs}},
    });
}

// Covers the self-registration options, the web-client options and the reset of the server id.
// Empty option bytes lead to a null record in both option kinds, but the self-registration record
// logs its failed read of a bool while the web-client record logs nothing.
TEST(PushRegistrationWebOptionMessagesTest, SelfRegistrationAndWebClientOptions)
{
    // The two flags differ within each record, so an exchange of them during decoding would give a
    // different record.
    const UserSelfRegistrationOptions registration(true, false);
    const WebClientOptions web(false, true);
    const QString nullWebText = WebClientOptions().toString();
    // Refused messages differ in how they print. WebClientOptionsRequest gives [Null],
    // ResetServerIdRequest prints id 0, and the web-client event prints its null options, which is
    // the same text as that of its valid event with empty options. For that event the text cannot
    // tell the two apart; isNull and the log line do.
    checkDecodeCases({
        {.name = "self-registration response with empty options: the null record",
            .decode = fromArgsOf<UserSelfRegistrationOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(""),
            .text = "UserSelfRegistrationOptionsResponse[" + pushNoErrorPart
                + ", m_userSelfRegistrationOptions=" + UserSelfRegistrationOptions().toString() + "]",
            .logLines = {"\"Cannot read bool by index 0\""},
            .check =
                [](const NetworkMessage &message) {
                    // The log line reports the failed read inside the record, yet the response
                    // stays valid. A caller has to ask the record, not the message, whether
                    // options were sent.
                    EXPECT_TRUE(static_cast<const UserSelfRegistrationOptionsResponse &>(message)
                                    .userSelfRegistrationOptions()
                                    .isNull());
                }},
        {.name = "set self-registration",
            .decode = fromArgsOf<SetUserSelfRegistrationOptionsRequest>,
            .args = Args().int32(1).byteArray(registration.toByteArray()),
            .text = "SetUserSelfRegistrationOptionsRequest[requestId()=1, m_userSelfRegistrationOptions="
                + registration.toString() + "]"},
        {.name = "self-registration event",
            .decode = fromArgsOf<UserSelfRegistrationOptionsChangedEvent>,
            .args = Args().byteArray(registration.toByteArray()),
            .text = "UserSelfRegistrationOptionsChangedEvent[m_userSelfRegistrationOptions="
                + registration.toString() + "]"},
        {.name = "web-client get",
            .decode = fromArgsOf<WebClientOptionsRequest>,
            .args = Args().int32(1),
            .text = "WebClientOptionsRequest[requestId()=1]"},
        {.name = "web-client get of no elements",
            .decode = fromArgsOf<WebClientOptionsRequest>,
            .args = Args(),
            .isNull = true,
            .text = "WebClientOptionsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "web-client response with empty options: the null record",
            .decode = fromArgsOf<WebClientOptionsResponse>,
            .args = Args().int32(1).byteArray("").byteArray(""),
            .text
            = "WebClientOptionsResponse[" + pushNoErrorPart + ", webClientOptions()=" + nullWebText + "]",
            .check =
                [](const NetworkMessage &message) {
                    // Asks the record itself, since a matching text proves just that it prints
                    // like a null one.
                    EXPECT_TRUE(
                        static_cast<const WebClientOptionsResponse &>(message).webClientOptions().isNull());
                }},
        {.name = "set web-client options",
            .decode = fromArgsOf<SetWebClientOptionsRequest>,
            .args = Args().int32(1).byteArray(web.toByteArray()),
            .text = "SetWebClientOptionsRequest[requestId()=1, webClientOptions()=" + web.toString() + "]"},
        {.name = "web-client event",
            .decode = fromArgsOf<WebClientOptionsChangedEvent>,
            .args = Args().byteArray(web.toByteArray()),
            .text = "WebClientOptionsChangedEvent[webClientOptions()=" + web.toString() + "]"},
        {.name = "web-client event with empty options",
            .decode = fromArgsOf<WebClientOptionsChangedEvent>,
            .args = Args().byteArray(""),
            .text = "WebClientOptionsChangedEvent[webClientOptions()=" + nullWebText + "]"},
        // No null item: the null event prints its null options.
        {.name = "web-client event with a Bool",
            .decode = fromArgsOf<WebClientOptionsChangedEvent>,
            .args = Args().boolean(true),
            .isNull = true,
            .text = "WebClientOptionsChangedEvent[webClientOptions()=" + nullWebText + "]",
            .logLines = {WrongArgs}},
        {.name = "reset server id",
            .decode = fromArgsOf<ResetServerIdRequest>,
            .args = Args().int32(1),
            .text = "ResetServerIdRequest[requestId()=1]"},
        {.name = "reset server id of no elements",
            .decode = fromArgsOf<ResetServerIdRequest>,
            .args = Args(),
            .isNull = true,
            .text = "ResetServerIdRequest[requestId()=0]",
            .logLines = {WrongArgs}},
    });
}

// A null record travels as no bytes and comes back null, whatever form the record itself
// writes for it.
TEST(PushRegistrationWebOptionMessagesTest, NullRecordsComeBackNull)
{
    // One response, one request and one event, because each puts something different ahead of its
    // options: an id and an error, an id alone, or nothing.
    const std::unique_ptr<NetworkMessage> messages[] = {
        std::make_unique<ServerPushNotificationOptionsResponse>(
            1, ResponseError(), ServerPushNotificationOptions()),
        std::make_unique<SetUserSelfRegistrationOptionsRequest>(1, UserSelfRegistrationOptions()),
        std::make_unique<WebClientOptionsChangedEvent>(WebClientOptions()),
    };
    for (const std::unique_ptr<NetworkMessage> &message : messages) {
        ArgList args = message->toArgs();
        QByteArray optionsBytes;
        // The options are the last element in all three: index 2 for the response, 1 for the
        // request and 0 for the event. The assertion has to stop the test on a failed read, since
        // optionsBytes starts out empty and the next check could otherwise pass without any
        // options having been read.
        ASSERT_TRUE(args.getByteArray(args.size() - 1, &optionsBytes));
        // The message is added to the failure output because the loop does not show which of the
        // three was at hand.
        EXPECT_TRUE(optionsBytes.isEmpty()) << message->toString().toStdString();
    }
    // Makes the full trip for one message type: written to an argument list and read back from
    // that list.
    const ServerPushNotificationOptionsResponse readBack = ServerPushNotificationOptionsResponse::fromArgs(
        ServerPushNotificationOptionsResponse(1, ResponseError(), ServerPushNotificationOptions()).toArgs());
    // The null state belongs to the record and must not spread to the message. A reader that took
    // the empty options for a bad element would fail here.
    EXPECT_FALSE(readBack.isNull());
    EXPECT_TRUE(readBack.serverPushNotificationOptions().isNull());
}

// The requests that clients and tools build take a fresh id each.
TEST(PushRegistrationWebOptionMessagesTest, BuiltRequestsDrawFreshIds)
{
    // The draws are separate statements because their order matters; as arguments of one call they
    // could be evaluated in another order. The three requests are of different types and still
    // have to give rising ids, so the types must draw from one common sequence.
    const qint32 first = DirectoryServerOptionsRequest::withNextRequestId().requestId();
    const qint32 second = SetDirectoryServerOptionsRequest(DirectoryServerOptions(), false).requestId();
    const qint32 third = TestPushNotificationRequest(TestPushNotificationRequest::AllUsers).requestId();
    // Refused requests print id 0, so a drawn id has to lie above it to be told from theirs.
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    // A request built locally is valid at once and keeps its target, even SenderOnly, which a null
    // request shows as well.
    const TestPushNotificationRequest request(TestPushNotificationRequest::SenderOnly);
    EXPECT_FALSE(request.isNull());
    EXPECT_EQ(request.target(), TestPushNotificationRequest::SenderOnly);
}

} // namespace push_registration_web_option_messages_test
