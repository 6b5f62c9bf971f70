/*
 * Drives a test server with simulated clients and checks which presence status other users are
 * told about when one user's sessions change. Most tests log in some watchers, let the traffic
 * settle and discard what the logins caused, then change sessions and compare the status events
 * that arrive with the expected ones. The fixture keeps clients and sessions under labels, so that
 * a later step can name what an earlier one created. Everything runs on one event loop: a change
 * becomes visible to a watcher after the loop has run, which is why the helpers wait before they
 * look. The later tests bring many users and check how the refresh work is divided into slices.
 */
#include "presence/PresenceStatusManager.h"

#include "PresenceTestSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "presence_status/PresenceStatusChangedEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using client_server_protocol::NetworkMessageType;

// User 1 is watched by an administrator (2), a co-member (3, room 10) and somebody who shares
// no room with user 1 (4, room 11 with user 3); each watcher has a desktop session with a
// connection.
class PresenceStatusManagerTest : public ::testing::Test
{
protected:
    // The user whose sessions the steps change, and the sole key expected in the status events
    // that run() compares.
    static constexpr qint64 Subject = 1;

    // One change and what it should cause. Steps of a scenario build on each other: sessions, idle
    // states and chosen statuses last until a later step alters them.
    struct Step
    {
        const char *what;
        // Runs once, after the events of the step before were taken, so what arrives afterwards
        // belongs to this step.
        std::function<void()> action;
        // What the administrator and the co-member see next; nothing when empty.
        std::optional<PresenceStatus> expected;
    };

    // The server is not started here, because run() needs a new one for each scenario and the
    // tests of many users fill theirs differently.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // Also cleans up when a failed ASSERT left a test early. After a complete run() it is a second
    // call, which finds empty containers and a null server and does nothing.
    void TearDown() override { stopServer(); }

    // Each server has a database of its own.
    void startServer()
    {
        // The count goes up before it is used, so the scenarios of one test get server1, server2
        // and so on, and none starts with users or chosen statuses left by another.
        m_server = std::make_unique<presence_test::PresenceTestServer>(
            m_folder.path() + QStringLiteral("/server%1").arg(++m_serverCount));
        m_server->createUser(Subject);
        m_server->createUser(2, true);
        m_server->createUser(3);
        m_server->createUser(4);
        m_server->createRoom(10, {Subject, 3});
        m_server->createRoom(11, {3, 4});
        // The order matters: run() takes the first two watchers, users 2 and 3, as those who must
        // be told, and the third, user 4, as the one who must not.
        for (const qint64 watcher : {2, 3, 4})
            m_watchers.push_back(
                login(QStringLiteral("watcher%1").arg(watcher), watcher, ClientType::Windows));
        // The watchers' own logins change statuses too. Those events have to arrive and be taken
        // here, or the first step would count them as its own.
        ASSERT_TRUE(presence_test::settle(watchers()));
        for (presence_test::PresenceTestClient *watcher : watchers())
            watcher->takeNew({NetworkMessageType::PresenceStatusChangedEvent});
    }

    // Clients were built with a pointer to the server, so they go before it. The session map holds
    // guarded pointers and owns nothing.
    void stopServer()
    {
        m_watchers.clear();
        m_sessions.clear();
        m_clients.clear();
        m_server.reset();
    }

    // Asked for anew on each use, since a scenario replaces the server and a stored pointer would
    // outlive it.
    PresenceStatusManager *manager() const { return m_server->server()->presenceStatusManager(); }
    // The clients in the order of m_watchers, so an index means the same watcher in both lists.
    std::vector<presence_test::PresenceTestClient *> watchers() const
    {
        std::vector<presence_test::PresenceTestClient *> result;
        for (const QString &label : m_watchers)
            result.push_back(m_clients.at(label).get());
        return result;
    }

    // A session of the client type; all but Web sessions get a connection, bound in the same
    // turn as a login binds it. Returns the label.
    QString login(
        const QString &label, qint64 userId, const ClientType &clientType, const QString &token = {})
    {
        // Stays null for a Web session, which is then left without a connection.
        presence_test::PresenceTestClient *client = nullptr;
        if (!(clientType == ClientType::Web)) {
            // The client is made before the session so that binding can follow session creation
            // directly. If the event loop ran in between, a refresh could find a session without a
            // connection and report Away before Available.
            m_clients[label] = std::make_unique<presence_test::PresenceTestClient>(m_server.get());
            client = m_clients[label].get();
        }
        UserSession *session = m_server->createSession(userId, clientType, token);
        if (client != nullptr)
            client->bindTo(session);
        // The entry stays after the session is destroyed, but its guarded pointer turns null.
        m_sessions[label] = session;
        return label;
    }

    // Null once the session is gone; a label that was never logged in throws from at().
    UserSession *session(const QString &label) const { return m_sessions.at(label); }

    void waitSessionGone(const QString &label)
    {
        // A copy of the guarded pointer is watched, so the wait ends when the session object is
        // really destroyed, not when its end is merely requested.
        const QPointer<UserSession> pointer = m_sessions.at(label);
        EXPECT_TRUE(test_support::runEventLoopUntil([pointer] { return pointer.isNull(); }))
            << label.toStdString();
    }

    // Waits until the client has no connection and says nothing about the session: in the
    // scenarios a desktop's session follows its connection, while the phone's stays.
    void disconnect(const QString &label)
    {
        presence_test::PresenceTestClient *client = m_clients.at(label).get();
        client->disconnectFromServer();
        EXPECT_TRUE(test_support::runEventLoopUntil([client] { return client->connection() == nullptr; }))
            << label.toStdString();
    }

    void logout(const QString &label)
    {
        // The deletion happens when control returns to the event loop, so the wait that follows is
        // what carries it out.
        session(label)->deleteLater();
        waitSessionGone(label);
    }

    // The time-out as if the last request was long ago.
    void expire(const QString &label)
    {
        session(label)->userSessionExpirer()->startFrom(0);
        waitSessionGone(label);
    }

    // Meant for sessions of Subject, whose id is put into the summary. A call passes a whole
    // summary: giving a camera room with an empty audio set also ends the audio, which is how a
    // step gets from BusyMeeting back to Available.
    void setIntercom(
        const QString &label, const FlatSet<qint64> &receiveAudio, const FlatSet<qint64> &streamCamera)
    {
        session(label)->setUserIntercomSummary(
            UserIntercomSummary(Subject, receiveAudio, {}, {}, streamCamera));
    }

    // Plays one scenario on a server of its own. After each step the events of the three watchers
    // are taken and compared, so a missing, surplus or wrongly addressed event fails at the step
    // that caused it.
    void run(const char *scenario, const std::vector<Step> &steps)
    {
        startServer();
        for (const Step &step : steps) {
            const std::string what = std::string(scenario) + ": " + step.what;
            step.action();
            // Without settling first, finding no event would prove nothing, as one might still be
            // on its way.
            ASSERT_TRUE(presence_test::settle(watchers())) << what;
            // The administrator and the co-member, then the other user.
            for (size_t i = 0; i < m_watchers.size(); ++i) {
                // Taking the events also empties the list for the next step, for the watcher who
                // should get none as well.
                const auto events = watchers()[i]->takeNew({NetworkMessageType::PresenceStatusChangedEvent});
                // Indexes 0 and 1 are users 2 and 3; index 2 is user 4, for whom an event is an
                // error in any step.
                const bool concerned = i < 2;
                if (!concerned || !step.expected) {
                    EXPECT_TRUE(events.isEmpty()) << what << " at " << m_watchers[i].toStdString();
                    continue;
                }
                // Ends the scenario on a wrong count, because the first event is read next. Two
                // events would mean that an intermediate status was sent.
                ASSERT_EQ(events.size(), 1) << what << " at " << m_watchers[i].toStdString();
                const auto &event
                    = static_cast<const client_server_protocol::PresenceStatusChangedEvent &>(*events[0]);
                // Compares the whole map, so an event that carried further users beside Subject
                // would fail too.
                EXPECT_EQ(
                    event.presenceStatuses(), (QMap<qint64, PresenceStatus> {{Subject, *step.expected}}))
                    << what << " at " << m_watchers[i].toStdString();
            }
        }
        stopServer();
    }

    test_support::TemporaryFolder m_folder;
    int m_serverCount = 0;
    std::unique_ptr<presence_test::PresenceTestServer> m_server;
    // Labels in login order; the position decides what a watcher is expected to see.
    std::vector<QString> m_watchers;
    std::map<QString, QPointer<UserSession>> m_sessions;
    // Declared after m_server and therefore destroyed before it, the same order that stopServer()
    // keeps.
    std::map<QString, std::unique_ptr<presence_test::PresenceTestClient>> m_clients;
};

TEST_F(PresenceStatusManagerTest, FinalStatusFollowsTheSessions)
{
    // Idle outranks intercom audio: audio that starts while the desktop is idle changes nothing,
    // and shows as BusyMeeting once the idle state ends. A camera stream alone does not make the
    // user busy. A browser session lifts the user to Available although the desktop remains idle.
    run("desktop and browser",
        {
            {"a desktop session alone", [this] { login("desktop", Subject, ClientType::Windows); },
                PresenceStatus::Available},
            {"idle", [this] { session("desktop")->setIdleState(true); }, PresenceStatus::Away},
            {"idle with intercom audio", [this] { setIntercom("desktop", {10}, {}); }, std::nullopt},
            {"no longer idle, intercom audio", [this] { session("desktop")->setIdleState(false); },
                PresenceStatus::BusyMeeting},
            {"streaming the camera only", [this] { setIntercom("desktop", {}, {10}); },
                PresenceStatus::Available},
            {"idle again", [this] { session("desktop")->setIdleState(true); }, PresenceStatus::Away},
            {"a browser session beside the idle desktop", [this] { login("web", Subject, ClientType::Web); },
                PresenceStatus::Available},
            {"the browser session ends", [this] { logout("web"); }, PresenceStatus::Away},
            {"the desktop's connection goes, and its session with it",
                [this] {
                    // The session is not logged out here. Waiting for it shows that losing the
                    // connection is enough to end it, and makes sure that Offline is looked for
                    // after that.
                    disconnect("desktop");
                    waitSessionGone("desktop");
                },
                PresenceStatus::Offline},
        });

    // Unlike the desktop above, the phone's session outlives its connection. The user therefore
    // goes Away first, and Offline follows when the session itself expires.
    run("kept mobile session",
        {
            {"a phone logs in", [this] { login("phone", Subject, ClientType::Android, "T"); },
                PresenceStatus::Available},
            {"the phone's connection goes, its session stays", [this] { disconnect("phone"); },
                PresenceStatus::Away},
            {"the phone's session expires", [this] { expire("phone"); }, PresenceStatus::Offline},
        });

    // A chosen status is kept without a session but not shown: the user is still Offline, so no
    // event is due. With a session it hides what the sessions would give, so a second login or an
    // idle desktop sends nothing. It also survives Offline, and the next login brings Sleeping
    // back.
    run("chosen status",
        {
            {"Sleeping chosen without a session",
                [this] { manager()->setPresenceStatus(Subject, PresenceStatus::Sleeping); }, std::nullopt},
            {"a desktop logs in", [this] { login("desktop", Subject, ClientType::Windows); },
                PresenceStatus::Sleeping},
            {"a phone logs in", [this] { login("phone", Subject, ClientType::iOS, "T"); }, std::nullopt},
            {"the desktop goes idle", [this] { session("desktop")->setIdleState(true); }, std::nullopt},
            {"the desktop's session ends", [this] { logout("desktop"); }, std::nullopt},
            {"the phone's session ends", [this] { logout("phone"); }, PresenceStatus::Offline},
            {"a desktop logs in again", [this] { login("desktop2", Subject, ClientType::Windows); },
                PresenceStatus::Sleeping},
            {"Available chosen", [this] { manager()->setPresenceStatus(Subject, PresenceStatus::Available); },
                PresenceStatus::Available},
        });

    // Events are due when the final status differs from the one known before, not whenever it is
    // worked out again.
    run("refreshes and queries",
        {
            {"a first query derives and sends nothing",
                [this] {
                    // The query comes straight after the login, before the loop has run the
                    // login's refresh, so the status has to be derived on the spot.
                    login("desktop", Subject, ClientType::LinuxDesktop);
                    // The login's own refresh comes later and finds the status the query cached.
                    EXPECT_EQ(manager()->finalPresenceStatus(Subject), PresenceStatus::Available);
                },
                std::nullopt},
            {"two refreshes without a change",
                [this] {
                    // The desktop is still connected and not idle, so the status stays Available
                    // however often it is refreshed.
                    manager()->scheduleRefreshByUserId(Subject);
                    manager()->scheduleRefreshByUserId(Subject);
                },
                std::nullopt},
            {"a change after refreshes", [this] { session("desktop")->setIdleState(true); },
                PresenceStatus::Away},
            {"a query of a user never seen",
                [this] { EXPECT_EQ(manager()->finalPresenceStatus(99), PresenceStatus::Offline); },
                std::nullopt},
        });
}

// A browser session counts as present whatever the others do; without sessions nothing is
// present and an empty list is a caller's fault.
TEST_F(PresenceStatusManagerTest, WhoCountsAsPresent)
{
    startServer();
    login("idle", Subject, ClientType::MacOS);
    session("idle")->setIdleState(true);
    // Created past login(), which would have given a Windows session a connection.
    UserSession *unbound = m_server->createSession(Subject, ClientType::Windows);
    login("connected", Subject, ClientType::Windows);
    login("web", Subject, ClientType::Web);

    // A list of sessions and whether all of them fail to count as present.
    struct Case
    {
        const char *what;
        QList<UserSession *> sessions;
        bool expected;
    };
    // True needs every session in the list to be idle or without a connection, and none to be a
    // browser session. The fourth case turns false through its last entry alone, and the sixth
    // shows that idle sessions before a browser session do not settle the answer.
    const Case cases[] = {
        {"an idle session with a connection", {session("idle")}, true},
        {"a session without a connection", {unbound}, true},
        {"idle and unconnected", {session("idle"), unbound}, true},
        {"one with a connection", {session("idle"), unbound, session("connected")}, false},
        {"a browser session", {session("web")}, false},
        {"a browser session after idle ones", {session("idle"), session("web")}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(manager()->isEveryNonWebUserSessionIsIdleOrNoConnections(c.sessions), c.expected) << c.what;

    // Starts after the cases above, so the critical message has to come from the call with the
    // empty list.
    test_support::LogCapture log;
    EXPECT_FALSE(manager()->isEveryNonWebUserSessionIsIdleOrNoConnections({}));
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Must never enter here"));
}

// A connection bound to an id that no session has is logged by the id's hash; the id itself is
// a secret and stays out of the log.
TEST_F(PresenceStatusManagerTest, UnknownSessionOfABoundConnectionIsLoggedByHash)
{
    startServer();
    test_support::LogCapture log;
    presence_test::PresenceTestClient client(m_server.get());
    // A newly made id that is given to no session, so a lookup by it must fail.
    const QByteArray userSessionId = UserSession::newUserSessionId();
    client.connection()->setUserSessionId(userSessionId);

    // The log line has to carry the hash in hexadecimal. It is expected as soon as the id is set,
    // since the loop is not run in between.
    const QString hash = QString::fromLatin1(UserSession::hashOfUserSessionId(userSessionId).toHex());
    ASSERT_TRUE(log.contains(QtCriticalMsg, "UserSession not found by userSessionId " + hash));
    EXPECT_FALSE(log.contains(QString::fromLatin1(userSessionId.toHex())));
    // A connection without a session behind it must not change anybody's status.
    ASSERT_TRUE(presence_test::settle(watchers()));
    for (presence_test::PresenceTestClient *watcher : watchers())
        EXPECT_TRUE(watcher->takeNew({NetworkMessageType::PresenceStatusChangedEvent}).isEmpty());
}

// A room of everyone whose members all come back at once (as a restore brings them): each one
// goes Away, refreshed a slice per turn, and reaches the administrator and the connected
// co-member once each, never the connected user outside the room.
TEST_F(PresenceStatusManagerTest, ARoomOfEveryoneIsRefreshedInSlices)
{
    // Members are users 1 to 2000; the outsider is 2001 and the administrator 2002, so neither
    // falls into the range of members checked below.
    constexpr qint64 MemberCount = 2000;
    constexpr qint64 Outsider = MemberCount + 1;
    constexpr qint64 Admin = MemberCount + 2;
    m_server = std::make_unique<presence_test::PresenceTestServer>(m_folder.path() + QStringLiteral("/big"));
    QList<qint64> memberIds;
    for (qint64 userId = 1; userId <= MemberCount; ++userId) {
        m_server->createUser(userId);
        memberIds.append(userId);
    }
    m_server->createUser(Outsider);
    m_server->createUser(Admin, true);
    m_server->createRoom(10, memberIds);
    m_server->createRoom(11, {Outsider});
    // Gives index 0 to member 1, 1 to the administrator and 2 to the outsider; the checks below
    // rely on these positions.
    for (const qint64 watcher : {qint64(1), Admin, Outsider})
        m_watchers.push_back(login(QStringLiteral("watcher%1").arg(watcher), watcher, ClientType::Windows));
    ASSERT_TRUE(presence_test::settle(watchers()));
    for (presence_test::PresenceTestClient *watcher : watchers())
        watcher->takeNew({NetworkMessageType::PresenceStatusChangedEvent});
    // The watchers' logins have already caused refreshes, so the slices are counted from here.
    const qint64 slicesBefore = manager()->refreshSliceCount();
    constexpr auto Changed = NetworkMessageType::PresenceStatusChangedEvent;
    const int countsBefore[] = {watchers()[0]->countOf(Changed), watchers()[1]->countOf(Changed)};

    // Starts at 2 because member 1 is already logged in as a watcher. These sessions get no
    // connection, which takes their users from Offline to Away.
    for (qint64 userId = 2; userId <= MemberCount; ++userId)
        m_server->createSession(userId, ClientType::Android);
    for (size_t watcher : {0, 1}) {
        presence_test::PresenceTestClient *client = watchers()[watcher];
        // One event for each of the 1999 other members on top of what the watcher had already
        // received.
        const int expected = countsBefore[watcher] + int(MemberCount) - 1;
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return client->countOf(Changed) >= expected; }))
            << m_watchers[watcher].toStdString() << " has " << client->countOf(Changed);
    }
    // The wait above ends as soon as enough events are there. Settling lets surplus ones arrive as
    // well, so that the exact count below can catch them.
    ASSERT_TRUE(presence_test::settle(watchers()));
    for (size_t watcher : {0, 1}) {
        const auto events = watchers()[watcher]->takeNew({Changed});
        EXPECT_EQ(events.size(), MemberCount - 1) << m_watchers[watcher].toStdString();
        // Merged by user id, so a repeated user would not add a key. With 1999 keys, the lowest 2
        // and the highest 2000, no member in that range is missing.
        QMap<qint64, PresenceStatus> statuses;
        for (const auto &event : events)
            statuses.insert(static_cast<const client_server_protocol::PresenceStatusChangedEvent &>(*event)
                                .presenceStatuses());
        EXPECT_EQ(statuses.size(), MemberCount - 1);
        EXPECT_EQ(statuses.firstKey(), 2);
        EXPECT_EQ(statuses.lastKey(), MemberCount);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), PresenceStatus::Away), MemberCount - 1);
    }
    EXPECT_EQ(watchers()[2]->takeNew({Changed}).size(), 0) << "the user outside the room was told";
    EXPECT_LE(manager()->largestRefreshSlice(), PresenceStatusManager::RefreshSliceSize);
    // The number of slices is rounded up: were the slice size 100, 1999 users would need (1999 +
    // 99) / 100 = 20 slices. More are allowed, fewer would mean that a slice was too large.
    EXPECT_GE(manager()->refreshSliceCount() - slicesBefore,
        (MemberCount - 1 + PresenceStatusManager::RefreshSliceSize - 1)
            / PresenceStatusManager::RefreshSliceSize);
}

// When the sessions of a room of everyone end together and each change is sent to every member
// (as where more users are connected than the room holds), a turn refreshes only as many users as
// the members they reach allow, not a slice of users times every member; every member still
// learns of every change, and the statuses end as before.
TEST_F(PresenceStatusManagerTest, TheEndOfManySessionsInARoomOfEveryoneReachesASliceOfMembersPerTurn)
{
    constexpr qint64 MemberCount = 1000;
    constexpr qint64 Admin = MemberCount + 1;
    // The setting is static and so shared with other tests in the process. The guard puts it back
    // even if an ASSERT leaves this test early.
    TcpConnectionFinder::setMemberLookup(TcpConnectionFinder::MemberLookup::Members);
    const auto restoreLookup = qScopeGuard(
        [] { TcpConnectionFinder::setMemberLookup(TcpConnectionFinder::MemberLookup::Cheaper); });
    m_server = std::make_unique<presence_test::PresenceTestServer>(m_folder.path() + QStringLiteral("/ends"));
    QList<qint64> memberIds;
    for (qint64 userId = 1; userId <= MemberCount; ++userId) {
        m_server->createUser(userId);
        memberIds.append(userId);
    }
    m_server->createUser(Admin, true);
    m_server->createRoom(10, memberIds);
    for (const qint64 watcher : {qint64(1), Admin})
        m_watchers.push_back(login(QStringLiteral("watcher%1").arg(watcher), watcher, ClientType::Windows));
    QList<QPointer<UserSession>> sessions;
    // Without connections these users become Away first. Those 999 changes are awaited and taken
    // below, so that only the Offline events remain to be counted.
    for (qint64 userId = 2; userId <= MemberCount; ++userId)
        sessions.append(m_server->createSession(userId, ClientType::Android));
    constexpr auto Changed = NetworkMessageType::PresenceStatusChangedEvent;
    for (presence_test::PresenceTestClient *watcher : watchers()) {
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return watcher->countOf(Changed) >= int(MemberCount) - 1; }));
    }
    ASSERT_TRUE(presence_test::settle(watchers()));
    for (presence_test::PresenceTestClient *watcher : watchers())
        watcher->takeNew({Changed});

    const qint64 slicesBefore = manager()->refreshSliceCount();
    const int countsBefore[] = {watchers()[0]->countOf(Changed), watchers()[1]->countOf(Changed)};
    // The loop asks for the end of 999 sessions before this test waits on the event loop again, so
    // their refreshes pile up and have to be divided over turns.
    for (const QPointer<UserSession> &session : sessions)
        m_server->pool()->endUserSession(session);
    for (size_t watcher : {0, 1}) {
        presence_test::PresenceTestClient *client = watchers()[watcher];
        const int expected = countsBefore[watcher] + int(MemberCount) - 1;
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return client->countOf(Changed) >= expected; }))
            << m_watchers[watcher].toStdString() << " has " << client->countOf(Changed);
    }
    ASSERT_TRUE(presence_test::settle(watchers()));
    for (size_t watcher : {0, 1}) {
        // For a user reported twice the later status wins, but the event count below would then
        // exceed 999.
        QMap<qint64, PresenceStatus> statuses;
        const auto events = watchers()[watcher]->takeNew({Changed});
        EXPECT_EQ(events.size(), MemberCount - 1) << m_watchers[watcher].toStdString();
        for (const auto &event : events)
            statuses.insert(static_cast<const client_server_protocol::PresenceStatusChangedEvent &>(*event)
                                .presenceStatuses());
        EXPECT_EQ(statuses.size(), MemberCount - 1);
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), PresenceStatus::Offline), MemberCount - 1);
    }
    // Each change reaches the room and the administrator: a turn stops at the first that takes it
    // past the bound.
    EXPECT_LE(manager()->mostMembersReachedInASlice(), PresenceStatusManager::RefreshMembersPerSlice + Admin)
        << "members reached in one turn";
    // 999 changes times 1000 members make 999000 deliveries. Divided by the most that one turn may
    // reach, they give the least number of turns: were the bound 1000, that would be 999000 / 2001
    // = 499, rounded down.
    EXPECT_GE(manager()->refreshSliceCount() - slicesBefore,
        (MemberCount - 1) * MemberCount / (PresenceStatusManager::RefreshMembersPerSlice + Admin));
}

} // namespace
