/*
 * Tests how a server handles call, VoIP token, nudge and intercom requests, seen from the clients
 * and from the push sender. Each test gets a fresh server from the fixture, binds frame clients to
 * user sessions, sends a request and then compares what the connections received with what the
 * recording sender was handed. Connected sessions show up as events on a client, and sessions
 * without a connection only as recorded pushes. Because messages arrive through the event loop, a
 * test waits for an answer or syncs a client before it reads that client's messages, above all
 * before it claims that nothing came.
 */
#include "ClientType.h"
#include "SorbelServer.h"
#include "call/AcceptCallRequest.h"
#include "call/CallAcceptedEvent.h"
#include "call/CallEndedEvent.h"
#include "call/EndCallRequest.h"
#include "call/IncomingCallEvent.h"
#include "call/StartCallRequest.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "nudge/NudgeEvent.h"
#include "nudge/SendNudgeRequest.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/RecordingPushSender.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "user_intercom/SetUserIntercomSummaryRequest.h"
#include "voip/SetVoIPDeviceTokenRequest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::CallEndReason;
using client_server_protocol::NetworkMessageType;

// Room 100 holds the caller 10 and the users 11, 12 and 13; user 14 belongs to room 101 only.
class CallHandlerTest : public ::testing::Test
{
protected:
    // Creates the users before the rooms that list them and finishes the turn. The recording
    // sender is attached last, so m_pushes holds only what the test itself causes.
    CallHandlerTest()
    {
        for (const qint64 userId : {10, 11, 12, 13, 14})
            m_server.createUser(userId);
        m_server.createRoom(100, {10, 11, 12, 13});
        m_server.createRoom(101, {10, 14});
        m_server.finishTurn();
        m_server.server()->setPushNotificationSender(&m_pushes);
    }

    // m_pushes is declared after m_server and so is destroyed first. Without this reset the server
    // would keep a pointer to a dead sender while it is being torn down.
    ~CallHandlerTest() override { m_server.server()->setPushNotificationSender(nullptr); }

    // A frame client bound to a new session of the user.
    std::unique_ptr<processor_test::FrameTestClient> connect(
        qint64 userId, const ClientType &clientType = ClientType::LinuxDesktop)
    {
        auto client = std::make_unique<processor_test::FrameTestClient>(&m_server);
        client->bindTo(m_server.createSession(userId, clientType));
        return client;
    }

    // Sends the request and waits for its response, which it returns.
    QSharedPointer<client_server_protocol::Response> sendAndWait(
        processor_test::FrameTestClient &client, const client_server_protocol::Request &request)
    {
        // The answer is found by request id alone, whatever its response type, so requests sent
        // through one client need distinct ids within a test. If no answer comes, the expectation
        // fails but the test goes on with a null pointer, so a caller that dereferences the result
        // has to check it first.
        client.send(request);
        QSharedPointer<client_server_protocol::Response> answer;
        const auto findAnswer = [&] {
            for (const auto &message : client.received()) {
                // The isResponse() check must come first: events share the received list, and the
                // cast to Response is valid only for responses.
                if (message->isResponse()
                    && static_cast<const client_server_protocol::Response &>(*message).requestId()
                        == request.requestId())
                    answer = message.staticCast<client_server_protocol::Response>();
            }
            return !answer.isNull();
        };
        // The text after << is built only when the wait fails, so printing the request costs
        // nothing on success.
        EXPECT_TRUE(test_support::runEventLoopUntil(findAnswer))
            << "no answer to " << request.toString().toStdString();
        return answer;
    }

    // What the client received of the types, in order.
    static QList<QSharedPointer<client_server_protocol::NetworkMessage>> receivedOf(
        const processor_test::FrameTestClient &client, const QList<NetworkMessageType> &types)
    {
        // Keeps several types in one list in arrival order, which lets a test check that one type
        // came before another. Asking the client for one type at a time would lose that order.
        QList<QSharedPointer<client_server_protocol::NetworkMessage>> messages;
        for (const auto &message : client.received()) {
            if (types.contains(message->type()))
                messages.append(message);
        }
        return messages;
    }

    // The order of these members matters: m_server is built from m_folder.path(), and in reverse
    // order of destruction the server is gone before its folder object.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::RecordingPushSender m_pushes;
};

TEST_F(CallHandlerTest, StartCallRingsConnectedDevicesPushesTheOthersAndReportsWhoCannotBeRung)
{
    auto caller = connect(10);
    auto callerOtherDevice = connect(10);
    auto desktop = connect(11);
    auto laptop = connect(11, ClientType::MacOS);
    // User 12: an Android session without a connection (its client token serves for calls)
    // and an iOS one without any token. User 13 has no session.
    m_server.pool()->createUserSession(12, UserSession::newUserSessionId(), ClientType::Android,
        QStringLiteral("android-token"), QString(), QByteArray(), false);
    m_server.pool()->createUserSession(
        12, UserSession::newUserSessionId(), ClientType::iOS, QString(), QString(), QByteArray(), false);

    // The callees are named in descending order while the ended events are expected ascending, so
    // the order in the request must not show through. The set covers each outcome at once: 10 is
    // the caller, 11 is connected, 12 has only unconnected sessions, 13 has none and 14 is outside
    // room 100.
    sendAndWait(*caller, client_server_protocol::StartCallRequest(7, 100, {14, 13, 12, 11, 10}));
    const auto received = receivedOf(*caller,
        {NetworkMessageType::CallEndedEvent, NetworkMessageType::IncomingCallEvent,
            NetworkMessageType::StartCallResponse});

    // Wrong callees (the caller, a non-member) first, ascending; then the callee without a
    // session; then the answer.
    ASSERT_EQ(received.size(), 4);
    // Three ended calls and the answer make the four messages. The ender is the callee who could
    // not be rung, not the caller. User 12 is missing here because having a session is enough to
    // avoid an ended call, even though one of the two sessions has no token.
    const struct
    {
        qint64 enderId;
        CallEndReason reason;
    } expectedEnds[] = {{10, CallEndReason::CalleeIsWrongError}, {14, CallEndReason::CalleeIsWrongError},
        {13, CallEndReason::CalleeIsNotLoggedInError}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(received.at(i)->type(), NetworkMessageType::CallEndedEvent);
        const auto &ended = static_cast<const client_server_protocol::CallEndedEvent &>(*received.at(i));
        EXPECT_EQ(ended.roomId(), 100);
        EXPECT_EQ(ended.callEnderUserId(), expectedEnds[i].enderId);
        EXPECT_EQ(ended.callEndReason().value(), expectedEnds[i].reason.value());
        EXPECT_EQ(ended.callerUserId(), 10);
    }
    EXPECT_EQ(received.at(3)->type(), NetworkMessageType::StartCallResponse);
    EXPECT_FALSE(static_cast<const client_server_protocol::Response &>(*received.at(3)).error().isError());

    for (processor_test::FrameTestClient *callee : {desktop.get(), laptop.get()}) {
        // The wait above covered only the caller's connection, so each callee is synced before its
        // events are counted.
        callee->sync();
        const auto incoming = callee->receivedOf(NetworkMessageType::IncomingCallEvent);
        ASSERT_EQ(incoming.size(), 1);
        EXPECT_EQ(
            incoming.first().staticCast<client_server_protocol::IncomingCallEvent>()->callerUserId(), 10);
        EXPECT_EQ(incoming.first().staticCast<client_server_protocol::IncomingCallEvent>()->roomId(), 100);
    }
    // The caller's second device must hear neither the ringing nor the failed callees. Without the
    // sync the list could be empty merely because nothing had been read yet.
    callerOtherDevice->sync();
    EXPECT_TRUE(receivedOf(
        *callerOtherDevice, {NetworkMessageType::CallEndedEvent, NetworkMessageType::IncomingCallEvent})
                    .isEmpty());

    // One push in all: the connected sessions of user 11 get the event instead, and the iOS
    // session of user 12 has no token to push to.
    ASSERT_EQ(m_pushes.pushes.size(), 1);
    const processor_test::RecordingPushSender::Push &push = m_pushes.pushes.first();
    EXPECT_EQ(push.kind, processor_test::RecordingPushSender::Kind::VoIp);
    EXPECT_EQ(push.roomId, 100);
    EXPECT_EQ(push.fromUserId, 10);
    EXPECT_EQ(push.target.userId(), 12);
    EXPECT_EQ(push.target.voIpDeviceToken(), QStringLiteral("android-token"));
}

TEST_F(CallHandlerTest, AnIosSessionIsPushedOnceItHasRegisteredItsVoIpToken)
{
    auto caller = connect(10);
    // The session starts with no token and never gets a connection, so a push is the only way the
    // call can reach it. The pointer is kept to read the token back after the request.
    UserSession *phone = m_server.pool()->createUserSession(
        11, UserSession::newUserSessionId(), ClientType::iOS, QString(), QString(), QByteArray(), false);
    // Runs the token request under the phone's session id without a frame client, which leaves the
    // phone unconnected for the call below.
    processor_test::HandlerRunner runner(m_server.processor());
    const auto tokenSet
        = runner.run(client_server_protocol::SetVoIPDeviceTokenRequest(3, QStringLiteral("ios-voip")), 11,
            phone->userSessionId());
    ASSERT_NE(tokenSet, nullptr);
    EXPECT_FALSE(tokenSet->error().isError());
    EXPECT_EQ(phone->voIpDeviceToken(), QStringLiteral("ios-voip"));

    sendAndWait(*caller, client_server_protocol::StartCallRequest(8, 100, {11}));
    ASSERT_EQ(m_pushes.pushes.size(), 1);
    EXPECT_EQ(m_pushes.pushes.first().target.voIpDeviceToken(), QStringLiteral("ios-voip"));
    EXPECT_EQ(m_pushes.pushes.first().target.clientType(), ClientType::iOS);
}

// A call naming more ids than a set holds cannot be read: over the frame protocol it is answered
// by its response with its request id and the reason instead of being left waiting, nobody is
// rung, and the connection serves on.
TEST_F(CallHandlerTest, ACallOfMoreIdsThanASetHoldsIsAnsweredWithItsError)
{
    auto caller = connect(10);
    auto desktop = connect(11);
    QList<qint64> ids;
    // The ids 1 to 262145 are one more than the 262144 a set may hold, the smallest count that is
    // refused.
    for (qint64 id = 1; id <= 262145; ++id)
        ids.append(id);
    // Waited for here: the request's print is too long for a failure message.
    caller->send(client_server_protocol::StartCallRequest(9, 100, FlatSet<qint64>(ids)));
    // An assertion rather than an expectation, since first() below must not run on an empty list.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !caller->receivedOf(NetworkMessageType::StartCallResponse).isEmpty();
    })) << "the call of too many ids was not answered";
    const auto refused = caller->receivedOf(NetworkMessageType::StartCallResponse)
                             .first()
                             .staticCast<client_server_protocol::Response>();
    EXPECT_EQ(refused->requestId(), 9);
    EXPECT_EQ(refused->error().errorText(), QStringLiteral("Too many ids: 262145 (at most 262144)"));
    EXPECT_TRUE(refused->error().isError());

    const auto answered = sendAndWait(*caller, client_server_protocol::StartCallRequest(10, 100, {11}));
    ASSERT_FALSE(answered.isNull());
    EXPECT_FALSE(answered->error().isError());
    desktop->sync();
    // User 11 was also among the ids of the refused call, so exactly one event proves that only
    // the second call rang.
    EXPECT_EQ(desktop->receivedOf(NetworkMessageType::IncomingCallEvent).size(), 1);
}

TEST_F(CallHandlerTest, AcceptReachesTheCallerAndTheCalleesOtherConnectionsOnly)
{
    auto caller = connect(10);
    auto accepting = connect(11);
    auto otherDevice = connect(11);
    auto bystander = connect(12);

    // The arguments are the request id, the room and the caller. No call is started first, so the
    // accept is passed on from what the request itself names.
    sendAndWait(*accepting, client_server_protocol::AcceptCallRequest(4, 100, 10));
    // The accepting connection learns of its success from the response alone; the event is for the
    // others.
    EXPECT_TRUE(accepting->receivedOf(NetworkMessageType::CallAcceptedEvent).isEmpty());
    EXPECT_EQ(accepting->receivedOf(NetworkMessageType::AcceptCallResponse).size(), 1);

    for (processor_test::FrameTestClient *client : {caller.get(), otherDevice.get()}) {
        client->sync();
        const auto events = client->receivedOf(NetworkMessageType::CallAcceptedEvent);
        ASSERT_EQ(events.size(), 1);
        const auto &accepted
            = static_cast<const client_server_protocol::CallAcceptedEvent &>(*events.first());
        EXPECT_EQ(accepted.roomId(), 100);
        EXPECT_EQ(accepted.calleeUserId(), 11);
        EXPECT_EQ(accepted.callerUserId(), 10);
    }
    // User 12 is a member of room 100 but neither the caller nor the callee, so membership alone
    // must not bring the event.
    bystander->sync();
    EXPECT_TRUE(bystander->receivedOf(NetworkMessageType::CallAcceptedEvent).isEmpty());
}

TEST_F(CallHandlerTest, EndReachesEveryMemberWithTheClientsReason)
{
    auto ender = connect(11);
    auto caller = connect(10);
    auto member = connect(12);
    auto outsider = connect(14);

    // User 11 declines the call of user 10, so the event must carry 11 as the ender and 10 as the
    // caller, with the reason taken over unchanged.
    sendAndWait(*ender, client_server_protocol::EndCallRequest(5, 100, 10, CallEndReason::CallDeclined));
    // The ender's own connection is in the list too: unlike an accept, an end is also sent back to
    // the one who asked for it.
    for (processor_test::FrameTestClient *client : {ender.get(), caller.get(), member.get()}) {
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [client] { return !client->receivedOf(NetworkMessageType::CallEndedEvent).isEmpty(); }));
        const auto ended = client->receivedOf(NetworkMessageType::CallEndedEvent)
                               .first()
                               .staticCast<client_server_protocol::CallEndedEvent>();
        EXPECT_EQ(ended->callEnderUserId(), 11);
        EXPECT_EQ(ended->callerUserId(), 10);
        EXPECT_EQ(ended->callEndReason().value(), CallEndReason::CallDeclined);
    }
    // User 14 shares room 101 with the caller but is not in room 100, so the event must follow the
    // call's room and not the caller's acquaintances.
    outsider->sync();
    EXPECT_TRUE(outsider->receivedOf(NetworkMessageType::CallEndedEvent).isEmpty());
}

TEST_F(CallHandlerTest, NudgeReachesNamedMembersAndPushesTheirDevicesWithATokenOnly)
{
    auto nudger = connect(10);
    auto nudgedDesktop = connect(11);
    // A connected phone gets the event and the push; an unconnected one the push only.
    auto nudgedPhone = std::make_unique<processor_test::FrameTestClient>(&m_server);
    // The session is created through the pool because connect() has no way to give it a device
    // token.
    nudgedPhone->bindTo(m_server.pool()->createUserSession(11, UserSession::newUserSessionId(),
        ClientType::Android, QStringLiteral("phone-token"), QString(), QByteArray(), false));
    m_server.pool()->createUserSession(12, UserSession::newUserSessionId(), ClientType::iOS,
        QStringLiteral("tablet-token"), QString(), QByteArray(), false);
    auto notNamed = connect(13);
    auto nonMember = connect(14);

    // User 14 is named but is no member, and 13 is a member but not named. Neither gets the event,
    // and the stray id does not turn the answer into an error.
    const auto answer = sendAndWait(*nudger, client_server_protocol::SendNudgeRequest(6, 100, {11, 12, 14}));
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->error().isError());

    for (processor_test::FrameTestClient *client : {nudgedDesktop.get(), nudgedPhone.get()}) {
        client->sync();
        const auto nudges = client->receivedOf(NetworkMessageType::NudgeEvent);
        ASSERT_EQ(nudges.size(), 1);
        EXPECT_EQ(nudges.first().staticCast<client_server_protocol::NudgeEvent>()->senderUserId(), 10);
        EXPECT_EQ(nudges.first().staticCast<client_server_protocol::NudgeEvent>()->roomId(), 100);
    }
    for (processor_test::FrameTestClient *client : {notNamed.get(), nonMember.get()}) {
        client->sync();
        EXPECT_TRUE(client->receivedOf(NetworkMessageType::NudgeEvent).isEmpty());
    }

    QStringList pushedTokens;
    for (const processor_test::RecordingPushSender::Push &push : m_pushes.pushes) {
        EXPECT_EQ(push.kind, processor_test::RecordingPushSender::Kind::Nudge);
        EXPECT_EQ(push.fromUserId, 10);
        EXPECT_EQ(push.roomId, 100);
        pushedTokens.append(push.target.clientDeviceToken());
    }
    // Sorted so that the test does not depend on the order of the pushes. The exact list also
    // shows that the desktop of user 11 was not pushed and that the connected phone was pushed
    // once.
    pushedTokens.sort();
    EXPECT_EQ(pushedTokens, QStringList({QStringLiteral("phone-token"), QStringLiteral("tablet-token")}));
}

TEST_F(CallHandlerTest, IntercomSummaryIsStoredWithoutTheRoomsThePermissionsRefuse)
{
    auto client = connect(11);
    // User 11 has just this one session, so first() is the one the client is bound to.
    UserSession *session = m_server.pool()->userSessionsByUserId(11).first();
    // Room 101 is not the user's: every intercom permission there is refused.
    const auto answer = sendAndWait(*client,
        client_server_protocol::SetUserIntercomSummaryRequest(9, {100, 101}, {100, 101}, {101}, {100}));
    ASSERT_NE(answer, nullptr);
    EXPECT_FALSE(answer->error().isError());

    // Refused rooms are dropped from each set while the rest is kept: {100, 101} becomes {100} for
    // both audio sets, {101} becomes empty for receiving camera, and {100} stays whole for
    // streaming camera. The request as a whole still succeeds.
    const UserIntercomSummary &summary = session->userIntercomSummary();
    EXPECT_EQ(summary.userId(), 11);
    EXPECT_EQ(summary.roomIdsToReceiveAudioFrom(), FlatSet<qint64>({100}));
    EXPECT_EQ(summary.roomIdsToStreamAudioTo(), FlatSet<qint64>({100}));
    EXPECT_TRUE(summary.roomIdsToReceiveCameraFrom().isEmpty());
    EXPECT_EQ(summary.roomIdsToStreamCameraTo(), FlatSet<qint64>({100}));
}

} // namespace
