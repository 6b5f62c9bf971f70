/*
 * Runs presence, device token, screen sharing, remote control and Firebase requests against a test
 * server with two overlapping rooms. A request takes one of two ways: m_runner.run() passes it on
 * for a given user and returns the response, while a FrameTestClient bound to a session sends it
 * and collects what the server sends back. Events for other sessions are read from such clients.
 * They arrive through the event loop, so the tests wait for what they expect and call sync()
 * before they count events or claim that none came.
 */
#include "ClientType.h"
#include "PresenceStatus.h"
#include "UserSessionDiagnosticSettings.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "presence_status/PresenceStatusesRequest.h"
#include "presence_status/PresenceStatusesResponse.h"
#include "push_notifications/FirebaseOptionsRequest.h"
#include "push_notifications/FirebaseOptionsResponse.h"
#include "push_notifications/SetClientDeviceTokenRequest.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredEvent.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredRequest.h"
#include "screen_sharing_and_remote_control/RemoteControlEnabledEvent.h"
#include "screen_sharing_and_remote_control/ScreenVideoFrameEvent.h"
#include "screen_sharing_and_remote_control/SendScreenVideoFrameRequest.h"
#include "screen_sharing_and_remote_control/SetRemoteControlEnabledRequest.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::NetworkMessageType;

// Room 100 holds the users 10, 11 and 12; room 101 the users 12 and 13; user 14 is in no
// room; user 15 is an administrator in no room.
class PresenceAndScreenSharingHandlerTest : public ::testing::Test
{
protected:
    // The users are created before the rooms that list them. Only user 12 is in both rooms, so 10
    // and 13 share none; that makes 13 a foreign user to 10 and an outsider to room 100.
    PresenceAndScreenSharingHandlerTest()
    {
        for (const qint64 userId : {10, 11, 12, 13, 14})
            m_server.createUser(userId);
        m_server.createUser(15, true);
        m_server.createRoom(100, {10, 11, 12});
        m_server.createRoom(101, {12, 13});
        m_server.finishTurn();
    }

    // The caller owns the client and must keep it for as long as the session should receive
    // something; the session is only borrowed.
    std::unique_ptr<processor_test::FrameTestClient> connect(UserSession *session)
    {
        auto client = std::make_unique<processor_test::FrameTestClient>(&m_server);
        client->bindTo(session);
        return client;
    }

    // Goes directly to the session pool so that the session has its device token from the start,
    // without a SetClientDeviceTokenRequest, which is what the test itself examines.
    UserSession *phoneSession(qint64 userId, const QString &token)
    {
        return m_server.pool()->createUserSession(userId, UserSession::newUserSessionId(),
            ClientType::Android, token, QString(), QByteArray(), false);
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The server needs the folder's path and the runner needs the server's processor, so
    // each must outlive the one below it.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
};

TEST_F(PresenceAndScreenSharingHandlerTest, PresenceCoversTheUsersTheRequesterMaySee)
{
    struct Case
    {
        const char *name;
        qint64 requesterId;
        FlatSet<qint64> askedIds;
        QList<qint64> expectedIds;
    };
    // An empty set asks for everyone the requester may see, and ids outside that circle are left
    // out without an error. User 12 asks for 11 and 14, shares a room only with 11 and gets 11;
    // the administrator asks for 13, 14 and 99 and gets the two that exist. A user in no room
    // still sees itself.
    const Case cases[] = {
        {"a member, all", 10, {}, {10, 11, 12}},
        {"a member, a co-member and a foreign user", 12, {11, 14}, {11}},
        {"a member, only foreign users", 10, {13, 14}, {}},
        {"an administrator, all", 15, {}, {10, 11, 12, 13, 14, 15}},
        {"an administrator, two users", 15, {13, 14, 99}, {13, 14}},
        {"a user in no room", 14, {}, {14}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response
            = m_runner.run(client_server_protocol::PresenceStatusesRequest(1, c.askedIds), c.requesterId, {});
        ASSERT_NE(response, nullptr);
        const auto &statuses
            = static_cast<const client_server_protocol::PresenceStatusesResponse &>(*response);
        EXPECT_FALSE(statuses.error().isError());
        EXPECT_EQ(statuses.presenceStatuses().keys(), c.expectedIds);
        for (const PresenceStatus status : statuses.presenceStatuses())
            EXPECT_EQ(status, PresenceStatus(PresenceStatus::Offline));
    }

    // User 77 was never created. Its request succeeds with an empty answer and is not treated as
    // an error.
    const auto unknown = m_runner.run(client_server_protocol::PresenceStatusesRequest(2, {}), 77, {});
    ASSERT_NE(unknown, nullptr);
    EXPECT_FALSE(unknown->error().isError());
    EXPECT_TRUE(static_cast<const client_server_protocol::PresenceStatusesResponse &>(*unknown)
                    .presenceStatuses()
                    .isEmpty());
}

TEST_F(PresenceAndScreenSharingHandlerTest, TheSameDeviceTokenFromANewSessionEndsTheOlderOneOfTheSameUserOnly)
{
    // A QPointer turns null when its object is destroyed, so the test can see a session end
    // without touching freed memory. The sessions differ from the older one in one respect each:
    // another token, another user, or no token at all.
    QPointer<UserSession> older = phoneSession(10, QStringLiteral("device-a"));
    QPointer<UserSession> otherDevice = phoneSession(10, QStringLiteral("device-b"));
    QPointer<UserSession> otherUser = phoneSession(11, QStringLiteral("device-a"));
    QPointer<UserSession> withoutToken = m_server.createSession(10, ClientType::iOS);
    UserSession *newer = m_server.createSession(10, ClientType::Android);

    const auto response
        = m_runner.run(client_server_protocol::SetClientDeviceTokenRequest(3, QStringLiteral("device-a")), 10,
            newer->userSessionId());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    EXPECT_EQ(newer->clientDeviceToken(), QStringLiteral("device-a"));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return older.isNull(); }));
    // The older session is gone at this point, but another one could still be about to end. The
    // extra 50 ms give a wrong ending time to show before the others are declared alive.
    test_support::runEventLoopFor(50);
    EXPECT_FALSE(otherDevice.isNull());
    EXPECT_FALSE(otherUser.isNull());
    EXPECT_FALSE(withoutToken.isNull());

    // An empty token names no device: the session without a token stays.
    const auto emptied = m_runner.run(
        client_server_protocol::SetClientDeviceTokenRequest(4, QString()), 10, newer->userSessionId());
    ASSERT_NE(emptied, nullptr);
    test_support::runEventLoopFor(50);
    EXPECT_FALSE(withoutToken.isNull());
    EXPECT_FALSE(otherDevice.isNull());
    EXPECT_TRUE(newer->clientDeviceToken().isEmpty());
}

TEST_F(PresenceAndScreenSharingHandlerTest,
    ScreenFramesReachTheRoomAndTheSendersOtherDevicesNeverTheSendingSession)
{
    UserSession *sending = m_server.createSession(10);
    auto sender = connect(sending);
    auto senderOtherDevice = connect(m_server.createSession(10));
    auto member = connect(m_server.createSession(11));
    auto outsider = connect(m_server.createSession(13));
    // The length is given because the data starts with a zero byte: without it QByteArray would
    // stop there and be empty. The 9 bytes are the zero, the one, six letters and 0xff.
    const QByteArray frame("\x00\x01screen\xff", 9);

    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "echo on" : "echo off");
        sending->setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings(false, echo, false));
        // Frames from the first pass have to go. Otherwise the waits of the second pass would be
        // satisfied at once by old events, and the sender's count would mix both passes.
        for (processor_test::FrameTestClient *client :
            {sender.get(), senderOtherDevice.get(), member.get(), outsider.get()})
            client->clearReceived();
        sender->send(client_server_protocol::SendScreenVideoFrameRequest(5, 100, frame));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return !sender->receivedOf(NetworkMessageType::SendScreenVideoFrameResponse).isEmpty(); }));
        for (processor_test::FrameTestClient *client : {senderOtherDevice.get(), member.get()}) {
            ASSERT_TRUE(test_support::runEventLoopUntil([client] {
                return !client->receivedOf(NetworkMessageType::ScreenVideoFrameEvent).isEmpty();
            }));
            const auto event = client->receivedOf(NetworkMessageType::ScreenVideoFrameEvent)
                                   .first()
                                   .staticCast<client_server_protocol::ScreenVideoFrameEvent>();
            EXPECT_EQ(event->roomId(), 100);
            EXPECT_EQ(event->screenPublisherUserId(), 10);
            EXPECT_EQ(event->screenVideoFrameData(), frame);
        }
        // The checks below are about events that must not be there, so both clients catch up
        // first. Only the echo setting lets the sending session see its own frame, and then
        // exactly once.
        sender->sync();
        outsider->sync();
        EXPECT_EQ(sender->receivedOf(NetworkMessageType::ScreenVideoFrameEvent).size(), echo ? 1 : 0);
        EXPECT_TRUE(outsider->receivedOf(NetworkMessageType::ScreenVideoFrameEvent).isEmpty());
    }
}

// The asker is run without a client, while the publisher, user 11, is connected, since the event
// has to arrive there. Exactly one is expected.
TEST_F(PresenceAndScreenSharingHandlerTest, KeyFrameRequestReachesThePublisherWithoutNamingTheAsker)
{
    auto publisher = connect(m_server.createSession(11));
    const auto asked
        = m_runner.run(client_server_protocol::KeyFrameForScreenSharingRequiredRequest(6, 100, 11), 10, {});
    ASSERT_NE(asked, nullptr);
    EXPECT_FALSE(asked->error().isError());
    publisher->sync();
    const auto events = publisher->receivedOf(NetworkMessageType::KeyFrameForScreenSharingRequiredEvent);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(
        events.first().staticCast<client_server_protocol::KeyFrameForScreenSharingRequiredEvent>()->roomId(),
        100);

    // A publisher without a connection: nothing to send, success all the same.
    const auto unconnected
        = m_runner.run(client_server_protocol::KeyFrameForScreenSharingRequiredRequest(7, 100, 12), 10, {});
    ASSERT_NE(unconnected, nullptr);
    EXPECT_FALSE(unconnected->error().isError());
}

TEST_F(PresenceAndScreenSharingHandlerTest, GrantingRemoteControlToTheSameListTwiceTellsOnce)
{
    UserSession *sharing = m_server.createSession(10);
    auto sharer = connect(sharing);
    auto granted = connect(m_server.createSession(11));
    for (const qint32 requestId : {8, 9}) {
        sharer->send(client_server_protocol::SetRemoteControlEnabledRequest(requestId, 100, {11}));
        // The request id doubles as a counter: 8 - 7 = 1 response after the first request and 9 -
        // 7 = 2 after the second. The ids must therefore stay consecutive and start at 8.
        ASSERT_TRUE(test_support::runEventLoopUntil([&] {
            return sharer->receivedOf(NetworkMessageType::SetRemoteControlEnabledResponse).size()
                == requestId - 7;
        }));
    }
    // Both requests are answered by now, so a second event would be on its way at the latest.
    // Catching up first makes the count of one meaningful.
    granted->sync();
    const auto events = granted->receivedOf(NetworkMessageType::RemoteControlEnabledEvent);
    ASSERT_EQ(events.size(), 1);
    const auto event = events.first().staticCast<client_server_protocol::RemoteControlEnabledEvent>();
    EXPECT_EQ(event->allowerUserId(), 10);
    EXPECT_EQ(event->roomId(), 100);
    EXPECT_EQ(event->enabledUserIds(), FlatSet<qint64>({11}));
}

// Having no Firebase project is a normal state: the requester still gets a response, and the
// options in it equal a default-constructed FirebaseOptions.
TEST_F(PresenceAndScreenSharingHandlerTest, FirebaseOptionsAreEmptyWithoutTheOrganisationsOwnProject)
{
    const auto response = m_runner.run(client_server_protocol::FirebaseOptionsRequest(10), 10, {});
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(
        static_cast<const client_server_protocol::FirebaseOptionsResponse &>(*response).firebaseOptions(),
        FirebaseOptions());
}

} // namespace
