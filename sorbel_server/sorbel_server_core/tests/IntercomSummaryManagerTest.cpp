/*
 * Checks how the intercom summaries of one user's sessions merge into a single summary, and who is
 * told when it changes. The fixture starts a server in a temporary folder and gives user 1 two
 * sessions, whose summaries the tests set directly. Two watching clients record what the server
 * sends; the tests let traffic settle, then take the new events and compare them with the expected
 * union. Each take consumes events, so every check depends on the earlier ones having been
 * drained.
 */
#include "intercom/IntercomSummaryManager.h"

#include "PresenceTestSupport.h"
#include "SorbelServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user_intercom/UserIntercomSummaryChangedEvent.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using client_server_protocol::NetworkMessageType;

// User 1 has a desktop and a phone session; user 3 shares room 10 with user 1, user 4 shares
// no room with user 1. Users 3 and 4 watch through desktop sessions.
class IntercomSummaryManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<presence_test::PresenceTestServer>(m_folder.path());
        for (const qint64 userId : {1, 3, 4})
            m_server->createUser(userId);
        m_server->createRoom(10, {1, 3});
        m_server->createRoom(11, {3, 4});
        // The order fixes the indexes the tests use: m_watchers[0] is user 3, who shares a room
        // with user 1, and m_watchers[1] is user 4, who does not.
        for (const qint64 watcher : {3, 4}) {
            m_watchers.push_back(std::make_unique<presence_test::PresenceTestClient>(m_server.get()));
            m_watchers.back()->bindTo(m_server->createSession(watcher, ClientType::Windows));
        }
        m_desktop = m_server->createSession(1, ClientType::Windows);
        m_phone = m_server->createSession(1, ClientType::iOS, "T");
        // Summary events caused by the setup are drained here, so that a test's first take holds
        // just what the test itself caused.
        ASSERT_TRUE(presence_test::settle(watchers()));
        for (presence_test::PresenceTestClient *watcher : watchers())
            watcher->takeNew({NetworkMessageType::UserIntercomSummaryChangedEvent});
    }

    void TearDown() override
    {
        // The clients were built with a raw pointer to the server, so they go before it.
        m_watchers.clear();
        m_server.reset();
    }

    IntercomSummaryManager *manager() const { return m_server->server()->intercomSummaryManager(); }
    std::vector<presence_test::PresenceTestClient *> watchers() const
    {
        std::vector<presence_test::PresenceTestClient *> result;
        for (const auto &watcher : m_watchers)
            result.push_back(watcher.get());
        return result;
    }

    // The user id is fixed to 1, so the result serves both as a session's own part and as the
    // expected merged summary.
    static UserIntercomSummary summary(const FlatSet<qint64> &receiveAudio,
        const FlatSet<qint64> &streamAudio, const FlatSet<qint64> &receiveCamera = {},
        const FlatSet<qint64> &streamCamera = {})
    {
        return UserIntercomSummary(1, receiveAudio, streamAudio, receiveCamera, streamCamera);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<presence_test::PresenceTestServer> m_server;
    std::vector<std::unique_ptr<presence_test::PresenceTestClient>> m_watchers;
    // QPointers, since a test may delete a session or the server may end it: they turn null then
    // instead of dangling.
    QPointer<UserSession> m_desktop;
    QPointer<UserSession> m_phone;
};

TEST_F(IntercomSummaryManagerTest, CoMembersSeeTheUnionOfTheSessions)
{
    struct Step
    {
        const char *what;
        std::function<void()> action;
        // The merged summary the co-member receives next; nothing when empty.
        std::optional<UserIntercomSummary> expected;
    };
    // The steps build on each other, so their order matters: each expected value is the union of
    // what both sessions hold by then.
    const std::vector<Step> steps = {
        {"the desktop listens to room 5", [this] { m_desktop->setUserIntercomSummary(summary({5}, {})); },
            summary({5}, {})},
        {"the phone talks to room 7", [this] { m_phone->setUserIntercomSummary(summary({}, {7})); },
            summary({5}, {7})},
        {"the phone sets the same again", [this] { m_phone->setUserIntercomSummary(summary({}, {7})); },
            std::nullopt},
        {"the desktop adds cameras",
            [this] {
                // This replaces the desktop's whole part; the 7 in the expected union still comes
                // from the phone.
                m_desktop->setUserIntercomSummary(summary({5, 6}, {}, {8}, {9}));
            },
            summary({5, 6}, {7}, {8}, {9})},
        {"the desktop clears its summary", [this] { m_desktop->setUserIntercomSummary(summary({}, {})); },
            summary({}, {7})},
        {"the desktop's session ends with an empty summary", [this] { delete m_desktop.data(); },
            std::nullopt},
        {"the phone's session ends while talking", [this] { delete m_phone.data(); }, summary({}, {})},
    };
    for (const Step &step : steps) {
        step.action();
        ASSERT_TRUE(presence_test::settle(watchers())) << step.what;
        const auto coMemberEvents
            = m_watchers[0]->takeNew({NetworkMessageType::UserIntercomSummaryChangedEvent});
        // Taken at every step, including those that expect no event, so that nothing for user 4
        // goes unnoticed.
        EXPECT_TRUE(m_watchers[1]->takeNew({NetworkMessageType::UserIntercomSummaryChangedEvent}).isEmpty())
            << step.what;
        if (!step.expected) {
            EXPECT_TRUE(coMemberEvents.isEmpty()) << step.what;
            continue;
        }
        // One change must give exactly one event, already merged, not one per session.
        ASSERT_EQ(coMemberEvents.size(), 1) << step.what;
        EXPECT_EQ(
            static_cast<const client_server_protocol::UserIntercomSummaryChangedEvent &>(*coMemberEvents[0])
                .userIntercomSummary(),
            *step.expected)
            << step.what;
        EXPECT_EQ(manager()->userIntercomSummaryByUserId(1), *step.expected) << step.what;
    }
    // User 2 was never created: asking for it gives an empty summary that carries the requested
    // id.
    EXPECT_EQ(manager()->userIntercomSummaryByUserId(2), UserIntercomSummary(2, {}, {}, {}, {}));
}

// A session whose last connection goes clears its own summary; the others hear of it.
TEST_F(IntercomSummaryManagerTest, LostConnectionClearsTheSessionsPart)
{
    presence_test::PresenceTestClient phoneClient(m_server.get());
    // The fixture leaves user 1's sessions without a client, so the phone needs one here to have a
    // connection to lose.
    phoneClient.bindTo(m_phone);
    m_phone->setUserIntercomSummary(summary({5}, {7}));
    m_desktop->setUserIntercomSummary(summary({6}, {}));
    ASSERT_TRUE(presence_test::settle(watchers()));
    // One event for each set call; taking both leaves just the disconnect's event for the check
    // below.
    ASSERT_EQ(m_watchers[0]->takeNew({NetworkMessageType::UserIntercomSummaryChangedEvent}).size(), 2);

    phoneClient.disconnectFromServer();
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&phoneClient] { return phoneClient.connection() == nullptr; }));
    ASSERT_TRUE(presence_test::settle(watchers()));

    // With the session still alive, the change below comes from the lost connection and not from
    // the session's end.
    ASSERT_FALSE(m_phone.isNull()) << "a phone with a device token keeps its session";
    const auto events = m_watchers[0]->takeNew({NetworkMessageType::UserIntercomSummaryChangedEvent});
    ASSERT_EQ(events.size(), 1);
    // The phone's 5 and 7 are gone, while the desktop's 6 stays.
    EXPECT_EQ(static_cast<const client_server_protocol::UserIntercomSummaryChangedEvent &>(*events[0])
                  .userIntercomSummary(),
        summary({6}, {}));
}

} // namespace
