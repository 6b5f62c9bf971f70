/*
 * Follows one user's phone through its life on a running server and checks which session messages
 * the same user's desktop receives, and that a colleague receives none of them. Each step acts on
 * the phone, runs the event loop until the clients have settled, then takes the messages that are
 * new since the step before. Messages become text lines, so one comparison checks their number,
 * order, session and address. The steps build on each other: a message left untaken would turn up
 * in the next comparison.
 */
#include "session_info/UserSessionInfoWatcher.h"

#include "PresenceTestSupport.h"
#include "SorbelServer.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user_session/UserSessionCreatedEvent.h"
#include "user_session/UserSessionDeletedEvent.h"
#include "user_session/UserSessionInfoChangedEvent.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::NetworkMessageType;

// What a user's desktop hears of the user's phone: its login, its connection coming and going,
// its end.
TEST(UserSessionInfoWatcherTest, DesktopFollowsThePhone)
{
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    server.createUser(1);
    server.createUser(2);
    // The two users share a room, so the empty list at the end shows that not even a common room
    // passes one user's session messages to the other.
    server.createRoom(10, {1, 2});

    presence_test::PresenceTestClient desktop(&server);
    UserSession *desktopSession = server.createSession(1, ClientType::Windows);
    desktop.bindTo(desktopSession);
    presence_test::PresenceTestClient colleague(&server);
    colleague.bindTo(server.createSession(2, ClientType::Windows));
    const std::vector<presence_test::PresenceTestClient *> clients = {&desktop, &colleague};
    ASSERT_TRUE(presence_test::settle(clients));

    const QList<NetworkMessageType> sessionEvents = {NetworkMessageType::UserSessionCreatedEvent,
        NetworkMessageType::UserSessionInfoChangedEvent, NetworkMessageType::UserSessionDeletedEvent};
    const auto describe
        = [](const QSharedPointer<client_server_protocol::NetworkMessage> &message) -> QString {
        const auto infoText = [](const char *what, const UserSessionInfo &info) {
            // The IPv4 address is written in base 16 without padding: the loopback address gives
            // 7f000001, a session without a connection gives 0.
            return QStringLiteral("%1 %2 %3 %4")
                .arg(QLatin1String(what), QString::fromLatin1(info.userSessionIdHash().toHex()),
                    info.clientType().name())
                .arg(info.clientIpV4Address(), 0, 16);
        };
        if (message->type() == NetworkMessageType::UserSessionCreatedEvent) {
            return infoText("created",
                static_cast<const client_server_protocol::UserSessionCreatedEvent &>(*message)
                    .userSessionInfo());
        }
        if (message->type() == NetworkMessageType::UserSessionInfoChangedEvent) {
            return infoText("changed",
                static_cast<const client_server_protocol::UserSessionInfoChangedEvent &>(*message)
                    .userSessionInfo());
        }
        // No type check is needed here: takeNew() asks only for the three types in sessionEvents,
        // so what is neither created nor changed is a deletion. A fourth type in that list would
        // need its own branch before this cast.
        return QStringLiteral("deleted ")
            + QString::fromLatin1(
                static_cast<const client_server_protocol::UserSessionDeletedEvent &>(*message)
                    .userSessionIdHash()
                    .toHex());
    };
    const auto takeNew = [&](presence_test::PresenceTestClient *client) {
        QStringList descriptions;
        for (const auto &message : client->takeNew(sessionEvents))
            descriptions.append(describe(message));
        return descriptions;
    };
    // The desktop's own login: created and bound, on its own connection.
    const QString desktopHash = QString::fromLatin1(desktopSession->userSessionIdHash().toHex());
    EXPECT_EQ(takeNew(&desktop),
        QStringList({"created " + desktopHash + " Windows 7f000001",
            "changed " + desktopHash + " Windows 7f000001"}));
    EXPECT_EQ(takeNew(&colleague).size(), 2) << "the colleague's own login";

    auto phone = std::make_unique<presence_test::PresenceTestClient>(&server);
    // With a device token the phone's session outlives its connection, so the disconnect shows up
    // as a change and the deletion is a step of its own. The QPointer turns null when the session
    // is destroyed, which the last wait relies on.
    QPointer<UserSession> phoneSession = server.createSession(1, ClientType::Android, "T");
    phone->bindTo(phoneSession);
    // Taken while the session exists, because the deletion is compared after it is gone.
    const QString phoneHash = QString::fromLatin1(phoneSession->userSessionIdHash().toHex());
    ASSERT_TRUE(presence_test::settle(clients));
    EXPECT_EQ(takeNew(&desktop),
        QStringList(
            {"created " + phoneHash + " Android 7f000001", "changed " + phoneHash + " Android 7f000001"}));

    phone->disconnectFromServer();
    ASSERT_TRUE(test_support::runEventLoopUntil([&phone] { return phone->connection() == nullptr; }));
    ASSERT_TRUE(presence_test::settle(clients));
    EXPECT_EQ(takeNew(&desktop), QStringList({"changed " + phoneHash + " Android 0"}));

    // Counting from 0 puts the time-out in the past, so the session ends now instead of after the
    // real mobile time-out.
    phoneSession->userSessionExpirer()->startFrom(0);
    ASSERT_TRUE(test_support::runEventLoopUntil([&phoneSession] { return phoneSession.isNull(); }));
    ASSERT_TRUE(presence_test::settle(clients));
    EXPECT_EQ(takeNew(&desktop), QStringList({"deleted " + phoneHash}));

    // Another user's sessions are not the colleague's business.
    EXPECT_TRUE(takeNew(&colleague).isEmpty());
}

} // namespace
