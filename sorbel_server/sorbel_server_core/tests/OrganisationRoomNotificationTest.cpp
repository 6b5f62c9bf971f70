#include "Engine.h"
#include "EngineEventTestSupport.h"
#include "RoomEngine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TimeRange.h"
#include "UserEngine.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationEngine.h"
#include "engine_events/DataSyncRequiredEventSender.h"
#include "engine_events/EngineEventHandler.h"
#include "engine_events/UsersIntercomPermissionsChangeWatcher.h"
#include "session/PendingUserSessionRestorer.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

using client_server_protocol::NetworkMessageType;

constexpr qint64 RoomId = 10;
constexpr qint64 FirstMember = 2;
constexpr qint64 LastMember = 2001;
// Users with a device each who are in no room.
constexpr qint64 FirstOutsider = 3001;
constexpr qint64 LastOutsider = 3100;

// A room of two thousand members, none of whom is connected unless a test connects him.
class OrganisationRoomNotificationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bed = std::make_unique<engine_event_test::EventTestBed>();
        QList<qint64> members;
        for (qint64 userId = FirstMember; userId <= LastMember; ++userId) {
            m_bed->server()->createUser(userId);
            members.append(userId);
        }
        for (qint64 userId = FirstOutsider; userId <= LastOutsider; ++userId)
            m_bed->server()->createUser(userId);
        m_bed->server()->createRoom(RoomId, members);
    }

    void TearDown() override { m_bed.reset(); }

    UserSessionPool *pool() const { return m_bed->server()->pool(); }
    DataSyncRequiredEventSender *dataSync() const { return m_bed->handler()->dataSyncRequiredEventSender(); }

    // The server restores its stored sessions once it has been built, in a later turn: a
    // restorer set before that would be replaced, and a hand-off meanwhile would wait for it.
    bool waitForTheServersRestore() const
    {
        const auto *preserver = m_bed->server()->server()->findChild<UserSessionPreserver *>();
        return preserver != nullptr
            && test_support::runEventLoopUntil([&] { return preserver->isRestoreFinished(); });
    }

    std::unique_ptr<engine_event_test::EventTestBed> m_bed;
};

// Who gets a push, as (user, device token), in the order of the hand-off.
using PushList = QList<std::pair<qint64, QString>>;

PushList pushListOf(const engine_event_test::RecordingPushNotificationSender &sender)
{
    PushList result;
    for (const engine_event_test::RecordingPushNotificationSender::Push &push : sender.m_pushes)
        result.append({push.target.userId(), push.target.clientDeviceToken()});
    return result;
}

// A message in a room larger than a slice is handed to the push sender a slice of users per
// turn, and the sessions handed over are those that listing every member's sessions finds
// eligible, in the same order: members muted or without a token or with options that leave
// their status out are skipped, outsiders are not examined (nothing is logged about them).
TEST_F(OrganisationRoomNotificationTest, APushHandOffInSlicesReachesWhatTheWholeListingReaches)
{
    UserToRoomRelationProperties muted;
    muted.m_isNotificationsMuted = true;
    for (qint64 userId = FirstMember; userId <= LastMember; ++userId) {
        if (userId % 13 == 0)
            m_bed->engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
                UserToRoomRelation(userId, RoomId, muted));
        if (userId % 7 != 0)
            m_bed->server()->createSession(userId, ClientType::Android, QStringLiteral("a%1").arg(userId));
        if (userId % 5 == 0)
            m_bed->server()->createSession(userId, ClientType::Windows);
        if (userId % 9 == 0) {
            UserSession *phone
                = m_bed->server()->createSession(userId, ClientType::iOS, QStringLiteral("i%1").arg(userId));
            phone->setUserPushNotificationOptions(
                UserPushNotificationOptions(true, {PresenceStatus::BusyWorking}));
        }
    }
    for (qint64 userId = FirstOutsider; userId <= LastOutsider; ++userId)
        m_bed->server()->createSession(userId, ClientType::Android, QStringLiteral("o%1").arg(userId));
    m_bed->settle(100);

    // What handing over from every member's sessions at once gives.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const TextMessage probe(1, FirstMember, RoomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("probe"), {}, now, now);
    PushList expected;
    for (UserSession *session : pool()->userSessionsByRoomIds({RoomId})) {
        if (m_bed->handler()->isEligibleForTextMessagePushNotification(session, probe))
            expected.append({session->userId(), session->clientDeviceToken()});
    }
    ASSERT_GT(expected.size(), 1000);

    engine_event_test::RecordingPushNotificationSender pushes;
    m_bed->handler()->setPushNotificationSender(&pushes);
    constexpr int SliceUsers = 100;
    m_bed->handler()->setPushHandOffSliceUsers(SliceUsers);
    // Sessions still to be restored would be waited for.
    ASSERT_TRUE(waitForTheServersRestore()) << "the server's own restore did not end";
    test_support::LogCapture log;
    m_bed->engine()->textMessageEngine()->createTextMessage(FirstMember, RoomId, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("hi"), {});
    // The turn of the message looks at one slice of users: one push at most per user of it.
    EXPECT_GT(pushes.m_pushes.size(), 0);
    EXPECT_LE(pushes.m_pushes.size(), SliceUsers) << "the turn of the message handed over more than a slice";

    // The rest, a slice per pass of the event loop: a timer of no delay sees each pass.
    qsizetype largestPass = 0;
    int passesWithPushes = 1;
    qsizetype seen = pushes.m_pushes.size();
    QTimer pass;
    QObject::connect(&pass, &QTimer::timeout, [&] {
        if (pushes.m_pushes.size() != seen) {
            largestPass = std::max(largestPass, pushes.m_pushes.size() - seen);
            seen = pushes.m_pushes.size();
            ++passesWithPushes;
        }
    });
    pass.start(0);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pushes.m_pushes.size() >= expected.size(); }))
        << pushes.m_pushes.size() << " of " << expected.size() << " pushes were handed over";
    pass.stop();
    EXPECT_LE(largestPass, SliceUsers) << "a pass of the event loop handed over more than a slice";
    EXPECT_GE(passesWithPushes, expected.size() / SliceUsers);
    test_support::runEventLoopFor(50);
    EXPECT_EQ(pushListOf(pushes), expected);
    EXPECT_FALSE(log.contains(QtCriticalMsg, QStringLiteral("not found")));
}

// Stands for a restore that has not ended: it brings nothing back.
class UnfinishedRestore : public PendingUserSessionRestorer
{
public:
    void restorePendingUserSessionsOfUser(qint64) override { }
    void restorePendingUserSessionById(const QByteArray &) override { }
    void restorePendingUserSessionByIdHash(const QByteArray &) override { }
    bool prepareLookupByIdHash(std::function<void()>) override { return true; }
    void restoreAllPendingUserSessions() override { }
};

// While stored sessions are still being restored, a hand-off in slices waits for the restore's
// end without looking again meanwhile, and goes on in the turn after it: the members whose
// sessions come back late are not passed over, and hand-offs started meanwhile go on in the
// order of their messages. A restore that hands over to another does not end the wait.
TEST_F(OrganisationRoomNotificationTest, APushHandOffInSlicesWaitsForTheRestoresEnd)
{
    for (qint64 userId = FirstMember; userId <= LastMember; userId += 50)
        m_bed->server()->createSession(userId, ClientType::Android, QStringLiteral("a%1").arg(userId));
    ASSERT_TRUE(waitForTheServersRestore()) << "the server's own restore did not end";
    engine_event_test::RecordingPushNotificationSender pushes;
    m_bed->handler()->setPushNotificationSender(&pushes);
    constexpr int SliceUsers = 10;
    m_bed->handler()->setPushHandOffSliceUsers(SliceUsers);
    UnfinishedRestore restore;
    UnfinishedRestore nextRestore;
    pool()->setPendingUserSessionRestorer(&restore);
    QList<qint64> messageIds;
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("second")}) {
        messageIds.append(m_bed->engine()->textMessageEngine()->createTextMessage(
            FirstMember, RoomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, {}));
    }
    const auto runTurns = [](int turns) {
        for (int turn = 0; turn < turns; ++turn)
            QCoreApplication::processEvents();
    };
    runTurns(100);
    pool()->setPendingUserSessionRestorer(&nextRestore);
    runTurns(100);
    EXPECT_TRUE(pushes.m_pushes.isEmpty()) << "handed over before the restore's end";
    // A session that the restore brings back meanwhile.
    m_bed->server()->createSession(LastMember, ClientType::Android, QStringLiteral("late"));
    pool()->setPendingUserSessionRestorer(nullptr);

    // Each member with a device from the second, and the late one: none of them is the author.
    QStringList expectedTokens;
    for (qint64 userId = FirstMember + 50; userId <= LastMember; userId += 50)
        expectedTokens.append(QStringLiteral("a%1").arg(userId));
    expectedTokens.append(QStringLiteral("late"));
    const auto tokensOf = [&](qint64 messageId) {
        QStringList tokens;
        for (const engine_event_test::RecordingPushNotificationSender::Push &push : pushes.m_pushes) {
            if (push.textMessageId == messageId)
                tokens.append(push.target.clientDeviceToken());
        }
        return tokens;
    };

    // The turn after the end hands over the first slice of each message, the first message's
    // first; a walk that looked again on a timer would let many turns pass first.
    QCoreApplication::processEvents();
    ASSERT_FALSE(pushes.m_pushes.isEmpty()) << "nothing was handed over in the turn after the restore's end";
    EXPECT_EQ(pushes.m_pushes.constFirst().textMessageId, messageIds.constFirst());
    for (const qint64 messageId : messageIds)
        EXPECT_GE(tokensOf(messageId).size(), SliceUsers - 1) << "message " << messageId;
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return pushes.m_pushes.size() >= 2 * expectedTokens.size();
    })) << pushes.m_pushes.size()
        << " of " << 2 * expectedTokens.size() << " pushes were handed over";
    for (const qint64 messageId : messageIds)
        EXPECT_EQ(tokensOf(messageId), expectedTokens) << "message " << messageId;
}

// In a room no larger than a slice, everything is handed over in the turn of the message.
TEST_F(OrganisationRoomNotificationTest, ASmallRoomIsHandedOverInTheTurnOfTheMessage)
{
    m_bed->server()->createRoom(11, {FirstMember, FirstMember + 1, FirstMember + 2});
    for (qint64 userId = FirstMember; userId <= FirstMember + 2; ++userId)
        m_bed->server()->createSession(userId, ClientType::Android, QStringLiteral("a%1").arg(userId));
    engine_event_test::RecordingPushNotificationSender pushes;
    m_bed->handler()->setPushNotificationSender(&pushes);
    m_bed->engine()->textMessageEngine()->createTextMessage(
        FirstMember, 11, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hi"), {});
    EXPECT_EQ(pushListOf(pushes), (PushList {{FirstMember + 1, "a3"}, {FirstMember + 2, "a4"}}));
}

// The users a push can reach are kept as their sessions and tokens come and go.
TEST_F(OrganisationRoomNotificationTest, TheUsersWithADeviceTokenFollowTheirSessions)
{
    const int before = int(pool()->userWithClientDeviceTokenCount());
    UserSession *phone = m_bed->server()->createSession(40, ClientType::Android, QStringLiteral("t"));
    UserSession *secondPhone = m_bed->server()->createSession(40, ClientType::iOS, QStringLiteral("u"));
    m_bed->server()->createSession(30, ClientType::Windows);
    UserSession *laterPhone = m_bed->server()->createSession(20, ClientType::Windows);
    EXPECT_EQ(pool()->userIdsWithClientDeviceTokenAfter(0, 10), (QList<qint64> {40}));
    laterPhone->setClientDeviceToken(QStringLiteral("v"));
    EXPECT_EQ(pool()->userIdsWithClientDeviceTokenAfter(0, 10), (QList<qint64> {20, 40}));
    EXPECT_EQ(pool()->userIdsWithClientDeviceTokenAfter(20, 10), (QList<qint64> {40}));
    EXPECT_EQ(pool()->userIdsWithClientDeviceTokenAfter(0, 1), (QList<qint64> {20}));
    laterPhone->setClientDeviceToken(QString());
    delete phone;
    EXPECT_EQ(pool()->userIdsWithClientDeviceTokenAfter(0, 10), (QList<qint64> {40}));
    // An ending session is still listed, and still counts, until it is gone.
    pool()->endUserSession(secondPhone);
    EXPECT_EQ(pool()->userIdsWithClientDeviceTokenAfter(0, 10), (QList<qint64> {40}));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return pool()->userWithClientDeviceTokenCount() == before; }));
    EXPECT_TRUE(pool()->userIdsWithClientDeviceTokenAfter(0, 10).isEmpty());
}

// The sessions that can receive what is streamed to rooms are those with an intercom summary
// among every member's sessions, in the same order, found from the few users who have one (or
// from the members of a room smaller than they are) without a lookup per member.
TEST_F(OrganisationRoomNotificationTest, SessionsWithIntercomOfARoomAreFoundWithoutWalkingItsMembers)
{
    m_bed->server()->createRoom(11, {FirstMember + 1, FirstMember + 2, FirstOutsider});
    const auto withIntercom = [&](qint64 userId, const FlatSet<qint64> &watched) {
        UserSession *session = m_bed->server()->createSession(userId, ClientType::Windows);
        session->setUserIntercomSummary(UserIntercomSummary(userId, {}, {}, watched, {}));
        return session;
    };
    withIntercom(FirstMember + 2, {RoomId, 11});
    withIntercom(FirstMember + 2, {11});
    withIntercom(40, {RoomId});
    withIntercom(FirstOutsider, {11});
    withIntercom(FirstOutsider + 1, {RoomId});
    UserSession *stopped = withIntercom(50, {RoomId});
    stopped->setUserIntercomSummary(UserIntercomSummary(50, {}, {}, {}, {}));
    for (qint64 userId = FirstMember; userId <= LastMember; userId += 3)
        m_bed->server()->createSession(userId, ClientType::Android, QStringLiteral("a%1").arg(userId));

    for (const QList<qint64> &roomIds : {QList<qint64> {RoomId}, QList<qint64> {11},
             QList<qint64> {11, RoomId}, QList<qint64> {RoomId, 11}}) {
        SCOPED_TRACE(::testing::PrintToString(roomIds));
        QList<UserSession *> expected = pool()->userSessionsByRoomIds(roomIds);
        expected.removeIf([](const UserSession *session) {
            const UserIntercomSummary &summary = session->userIntercomSummary();
            return summary.roomIdsToReceiveCameraFrom().isEmpty()
                && summary.roomIdsToStreamCameraTo().isEmpty()
                && summary.roomIdsToReceiveAudioFrom().isEmpty()
                && summary.roomIdsToStreamAudioTo().isEmpty();
        });
        const qint64 visitsBefore = pool()->sessionVisits();
        EXPECT_EQ(pool()->userSessionsWithIntercomByRoomIds(roomIds), expected);
        EXPECT_LT(pool()->sessionVisits() - visitsBefore, 50) << "the room's members were walked";
    }
}

// A deletion that names every member of the room (a membership ended, a history cleared, a
// user deleted, the room deleted) makes only the connected ones pending, and the event reaches
// the same connections as when every named user is made pending.
TEST_F(
    OrganisationRoomNotificationTest, ADeletionNamingTheWholeRoomSyncsTheSameConnectionsFromTheConnectedUsers)
{
    m_bed->server()->createUser(1, true);
    m_bed->connectUser(FirstMember);
    m_bed->connectUser(FirstMember + 1);
    m_bed->connectUser(FirstOutsider);
    m_bed->settleAndMark();
    using Lookup = TcpConnectionFinder::MemberLookup;
    struct Change
    {
        const char *name;
        // Made once for each way of finding whom to sync: round 0 and 1.
        std::function<void(int round)> make;
        bool isRepeatable;
    };
    Engine *engine = m_bed->engine();
    const Change changes[] = {
        {"membership ended",
            [&](int round) {
                engine->userToRoomRelationEngine()->deleteUserToRoomRelationByUserIdAndRoomId(
                    5 + round, RoomId);
            },
            true},
        {"history cleared",
            [&](int) {
                engine->textMessageEngine()->createTextMessage(FirstMember, RoomId, 0,
                    TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("to clear"), {});
                engine->roomEngine()->clearChatHistory(
                    RoomId, TimeRange(0, QDateTime::currentMSecsSinceEpoch() + 1000));
            },
            true},
        {"user deleted", [&](int round) { engine->userEngine()->deleteUserByUserId(8 + round); }, true},
        // Each of its two thousand memberships names every member: made pending each time
        // only with few connected users.
        {"room deleted", [&](int) { engine->roomEngine()->deleteRoomByRoomId(RoomId); }, false},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        for (const Lookup lookup : {Lookup::Members, Lookup::Cheaper}) {
            if (lookup == Lookup::Members && !change.isRepeatable)
                continue;
            SCOPED_TRACE(lookup == Lookup::Members ? "every named user" : "the connected users");
            const Lookup previous = TcpConnectionFinder::memberLookup();
            TcpConnectionFinder::setMemberLookup(lookup);
            change.make(lookup == Lookup::Members ? 0 : 1);
            TcpConnectionFinder::setMemberLookup(previous);
            if (lookup == Lookup::Members)
                EXPECT_GT(dataSync()->pendingUserCount(), 1000);
            else
                EXPECT_EQ(dataSync()->pendingUserCount(), 2);
            ASSERT_TRUE(test_support::runEventLoopUntil([&] { return dataSync()->pendingUserCount() == 0; }));
            m_bed->settle(150);
            EXPECT_EQ(m_bed->recipientsSinceMark(NetworkMessageType::DataSyncRequiredEvent),
                (QSet<qint64> {FirstMember, FirstMember + 1}));
            m_bed->mark();
        }
    }
}

// Deleting the room takes it out of every intercom summary that names it, its members' as they
// leave and the others' with the room, and checks each such session about once: not every
// session with a summary once per member who leaves.
TEST_F(OrganisationRoomNotificationTest, DeletingTheRoomChecksEachIntercomSessionOnce)
{
    const FlatSet<qint64> rooms {RoomId};
    QList<UserSession *> sessions;
    // Few: a check per session and member would take minutes, not fail.
    for (qint64 userId = FirstMember; userId <= LastMember; userId += 400)
        sessions.append(m_bed->server()->createSession(userId, ClientType::Windows));
    sessions.append(m_bed->server()->createSession(FirstOutsider, ClientType::Windows));
    for (UserSession *session : std::as_const(sessions))
        session->setUserIntercomSummary(UserIntercomSummary(session->userId(), rooms, rooms, rooms, rooms));
    const auto *watcher = m_bed->server()->server()->findChild<UsersIntercomPermissionsChangeWatcher *>();
    ASSERT_NE(watcher, nullptr);
    const qint64 checksBefore = watcher->checkedSummaryCount();

    m_bed->engine()->roomEngine()->deleteRoomByRoomId(RoomId);

    for (UserSession *session : std::as_const(sessions))
        EXPECT_EQ(session->userIntercomSummary(), UserIntercomSummary(session->userId(), {}, {}, {}, {}))
            << "user " << session->userId();
    EXPECT_LE(watcher->checkedSummaryCount() - checksBefore, 2 * sessions.size())
        << "for " << sessions.size() << " sessions with a summary and " << (LastMember - FirstMember + 1)
        << " members";
}

} // namespace
