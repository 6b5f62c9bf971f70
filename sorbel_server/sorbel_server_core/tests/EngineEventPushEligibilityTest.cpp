/*
 * Checks which sessions are handed to the push sender when a text message is created. The fixture
 * gives the event handler a recording sender, and the tests read the result from its list. One
 * test asks the handler directly about single sessions, with a message that is never stored. The
 * other two post through the engine and look at what the handler passed on, once with connected
 * clients and once with a session that has no connection.
 */
#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "engine_events/EngineEventHandler.h"
#include "session/UserSession.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

// Users 2, 3 and 4 share room 10; 4 muted it; 5 is in no room. Pushes go to the recording
// double.
class EngineEventPushEligibilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        for (qint64 userId = 2; userId <= 5; ++userId)
            m_bed->server()->createUser(userId);
        m_bed->server()->createRoom(10, {2, 3, 4});
        // Replaces the relation that createRoom made for user 4; users 2 and 3 keep theirs as
        // created.
        UserToRoomRelationProperties muted;
        muted.m_isNotificationsMuted = true;
        m_bed->engine()->userToRoomRelationEngine()->updateUserToRoomRelation(UserToRoomRelation(4, 10, muted));
        // The handler is given the address of a fixture member, so m_pushes has to outlive the
        // server.
        m_bed->handler()->setPushNotificationSender(&m_pushes);
    }

    // Takes the server down while m_pushes still exists.
    void TearDown() override { m_bed.reset(); }

    // Built in memory only, always in room 10. The eligibility check gets the message as an
    // argument, so none has to be stored.
    static TextMessage messageBy(qint64 userId)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return TextMessage(77, userId, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("hi"), {}, now, now);
    }

    // Stores a real message and so sets off the engine's event for it; returns the id of the new
    // message.
    qint64 postThroughEngine(qint64 userId)
    {
        return m_bed->engine()->textMessageEngine()->createTextMessage(
            userId, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello"), {});
    }

    engine_event_test::RecordingPushNotificationSender m_pushes;
    // Declared after m_pushes, so it would be destroyed first even without TearDown.
    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
};

// Each case asks about one session for a message that user 2 wrote in room 10, which makes user 2
// the author case and user 5 the outsider.
TEST_F(EngineEventPushEligibilityTest, ChecksInOrder)
{
    // The "push options off" case keeps these statuses, so the switch alone makes it differ from
    // the first case, which is eligible.
    const FlatSet<PresenceStatus> defaultStatuses = UserPushNotificationOptions().presenceStatusesWithPushEnabled();
    // An empty adjust leaves the session as created. An empty criticalText means that the check
    // must log nothing.
    struct Case
    {
        const char *name;
        qint64 userId;
        QString deviceToken;
        std::function<void(UserSession *)> adjust;
        bool eligible;
        QString criticalText;
    };
    const std::vector<Case> cases = {
        {"member with token, defaults", 3, "t3", {}, true, {}},
        {"no device token", 3, {}, {}, false, {}},
        {"the author", 2, "t2", {}, false, {}},
        {"not a member", 5, "t5", {}, false, "UserToRoomRelation not found by userId=5 and roomId=10."},
        {"muted the room", 4, "t4", {}, false, {}},
        {"push options off", 3, "t3",
            [&](UserSession *session) {
                session->setUserPushNotificationOptions(UserPushNotificationOptions(false, defaultStatuses));
            },
            false, {}},
        // A mobile session without a connection leaves its user Away.
        {"presence not listed", 3, "t3",
            [](UserSession *session) {
                // Pushes are on here, but the list holds only BusyWorking while the user is Away;
                // the next case lists Away and is eligible.
                session->setUserPushNotificationOptions(UserPushNotificationOptions(true, {PresenceStatus::BusyWorking}));
            },
            false, {}},
        {"presence listed", 3, "t3",
            [](UserSession *session) {
                session->setUserPushNotificationOptions(UserPushNotificationOptions(true, {PresenceStatus::Away}));
            },
            true, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        UserSession *session = m_bed->server()->createSession(testCase.userId, ClientType::Android, testCase.deviceToken);
        // Calling an empty std::function would throw, hence the test.
        if (testCase.adjust)
            testCase.adjust(session);
        test_support::LogCapture log;
        EXPECT_EQ(m_bed->handler()->isEligibleForTextMessagePushNotification(session, messageBy(2)), testCase.eligible);
        // The check itself logs nothing (the connections' worker threads may log meanwhile).
        if (testCase.criticalText.isEmpty())
            EXPECT_TRUE(log.linesOfThisThread().isEmpty());
        else
            EXPECT_TRUE(log.contains(QtCriticalMsg, testCase.criticalText));
        // Five of the cases use user 3. Deleting the session here means each of them starts
        // without the session of the case before.
        delete session;
    }
}

// The poster's two sessions and the muted member receive the event; only the member who did
// not mute the room is pushed to, on its mobile session.
TEST_F(EngineEventPushEligibilityTest, PosterAndMutedMemberGetTheEventButNoPush)
{
    user_session_test::SessionTestClient *posterDesktop = m_bed->connectUser(2);
    user_session_test::SessionTestClient *posterPhone = m_bed->connectUser(2, ClientType::Android, "t2");
    user_session_test::SessionTestClient *memberPhone = m_bed->connectUser(3, ClientType::Android, "t3");
    // It has a device token, so a missing token is not what spares it the push.
    user_session_test::SessionTestClient *mutedPhone = m_bed->connectUser(4, ClientType::iOS, "t4");
    m_bed->settleAndMark();

    const qint64 textMessageId = postThroughEngine(2);
    // Two sessions of the poster and one for each of the other two members make four. The total
    // could also come from one client with two events and another with none, so the loop below
    // checks each client.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return m_bed->countSinceMark(NetworkMessageType::TextMessageCreatedEvent) == 4; }));
    for (const auto *client : {posterDesktop, posterPhone, memberPhone, mutedPhone})
        EXPECT_EQ(m_bed->receivedSinceMark(client, NetworkMessageType::TextMessageCreatedEvent).size(), 1);

    // Fatal on a mismatch, because the lines below read the first entry.
    ASSERT_EQ(m_pushes.m_pushes.size(), 1);
    EXPECT_EQ(m_pushes.m_pushes.at(0).textMessageId, textMessageId);
    EXPECT_EQ(m_pushes.m_pushes.at(0).target.userId(), 3);
    EXPECT_EQ(m_pushes.m_pushes.at(0).target.clientDeviceToken(), QStringLiteral("t3"));
    EXPECT_EQ(m_pushes.m_pushes.at(0).target.clientType(), ClientType::Android);
}

// With both platforms off nobody is pushed to; one of them is enough to have the sessions
// examined. The third case turns on iOS only and still expects the push for the Android session,
// so the handler hands it over without matching the platform.
TEST_F(EngineEventPushEligibilityTest, ServerPushOptionsDecideWhetherSessionsAreExamined)
{
    // A disconnected mobile session of the member who would be pushed to.
    m_bed->server()->createSession(3, ClientType::Android, "t3");
    struct Case
    {
        bool android;
        bool ios;
        int pushes;
    };
    for (const Case &testCase : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 1}}) {
        SCOPED_TRACE(testCase.android * 2 + testCase.ios);
        m_bed->engine()->serverPropertyEngine()->setServerPushNotificationOptions(ServerPushNotificationOptions(
            testCase.android, testCase.ios, false, false, CustomPushOptionsForAndroid(), CustomPushOptionsForIOS()));
        // The sender lives through all cases, so its list is emptied to count the pushes of this
        // case alone.
        m_pushes.m_pushes.clear();
        test_support::LogCapture log;
        postThroughEngine(2);
        // No event loop is run between posting and this line: the hand-off has to be done by the
        // time createTextMessage returns.
        EXPECT_EQ(m_pushes.m_pushes.size(), testCase.pushes);
        EXPECT_FALSE(log.contains(QtCriticalMsg, QStringLiteral("not found")));
    }
}

} // namespace
