/*
 * Checks which clients hear of a remote control grant or withdrawal, and in which order. A test
 * changes the grants of user 1 through the keeper of that user's session, then calls takeNotices,
 * which sends a numbered marker behind the step's notices and waits for it at each client. That
 * turns "nothing was sent" into something a test can check without a fixed delay. The fixture
 * remembers how far each client's messages were read, so a call reports just what came since the
 * call before; a test that wants to see one step alone must first take the notices of its
 * preparation.
 */
#include "remote_control/RemoteControlAccessKeeper.h"

#include "TcpConnection.h"
#include "UserSessionTestSupport.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredEvent.h"
#include "screen_sharing_and_remote_control/RemoteControlEnabledEvent.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QList>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace remote_control_test {

using client_server_protocol::NetworkMessageType;

// One RemoteControlEnabledEvent as received.
struct Notice
{
    qint64 allowerUserId = 0;
    qint64 roomId = 0;
    QList<qint64> enabledUserIds;

    // Compares member by member. The user ids are a list, so their order counts: the first table
    // row grants {3, 2} and expects {2, 3}.
    friend bool operator==(const Notice &, const Notice &) = default;
};

// Makes the text for failure messages. One notice of user 1 for room 10 with users 2 and 3 gives
// "(1, 10, {2 3 }) "; no notices give an empty string.
std::string describe(const QList<Notice> &notices)
{
    std::ostringstream out;
    for (const Notice &notice : notices) {
        out << "(" << notice.allowerUserId << ", " << notice.roomId << ", {";
        for (const qint64 id : notice.enabledUserIds)
            out << id << " ";
        out << "}) ";
    }
    return out.str();
}

class RemoteControlAccessKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // server that was not created.
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        // User 1 shares its screen; users 2 to 5 each have one session and client.
        m_allower = m_server->createSession(1, ClientType::Windows);
        // Users 2 to 5 take the indexes 0 to 3 in m_clients; a client that a test adds later comes
        // after them.
        for (qint64 userId = 2; userId <= 5; ++userId)
            connectUser(userId);
    }

    void TearDown() override
    {
        // The clients were built on the server's pointer, so they go before it.
        m_clients.clear();
        m_server.reset();
    }

    // Goes through m_allower, so it must not be called once a test has deleted that session.
    RemoteControlAccessKeeper *keeper() const { return m_allower->remoteControlAccessKeeper(); }

    // The returned pointer stays good when m_clients grows, because the vector moves the
    // unique_ptr and not the client it owns. Calling this twice for one user gives that user two
    // entries.
    user_session_test::SessionTestClient *connectUser(qint64 userId)
    {
        auto client = std::make_unique<user_session_test::SessionTestClient>(m_server.get());
        client->bindTo(m_server->createSession(userId, ClientType::Windows));
        m_clients.emplace_back(userId, std::move(client));
        return m_clients.back().second.get();
    }

    // The notices each client received since the last call: a marker sent to every client
    // after the step, and after the calls the step queued, shows that all that the step sent
    // has arrived.
    std::map<qint64, QList<Notice>> takeNotices()
    {
        // Runs the calls that the step queued before the marker goes out. With the order turned
        // round, their notices could arrive behind the marker and be counted in the next call.
        QCoreApplication::sendPostedEvents();
        // A fresh number for each call, so that a marker left from an earlier call cannot end the
        // wait too soon.
        ++m_marker;
        for (const auto &[userId, client] : m_clients) {
            if (client->connection() != nullptr)
                client->connection()->sendToClient(
                    client_server_protocol::KeyFrameForScreenSharingRequiredEvent(m_marker));
        }
        // A user gets an entry with the first notice, so a user who heard nothing is missing from
        // the map; the tests check this with count and size.
        std::map<qint64, QList<Notice>> notices;
        for (std::size_t index = 0; index < m_clients.size(); ++index) {
            const auto &[userId, client] = m_clients.at(index);
            EXPECT_TRUE(test_support::runEventLoopUntil([this, &client = client] { return hasMarker(*client); }))
                << "no marker at the client of user " << userId;
            const auto &received = client->received();
            // For a client that was not read before, m_taken[index] starts at 0, so reading begins
            // with its first message.
            for (qsizetype i = m_taken[index]; i < received.size(); ++i) {
                if (received.at(i)->type() != NetworkMessageType::RemoteControlEnabledEvent)
                    continue;
                // The type check above is what makes this downcast valid.
                const auto &event
                    = static_cast<const client_server_protocol::RemoteControlEnabledEvent &>(*received.at(i));
                // Two clients of the same user add to one list, in the order of m_clients.
                notices[userId].append(
                    {event.allowerUserId(), event.roomId(), event.enabledUserIds().values()});
            }
            m_taken[index] = received.size();
        }
        return notices;
    }

    // The marker's number travels in the event's roomId. Searching the whole list is enough, as
    // older markers carry lower numbers.
    bool hasMarker(const user_session_test::SessionTestClient &client) const
    {
        for (const auto &message : client.received()) {
            if (message->type() == NetworkMessageType::KeyFrameForScreenSharingRequiredEvent
                && static_cast<const client_server_protocol::KeyFrameForScreenSharingRequiredEvent &>(
                       *message)
                        .roomId()
                    == m_marker)
                return true;
        }
        return false;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    UserSession *m_allower = nullptr;
    // Pairs in a vector and not a map by user, since a user can have two devices.
    std::vector<std::pair<qint64, std::unique_ptr<user_session_test::SessionTestClient>>> m_clients;
    // Messages already read, by index in m_clients. The user id would not do as key, because two
    // clients of one user are read separately; entries must therefore not be removed or reordered
    // during a test.
    std::map<std::size_t, qsizetype> m_taken;
    // Raised before use, so the first marker sent is 1001.
    qint64 m_marker = 1000;
};

TEST_F(RemoteControlAccessKeeperTest, GrantsAndWithdrawalsReachTheUsersConcerned)
{
    struct Step
    {
        const char *what;
        qint64 roomId;
        // Null: the end of screen sharing in the room.
        std::optional<FlatSet<qint64>> enabledUserIds;
        // The notices due to each user; a user left out must receive none.
        std::map<qint64, QList<Notice>> expected;
    };
    // Each row starts from the grants that the rows before it left. After the third row room 10
    // holds {3, 4}, so the last row must tell users 3 and 4 but not user 2, who was withdrawn
    // earlier. A withdrawal shows as a notice with an empty set, such as {1, 10, {}}.
    const Step steps[] = {
        {"grant {2, 3} in room 10", 10, FlatSet<qint64> {3, 2},
            {{2, {{1, 10, {2, 3}}}}, {3, {{1, 10, {2, 3}}}}}},
        {"the same set again", 10, FlatSet<qint64> {2, 3}, {}},
        {"grant {3, 4}: user 2 is withdrawn", 10, FlatSet<qint64> {3, 4},
            {{2, {{1, 10, {}}}}, {3, {{1, 10, {3, 4}}}}, {4, {{1, 10, {3, 4}}}}}},
        {"an empty set in a room without grants", 12, FlatSet<qint64> {}, {}},
        {"grant {5} in room 11", 11, FlatSet<qint64> {5}, {{5, {{1, 11, {5}}}}}},
        {"screen sharing ends in room 11", 11, std::nullopt, {{5, {{1, 11, {}}}}}},
        {"screen sharing ends in a room without grants", 11, std::nullopt, {}},
        {"an empty set withdraws room 10", 10, FlatSet<qint64> {}, {{3, {{1, 10, {}}}}, {4, {{1, 10, {}}}}}},
    };
    for (const Step &step : steps) {
        // An empty set and a null one take different calls: the empty set goes through
        // setRemoteControlEnabled, which must report success even where there was nothing to
        // withdraw.
        if (step.enabledUserIds)
            EXPECT_TRUE(keeper()->setRemoteControlEnabled(step.roomId, *step.enabledUserIds)) << step.what;
        else
            keeper()->disableRemoteControlInRoom(step.roomId);
        const std::map<qint64, QList<Notice>> notices = takeNotices();
        // Goes through all connected users and not just those in expected, so a notice to someone
        // it does not concern fails the step too.
        for (qint64 userId = 2; userId <= 5; ++userId) {
            const auto expected = step.expected.find(userId);
            const auto received = notices.find(userId);
            EXPECT_EQ(received != notices.end() ? received->second : QList<Notice>(),
                expected != step.expected.end() ? expected->second : QList<Notice>())
                << step.what << ": user " << userId << " received "
                << describe(received != notices.end() ? received->second : QList<Notice>());
        }
        // Looks at the keeper's state in the middle of the table, while room 10 has grants. The
        // row is found by its text, so the two strings must be changed together.
        if (std::string(step.what) == "grant {3, 4}: user 2 is withdrawn") {
            EXPECT_FALSE(keeper()->isRemoteControlEnabled(2, 10)) << "withdrawn";
            EXPECT_TRUE(keeper()->isRemoteControlEnabled(3, 10));
            EXPECT_TRUE(keeper()->isRemoteControlEnabled(4, 10));
            EXPECT_FALSE(keeper()->isRemoteControlEnabled(3, 12)) << "a room without grants";
            EXPECT_FALSE(keeper()->isRemoteControlEnabled(1, 10)) << "the allower itself";
        }
    }
    // Room 10 was emptied by an empty set and room 11 by the end of screen sharing; neither may
    // leave a grant behind.
    EXPECT_FALSE(keeper()->isRemoteControlEnabled(3, 10));
    EXPECT_FALSE(keeper()->isRemoteControlEnabled(5, 11));
}

TEST_F(RemoteControlAccessKeeperTest, EndingTheSessionWithdrawsEveryRoomInOrder)
{
    // Room 11 is granted before room 10, yet the withdrawals are expected for 10 first: the order
    // checked is that of the room ids, not that of the grants.
    keeper()->setRemoteControlEnabled(11, {2});
    keeper()->setRemoteControlEnabled(10, {2, 3});
    // Takes the notices of the grants out of the way, so that the next call returns the
    // withdrawals alone.
    takeNotices();

    delete m_allower;
    const std::map<qint64, QList<Notice>> notices = takeNotices();
    const QList<Notice> expectedForUser2 {{1, 10, {}}, {1, 11, {}}};
    const QList<Notice> expectedForUser3 {{1, 10, {}}};
    EXPECT_EQ(notices.at(2), expectedForUser2) << describe(notices.at(2));
    EXPECT_EQ(notices.at(3), expectedForUser3) << describe(notices.at(3));
    EXPECT_EQ(notices.count(4), 0u);
}

TEST_F(RemoteControlAccessKeeperTest, AnotherDeviceOfAGrantedUserLearnsItsGrantsOnALaterTurn)
{
    // User 3 is granted in room 10 only. Rooms 11 and 12 are there to show that the new device is
    // not told of other users' grants.
    keeper()->setRemoteControlEnabled(10, {3, 4});
    keeper()->setRemoteControlEnabled(11, {2});
    keeper()->setRemoteControlEnabled(12, {4});
    takeNotices();

    // The second device of user 3 logs in; its connection is bound in the same turn, as the
    // login binds it.
    auto secondDevice = std::make_unique<user_session_test::SessionTestClient>(m_server.get());
    UserSession *session = m_server->createSession(3, ClientType::Android);
    secondDevice->bindTo(session);
    // Gives user 3 a second entry, whose messages are read from the first one on, so nothing sent
    // since the binding is missed.
    m_clients.emplace_back(3, std::move(secondDevice));
    // A new session of a user without grants and one of the allower itself tell nothing.
    m_server->createSession(5, ClientType::MacOS);
    m_server->createSession(1, ClientType::MacOS);

    const std::map<qint64, QList<Notice>> notices = takeNotices();
    // Both sessions of user 3 hear of room 10 only; the marker came after it on each socket.
    const QList<Notice> expected {{1, 10, {3, 4}}, {1, 10, {3, 4}}};
    // Checked before at(), which would throw for a missing user.
    EXPECT_EQ(notices.count(3), 1u);
    if (notices.count(3) == 1) {
        EXPECT_EQ(notices.at(3), expected) << describe(notices.at(3));
    }
    // User 3 is the only key, so the clients of users 2, 4 and 5 received nothing.
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(RemoteControlAccessKeeperTest, GrantsInAtMostMaxRoomCountRooms)
{
    test_support::LogCapture log;
    // User 99 has no session in this test; a grant counts towards the limit all the same.
    for (qint64 roomId = 1; roomId <= RemoteControlAccessKeeper::MaxRoomCount; ++roomId)
        ASSERT_TRUE(keeper()->setRemoteControlEnabled(roomId, {99}));
    const qint64 oneMore = RemoteControlAccessKeeper::MaxRoomCount + 1;
    EXPECT_FALSE(keeper()->setRemoteControlEnabled(oneMore, {99}));
    EXPECT_FALSE(keeper()->isRemoteControlEnabled(99, oneMore));
    EXPECT_TRUE(log.contains(
        QtCriticalMsg, QStringLiteral("Remote control grants refused for room %1").arg(oneMore)));

    // The order matters from here on: with all places taken, room 1 may still change its set
    // because it already has a place, and only emptying room 2 makes the grant for the extra room
    // succeed.
    EXPECT_TRUE(keeper()->setRemoteControlEnabled(1, {98, 99})) << "a room with grants changes its set";
    EXPECT_TRUE(keeper()->setRemoteControlEnabled(2, {})) << "and can be emptied";
    EXPECT_TRUE(keeper()->setRemoteControlEnabled(oneMore, {99})) << "which leaves a place";
    EXPECT_TRUE(keeper()->isRemoteControlEnabled(99, oneMore));
}

} // namespace remote_control_test
