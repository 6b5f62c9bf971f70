/*
 * Runs client messages through a real server and its message processor and checks what each
 * connected client gets back: error events, denials, refusals and relayed broadcasts. The fixture
 * builds users, a room, four sessions and one bound client per session. A test typically sends
 * from one client, calls syncAll so that deliveries have settled, and then reads the clients'
 * received messages through the checking helpers. Received messages pile up until they are
 * cleared, so a client checked twice in one test has to be cleared in between. A few cases call
 * the processor or the relay directly, and captured log lines are part of the expected outcome.
 */
#include "Attachment.h"
#include "AttachmentEngine.h"
#include "CreateTextMessagePermissionWatcher.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "ServerErrorEvent.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TypingStateBroadcast.h"
#include "UserSessionDiagnosticSettings.h"
#include "attachment/upload/AttachmentChecksumCalculationProgressBroadcast.h"
#include "core/Response.h"
#include "diagnostics/UdpPingRequest.h"
#include "impl/ClientMessageRelay.h"
#include "impl/MessageClassTable.h"
#include "remote_control/RemoteControlAccessKeeper.h"
#include "room/DeleteRoomRequest.h"
#include "screen_sharing_and_remote_control/NotifyScreenSharingFinishedCommand.h"
#include "screen_sharing_and_remote_control/RemoteControlEnabledEvent.h"
#include "screen_sharing_and_remote_control/RemoteUserInputEvent.h"
#include "screen_sharing_and_remote_control/ScreenSharingFinishedEvent.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "user_session/UserSessionInfosRequest.h"
#include "video/CameraSnapshotBroadcast.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using processor_test::FrameTestClient;
using processor_test::ProcessorTestServer;
namespace csp = client_server_protocol;

// Frame clients over TLS through the server and the processor: users 1 and 2 share room 10,
// user 3 belongs to no room; user 1 has two sessions (clients a and a2), user 2 one (b), user
// 3 one (c).
class DispatchTest : public ::testing::Test
{
protected:
    static constexpr qint64 Room = 10;

    // The order follows the dependencies: users exist before the room that lists them, and
    // sessions before the clients that bind to them.
    void SetUp() override
    {
        m_server = std::make_unique<ProcessorTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3})
            m_server->createUser(userId);
        m_server->createRoom(Room, {1, 2});
        m_server->finishTurn();
        m_sessionA = m_server->createSession(1);
        m_sessionA2 = m_server->createSession(1);
        m_sessionB = m_server->createSession(2);
        // The client type is given because the denial test works with this session's expirer.
        m_sessionC = m_server->createSession(3, ClientType::Web);
        m_a = connectedClient(m_sessionA);
        m_a2 = connectedClient(m_sessionA2);
        m_b = connectedClient(m_sessionB);
        m_c = connectedClient(m_sessionC);
    }

    // The clients were built with a raw pointer to the server, so they are destroyed before it.
    // The raw session pointers must not be used after the server is gone.
    void TearDown() override
    {
        m_a.reset();
        m_a2.reset();
        m_b.reset();
        m_c.reset();
        m_server.reset();
    }

    // A null session skips the binding and leaves the client connected but not logged in, the
    // state that the first test sets up by hand for its anonymous client.
    std::unique_ptr<FrameTestClient> connectedClient(UserSession *session)
    {
        auto client = std::make_unique<FrameTestClient>(m_server.get());
        if (session != nullptr)
            client->bindTo(session);
        return client;
    }

    // Every client has received what was sent to it so far, and nothing else is on its way.
    void syncAll()
    {
        // Syncing the sender alone would say nothing about the other connections: a check that a
        // client got nothing could then pass merely because its data had not arrived yet.
        for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get(), m_c.get()})
            client->sync();
    }

    // What the processor sent the client: the server core's own announcements of sessions,
    // presence, keys and data changes are left out.
    static QList<QSharedPointer<NetworkMessage>> dispatched(const FrameTestClient &client)
    {
        // A type missing from this list counts as dispatched, so an unexpected message makes a
        // test fail instead of being hidden. RemoteControlEnabledEvent is not listed, which is why
        // the screen sharing test picks messages by type.
        static const QList<NetworkMessageType> serverCoreTypes {
            NetworkMessageType::PresenceStatusChangedEvent,
            NetworkMessageType::UserIntercomSummaryChangedEvent, NetworkMessageType::UdpCryptKeyChangedEvent,
            NetworkMessageType::UserSessionCreatedEvent, NetworkMessageType::UserSessionDeletedEvent,
            NetworkMessageType::UserSessionInfoChangedEvent, NetworkMessageType::DataSyncRequiredEvent};
        QList<QSharedPointer<NetworkMessage>> messages;
        for (const auto &message : client.received()) {
            if (!serverCoreTypes.contains(message->type()))
                messages.append(message);
        }
        return messages;
    }

    static QString typesOf(const QList<QSharedPointer<NetworkMessage>> &messages)
    {
        QStringList names;
        for (const auto &message : messages)
            names.append(message->type().name());
        return names.join(QLatin1Char(','));
    }

    // The one message the processor sent the client, which must be a T.
    template<typename T> static const T &only(const FrameTestClient &client)
    {
        // Returned when the check fails, so that the caller still has a valid T to read and the
        // test can go on to its other expectations.
        static const T none;
        const auto messages = dispatched(client);
        EXPECT_EQ(messages.size(), 1) << typesOf(messages).toStdString();
        // The type is compared before the downcast below, which is what makes the static_cast
        // valid. A wrong count is caught here as well, so first() is not called on an empty list
        // by the cast.
        if (messages.size() != 1 || messages.first()->type() != T().type()) {
            ADD_FAILURE() << "expected one " << T().type().name().toStdString() << ", got "
                          << typesOf(messages).toStdString();
            return none;
        }
        // The reference points into a message that the client's own list keeps alive, so it must
        // not be used after clearReceived on that client.
        return static_cast<const T &>(*messages.first());
    }

    // A failure shows up twice: here with the types that arrived, and at the caller, whose
    // EXPECT_TRUE on the returned value marks the line of the test.
    static bool nothingDispatched(const FrameTestClient &client)
    {
        const auto messages = dispatched(client);
        EXPECT_TRUE(messages.isEmpty()) << typesOf(messages).toStdString();
        return messages.isEmpty();
    }

    // Returns the text by value, so it stays usable after the client is cleared. If the one
    // message is not an error event, the failure is recorded and the text is that of a
    // default-constructed event.
    static QString onlyErrorEvent(const FrameTestClient &client)
    {
        return only<csp::ServerErrorEvent>(client).explanation();
    }

    // Declared before the server, which works in this folder, so the folder is destroyed after it.
    test_support::TemporaryFolder m_folder;
    test_support::LogCapture m_log;
    std::unique_ptr<ProcessorTestServer> m_server;
    // Not owned: the server hands these out, and they serve to bind the clients and to reach
    // session state directly.
    UserSession *m_sessionA = nullptr;
    UserSession *m_sessionA2 = nullptr;
    UserSession *m_sessionB = nullptr;
    UserSession *m_sessionC = nullptr;
    std::unique_ptr<FrameTestClient> m_a;
    std::unique_ptr<FrameTestClient> m_a2;
    std::unique_ptr<FrameTestClient> m_b;
    std::unique_ptr<FrameTestClient> m_c;
};

// A request and a broadcast are both tried: without a session even the request is answered by a
// ServerErrorEvent and not by its own response type, unlike the denied request in the next test.
TEST_F(DispatchTest, WithoutSessionEveryMessageGetsOnlyTheLoginFirstEvent)
{
    FrameTestClient anonymous(m_server.get());
    const csp::CreateTextMessageRequest request(
        41, Room, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hi"), QByteArray());
    // The broadcast names user 1 and the shared room, so a server that trusted its content would
    // deliver it to client b.
    const csp::TypingStateBroadcast typing(1, Room, true, -1, -1);
    // The element type is spelled out because the two pointers have different types and the list
    // type could not be deduced from them.
    for (const NetworkMessage *message : std::initializer_list<const NetworkMessage *> {&request, &typing}) {
        anonymous.send(*message);
        anonymous.sync();
        EXPECT_EQ(onlyErrorEvent(anonymous),
            QStringLiteral("You need to login first to perform this action: ") + message->toString());
        // The helper demands exactly one message, so the first answer must be gone before the
        // second round.
        anonymous.clearReceived();
    }
    syncAll();
    EXPECT_TRUE(nothingDispatched(*m_b)) << "a typing broadcast without a session reached the room";
}

TEST_F(DispatchTest, DeniedRequestIsAnsweredByItsResponseTypeAfterTheExpiryIsTouched)
{
    // A web session expires; its last activity lies well back.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Sets the last activity ten minutes (600000 ms) before the test's start time. The later check
    // for a value of at least that start time can then hold only if the activity was moved forward
    // again after this line.
    m_sessionC->userSessionExpirer()->startFrom(before - 600000);

    m_c->send(csp::DeleteRoomRequest(77, Room));
    m_c->sync();
    const auto &response = only<csp::DeleteRoomResponse>(*m_c);
    // The denial has to carry the id of the request, 77, so that the client can match it to what
    // it sent.
    EXPECT_EQ(response.requestId(), 77);
    EXPECT_EQ(response.error().errorCode(), 1);
    EXPECT_FALSE(response.error().errorText().isEmpty());
    EXPECT_GE(m_sessionC->userSessionExpirer()->lastActivityUtcMillis(), before);
    // The expected line is built from the error text that the client received, so the log and the
    // response must give the same reason.
    EXPECT_TRUE(m_log.contains(QtWarningMsg,
        QStringLiteral("Permission denied, operation 'DeleteRoomRequest', user 'user3', denial reason: '")
            + response.error().errorText() + QStringLiteral("'")));
}

TEST_F(DispatchTest, RefusedAndUnhandledTypesAreAnsweredByErrors)
{
    // UDP pings belong to the UDP relay.
    m_a->send(csp::UdpPingRequest(5));
    m_a->sync();
    // The refusal arrives as the ping's own response type with its request id and error code 1,
    // the same form as a permission denial.
    const auto &udpPing = only<csp::UdpPingResponse>(*m_a);
    EXPECT_EQ(udpPing.requestId(), 5);
    EXPECT_EQ(udpPing.error().errorCode(), 1);
    EXPECT_EQ(udpPing.error().errorText(), QStringLiteral("Unsupported Protocol"));
    m_a->clearReceived();

    // The invitation requests pass the check but have no handler. A response or an event
    // from a client (which the frame decoder never lets through) is unexpected. Both are
    // given to the processor as a connection would.
    const auto &table = client_server_protocol_impl::MessageClassTable::instance();
    // An empty explanation marks a message that is unexpected from a client. Its expected text is
    // then built from the message itself, and a log warning is required too.
    struct Case
    {
        int type;
        QString explanation;
    };
    const QList<Case> cases {
        {248, QStringLiteral("Unhandled case: 248")},
        {251, QStringLiteral("Unhandled case: 251")},
        {254, QStringLiteral("Unhandled case: 254")},
        {int(NetworkMessageType::DeleteRoomResponse), QString()},
        {int(NetworkMessageType::ScreenSharingFinishedEvent), QString()},
    };
    for (const Case &c : cases) {
        // The table creates an empty message for the type number, and the unique_ptr takes
        // ownership of it.
        const std::unique_ptr<NetworkMessage> message(table.entry(c.type)->createNull());
        // Cleared in each round so that a warning from an earlier case cannot satisfy the log
        // check of this one.
        m_log.clear();
        // Client a's connection is used because it has a session; without one the answer would be
        // the login-first event. The error then arrives at client a.
        m_server->processor()->onNetworkMessage(*message, m_a->connection());
        m_a->sync();
        // For type 248 the expected text is "Unhandled case: 248". For the response and the event
        // it is the prefixed text followed by the message's toString, while the log line below
        // lacks the "PermissionManager: " prefix.
        const QString expected = c.explanation.isEmpty()
            ? QStringLiteral("PermissionManager: Unexpected NetworkMessage: ") + message->toString()
            : c.explanation;
        EXPECT_EQ(onlyErrorEvent(*m_a), expected) << c.type;
        if (c.explanation.isEmpty()) {
            EXPECT_TRUE(m_log.contains(
                QtWarningMsg, QStringLiteral("Unexpected NetworkMessage: ") + message->toString()));
        }
        m_a->clearReceived();
    }
}

TEST_F(DispatchTest, DenialLogLineNamesTheUserAndSaysNotSpecifiedForAnEmptyReason)
{
    const Permission permission
        = m_server->processor()->checkPermission(csp::UserSessionInfosRequest(1, 2), 3);
    // The denial itself carries an empty reason; "Not specified" is put in for the log line only.
    EXPECT_EQ(permission, Permission(false, QString()));
    EXPECT_TRUE(m_log.contains(QtWarningMsg,
        QStringLiteral("Permission denied, operation 'UserSessionInfosRequest', user 'user3', denial reason: "
                       "'Not specified'")));
    // The same request is granted once its second argument equals the requester: 2 against user 3
    // is denied, 3 against user 3 is allowed.
    EXPECT_TRUE(m_server->processor()->checkPermission(csp::UserSessionInfosRequest(1, 3), 3).isGranted());

    // Being permitted is not enough here: the stateless path has no answer for this request and
    // returns a null response with an error text instead.
    const RequestResult result
        = m_server->processor()->handleStatelessRequest(csp::UserSessionInfosRequest(1, 3), 3);
    EXPECT_TRUE(result.response.isNull());
    EXPECT_EQ(result.errorText, QStringLiteral("Unsupported"));
}

TEST_F(DispatchTest, TypingReachesTheRoomAsTheSendersOwnAndNeverTheSendingSession)
{
    // The client names another user; the server relays it as the sender's.
    m_a->send(csp::TypingStateBroadcast(2, Room, true, 55, -1));
    syncAll();
    // Client a2 belongs to the sending user as well, so what is left out is the sending session
    // and not the user. The message was sent with user id 2 and has to arrive with 1, while the
    // room and the edited message id 55 come through unchanged.
    for (FrameTestClient *client : {m_a2.get(), m_b.get()}) {
        const auto &typing = only<csp::TypingStateBroadcast>(*client);
        EXPECT_EQ(typing.userId(), 1);
        EXPECT_EQ(typing.roomId(), Room);
        EXPECT_TRUE(typing.isTyping());
        EXPECT_EQ(typing.editingTextMessageId(), 55);
    }
    EXPECT_TRUE(nothingDispatched(*m_a));
    EXPECT_TRUE(nothingDispatched(*m_c));

    // A user who may not write in the room may not announce typing there.
    m_b->clearReceived();
    m_a2->clearReceived();
    m_c->send(csp::TypingStateBroadcast(3, Room, true, -1, -1));
    syncAll();
    // The expected text is taken from a permission watcher for user 3 in this room, so the test
    // checks that the explanation is passed on unaltered without fixing its wording.
    EXPECT_EQ(onlyErrorEvent(*m_c),
        CreateTextMessagePermissionWatcher(Room, false, 3, m_server->engine()).permission().explanation());
    EXPECT_TRUE(nothingDispatched(*m_b));
}

TEST_F(DispatchTest, CameraSnapshotGoesToCoMembersOnlyFromItsOwnUser)
{
    m_a->send(csp::CameraSnapshotBroadcast(1, QByteArray("jpeg")));
    syncAll();
    // The broadcast names a user but no room, so the receivers follow from shared membership: user
    // 2 shares room 10 with the sender, user 3 shares none.
    EXPECT_EQ(only<csp::CameraSnapshotBroadcast>(*m_b).cameraSnapshotImageData(), QByteArray("jpeg"));
    EXPECT_TRUE(nothingDispatched(*m_c));

    m_b->clearReceived();
    m_a2->clearReceived();
    m_a->clearReceived();
    m_a->send(csp::CameraSnapshotBroadcast(2, QByteArray("jpeg")));
    syncAll();
    // Unlike typing, where the sender's id is put in, a snapshot under another user's id is
    // refused and not relayed.
    EXPECT_EQ(onlyErrorEvent(*m_a), QStringLiteral("session->userId() != broadcast.userId()"));
    EXPECT_TRUE(nothingDispatched(*m_b));
}

TEST_F(DispatchTest, ChecksumProgressOfAnOwnAttachmentReachesEveryMemberConnection)
{
    // The attachment hangs on a message written by user 1, which makes user 1 the one who may
    // report its progress.
    const qint64 textMessageId = m_server->createTextMessage(1, Room, QStringLiteral("file"));
    const Attachment attachment = m_server->engine()->attachmentEngine()->createAttachment(
        textMessageId, QStringLiteral("f.bin"), 100);
    m_server->finishTurn();
    // Stops the test here, since the steps below all use the attachment's id.
    ASSERT_FALSE(attachment.isNull());
    // The engine's announcements of the new message and attachment are no concern here.
    syncAll();
    for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get(), m_c.get()})
        client->clearReceived();

    m_a->send(csp::AttachmentChecksumCalculationProgressBroadcast(attachment.attachmentId(), 40));
    syncAll();
    // The sending client a is in the list too: this broadcast comes back to its sender, unlike a
    // typing broadcast.
    for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get()})
        EXPECT_EQ(only<csp::AttachmentChecksumCalculationProgressBroadcast>(*client).numberOfBytesDone(), 40);
    EXPECT_TRUE(nothingDispatched(*m_c));

    // Only the uploader tells the progress of an attachment.
    for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get()})
        client->clearReceived();
    m_b->send(csp::AttachmentChecksumCalculationProgressBroadcast(attachment.attachmentId(), 50));
    syncAll();
    // User 2 is a member of the room but did not write the message. Only the presence of an
    // explanation is checked, not its wording.
    EXPECT_FALSE(onlyErrorEvent(*m_b).isEmpty());
    EXPECT_TRUE(nothingDispatched(*m_a));
}

TEST_F(DispatchTest, ChecksumProgressOfAMissingAttachmentIsOnlyLogged)
{
    // The permission check refuses a missing attachment first; the relay itself still copes
    // with one deleted in between.
    const network_message_processor_impl::ClientMessageRelay relay(
        m_server->server(), m_sessionA, m_a->connection());
    // A missing attachment still gives true rather than a failure. No client is told, and the
    // critical log line is what remains of the case.
    EXPECT_TRUE(relay.relay(csp::AttachmentChecksumCalculationProgressBroadcast(999, 1)));
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, QStringLiteral("Attachment not fount by attachmentId=999")));
    syncAll();
    for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get(), m_c.get()})
        EXPECT_TRUE(nothingDispatched(*client));
}

TEST_F(DispatchTest, ScreenSharingFinishedWithdrawsTheGrantAndEchoesOnlyWhenAsked)
{
    // Session a lets user 2 control it in room 10, so there is a grant for the finish command to
    // withdraw.
    ASSERT_TRUE(m_sessionA->remoteControlAccessKeeper()->setRemoteControlEnabled(Room, FlatSet<qint64> {2}));
    syncAll();
    ASSERT_EQ(m_b->receivedOf(NetworkMessageType::RemoteControlEnabledEvent).size(), 1);
    // Drops the announcement of the grant, so that the event counted below can only be the
    // withdrawal.
    m_b->clearReceived();

    m_a->send(csp::NotifyScreenSharingFinishedCommand(Room));
    syncAll();
    // The one command has two effects: the grant is emptied and announced as an event without user
    // ids, and the end of the sharing is announced with user 1 as publisher.
    EXPECT_TRUE(m_sessionA->remoteControlAccessKeeper()->enabledUserIds(Room).isEmpty());
    const auto withdrawn = m_b->receivedOf(NetworkMessageType::RemoteControlEnabledEvent);
    ASSERT_EQ(withdrawn.size(), 1);
    EXPECT_TRUE(
        static_cast<const csp::RemoteControlEnabledEvent &>(*withdrawn.first()).enabledUserIds().isEmpty());
    const auto finished = m_b->receivedOf(NetworkMessageType::ScreenSharingFinishedEvent);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(
        static_cast<const csp::ScreenSharingFinishedEvent &>(*finished.first()).screenPublisherUserId(), 1);
    EXPECT_EQ(m_a2->receivedOf(NetworkMessageType::ScreenSharingFinishedEvent).size(), 1);
    // Client a has not been cleared in this test, so this also shows that neither the grant nor
    // its withdrawal was sent to the session that owns it.
    EXPECT_TRUE(nothingDispatched(*m_a));

    // After this change of settings the same command is echoed to its sender. Nothing has to be
    // cleared first, as client a was just seen to be empty.
    m_sessionA->setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings(false, true, false));
    m_a->send(csp::NotifyScreenSharingFinishedCommand(Room));
    syncAll();
    EXPECT_EQ(only<csp::ScreenSharingFinishedEvent>(*m_a).roomId(), Room);
}

TEST_F(DispatchTest, RemoteInputReachesOnlySessionsThatLetTheSenderIn)
{
    // This time user 2's session lets user 1 in, so input may flow from client a to client b.
    ASSERT_TRUE(m_sessionB->remoteControlAccessKeeper()->setRemoteControlEnabled(Room, FlatSet<qint64> {1}));
    syncAll();
    // The grant is announced to clients, and those events would break the checks for exactly one
    // message or none.
    for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get()})
        client->clearReceived();

    m_a->send(csp::RemoteUserInputEvent(Room, 1, 2, QByteArray("key")));
    syncAll();
    EXPECT_EQ(only<csp::RemoteUserInputEvent>(*m_b).eventData(), QByteArray("key"));
    EXPECT_TRUE(nothingDispatched(*m_a));

    // Input in another user's name reaches nobody; a user without a grant reaches nobody.
    m_b->clearReceived();
    // The second argument is the master user's id: client a claims to be user 3 and gets an error
    // event. Client c names itself correctly but has no grant, so its input is dropped without any
    // answer.
    m_a->send(csp::RemoteUserInputEvent(Room, 3, 2, QByteArray("key")));
    m_c->send(csp::RemoteUserInputEvent(Room, 3, 2, QByteArray("key")));
    syncAll();
    EXPECT_EQ(onlyErrorEvent(*m_a), QStringLiteral("session->userId() != event.masterUserId()"));
    EXPECT_TRUE(nothingDispatched(*m_b));
    EXPECT_TRUE(nothingDispatched(*m_c));
}

TEST_F(DispatchTest, VideoConfirmationGoesToTheSessionAndSendsNothing)
{
    // The session's handling of the values is not inspected. What is pinned down is that the
    // command causes neither an error event nor a relay to anyone.
    m_a->send(csp::SvcVideoFrameEventConfirmationCommand(12345, QDateTime::currentMSecsSinceEpoch()));
    syncAll();
    for (FrameTestClient *client : {m_a.get(), m_a2.get(), m_b.get(), m_c.get()})
        EXPECT_TRUE(nothingDispatched(*client));
}

} // namespace
