#include "ClientType.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TypingStateBroadcast.h"
#include "call/CallEndedEvent.h"
#include "call/EndCallRequest.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "nudge/NudgeEvent.h"
#include "nudge/SendNudgeRequest.h"
#include "screen_sharing_and_remote_control/NotifyScreenSharingFinishedCommand.h"
#include "screen_sharing_and_remote_control/SendScreenVideoFrameRequest.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "support/RecordingPushSender.h"
#include "support/TurnCounter.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QMap>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace room_broadcast_cost_test {

namespace csp = client_server_protocol;
using csp::NetworkMessageType;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
constexpr qint64 RoomId = 10;
// Connected: the sender on two devices, member 101 and the last account, who is in no room.
constexpr qint64 SenderId = 100;
constexpr qint64 MemberId = 101;
constexpr qint64 OutsiderId = FirstUserId + AccountCount - 1;
// Members 200 to 1399 have an Android session without a connection, 1400 to 1599 an iOS session
// without a token and without a connection.
constexpr qint64 FirstStoredId = 200;
constexpr int StoredWithTokenCount = 1200;
constexpr int StoredWithoutTokenCount = 200;
// Not an account, so no member.
constexpr qint64 StrangerId = 9000;

// Counts the rows that reads of the memberships hand out while it lives: with the cache cleared,
// the members that a walk of the room looks at.
class MembershipRows
{
public:
    explicit MembershipRows(sqlite3 *database)
        : m_database(database)
    {
        sqlite3_trace_v2(m_database, SQLITE_TRACE_ROW, &MembershipRows::trace, this);
    }
    ~MembershipRows() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }
    MembershipRows(const MembershipRows &) = delete;
    MembershipRows &operator=(const MembershipRows &) = delete;

    int rows() const { return m_rows; }

private:
    static int trace(unsigned, void *context, void *statement, void *)
    {
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (sql.startsWith("SELECT") && sql.contains("USER_TO_ROOM_RELATION"))
            ++static_cast<MembershipRows *>(context)->m_rows;
        return 0;
    }

    sqlite3 *m_database;
    int m_rows = 0;
};

// Records the turn in which each push was handed over.
class TurnRecordingPushSender : public processor_test::RecordingPushSender
{
public:
    void sendNudgePushNotification(
        qint64 senderUserId, qint64 roomId, const PushDeliveryContext &context) override
    {
        RecordingPushSender::sendNudgePushNotification(senderUserId, roomId, context);
        pushTurns.append(currentTurn ? currentTurn() : -1);
    }

    std::function<qint64()> currentTurn;
    QList<qint64> pushTurns;
};

// A room of every account but the last, of whom a few are connected and many more have a stored
// session without a connection.
class RoomBroadcastCostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<processor_test::ProcessorTestServer>(m_folder.path());
        ASSERT_TRUE(processor_test::UserTableReads::insertAccounts(
            m_server->database()->handle(), FirstUserId, AccountCount, FirstUserId));
        for (qint64 userId = FirstUserId; userId < OutsiderId; ++userId)
            m_memberIds.append(userId);
        m_server->createRoom(RoomId, m_memberIds);
        m_server->finishTurn();
        for (qint64 userId = FirstStoredId; userId < FirstStoredId + StoredWithTokenCount; ++userId) {
            pool()->createUserSession(userId, UserSession::newUserSessionId(), ClientType::Android,
                QStringLiteral("token-%1").arg(userId), QString(), QByteArray(), false);
        }
        const qint64 firstWithoutToken = FirstStoredId + StoredWithTokenCount;
        for (qint64 userId = firstWithoutToken; userId < firstWithoutToken + StoredWithoutTokenCount;
             ++userId) {
            pool()->createUserSession(userId, UserSession::newUserSessionId(), ClientType::iOS, QString(),
                QString(), QByteArray(), false);
        }
        m_sender = connect(SenderId, ClientType::LinuxDesktop);
        m_senderPhone = connect(SenderId, ClientType::MacOS);
        m_member = connect(MemberId, ClientType::Windows);
        m_outsider = connect(OutsiderId, ClientType::Windows);
    }

    void TearDown() override
    {
        m_clients.clear();
        m_server.reset();
    }

    UserSessionPool *pool() const { return m_server->pool(); }

    processor_test::FrameTestClient *connect(qint64 userId, const ClientType &clientType)
    {
        m_clients.push_back(std::make_unique<processor_test::FrameTestClient>(m_server.get()));
        m_clients.back()->bindTo(m_server->createSession(userId, clientType));
        return m_clients.back().get();
    }

    void syncAll()
    {
        for (const auto &client : m_clients)
            client->sync();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::vector<std::unique_ptr<processor_test::FrameTestClient>> m_clients;
    QList<qint64> m_memberIds;
    processor_test::FrameTestClient *m_sender = nullptr;
    processor_test::FrameTestClient *m_senderPhone = nullptr;
    processor_test::FrameTestClient *m_member = nullptr;
    processor_test::FrameTestClient *m_outsider = nullptr;
};

// What a member sends to the whole room looks at the room's connected members, not at its
// thousands of members nor at their stored sessions: with the cache cleared, the message's own
// turn reads a few memberships and visits a few sessions, and the event reaches the connected
// members' sessions it always reached (the sender's own session only where the Parts send it
// back).
TEST_F(RoomBroadcastCostTest, WhatAMemberSendsToTheRoomCostsItsConnectedMembers)
{
    struct Case
    {
        const char *name;
        std::shared_ptr<csp::NetworkMessage> message;
        NetworkMessageType eventType;
        // Unknown for what is not a request.
        NetworkMessageType responseType;
        bool reachesTheSendersSession;
    };
    const Case cases[] = {
        {"ended call",
            std::make_shared<csp::EndCallRequest>(7, RoomId, MemberId, csp::CallEndReason::CallCompleted),
            NetworkMessageType::CallEndedEvent, NetworkMessageType::EndCallResponse, true},
        {"typing", std::make_shared<csp::TypingStateBroadcast>(SenderId, RoomId, true, 0, 0),
            NetworkMessageType::TypingStateBroadcast, NetworkMessageType::Unknown, false},
        {"screen sharing finished", std::make_shared<csp::NotifyScreenSharingFinishedCommand>(RoomId),
            NetworkMessageType::ScreenSharingFinishedEvent, NetworkMessageType::Unknown, false},
        {"screen frame", std::make_shared<csp::SendScreenVideoFrameRequest>(8, RoomId, QByteArray("frame")),
            NetworkMessageType::ScreenVideoFrameEvent, NetworkMessageType::SendScreenVideoFrameResponse,
            false},
    };
    sqlite3 *database = m_server->database()->handle();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto &client : m_clients)
            client->clearReceived();
        m_server->engine()->clearStorageCache();
        const qint64 visitsBefore = pool()->sessionVisits();
        int rows = 0;
        {
            const MembershipRows reads(database);
            m_server->processor()->onNetworkMessage(*c.message, m_sender->connection());
            rows = reads.rows();
        }
        const qint64 visits = pool()->sessionVisits() - visitsBefore;
        EXPECT_LT(rows, 20) << "the turn read the memberships of the room's members";
        EXPECT_LT(visits, 20) << "the turn visited the sessions of the room's members";

        syncAll();
        EXPECT_EQ(m_sender->receivedOf(c.eventType).size(), c.reachesTheSendersSession ? 1 : 0);
        EXPECT_EQ(m_senderPhone->receivedOf(c.eventType).size(), 1) << "the sender's other device";
        EXPECT_EQ(m_member->receivedOf(c.eventType).size(), 1);
        EXPECT_TRUE(m_outsider->receivedOf(c.eventType).isEmpty()) << "one who is in no room heard of it";
        // A request is answered once, without an error, after its event.
        if (c.responseType != NetworkMessageType::Unknown) {
            const auto answers = m_sender->receivedOf(c.responseType);
            ASSERT_EQ(answers.size(), 1);
            EXPECT_FALSE(answers.first().staticCast<csp::Response>()->error().isError());
            if (c.reachesTheSendersSession) {
                const auto &sent = m_sender->received();
                const auto event = std::find_if(sent.cbegin(), sent.cend(),
                    [&](const auto &message) { return message->type() == c.eventType; });
                EXPECT_LT(event - sent.cbegin(), sent.indexOf(answers.first())) << "the answer came first";
            }
        }
    }
}

// A nudge that names every account looks at a slice of the named users per turn and answers after
// the last slice: every connected member named is nudged once, before the answer, every stored
// session with a token is pushed once, in ascending order, and non-members are skipped.
TEST_F(RoomBroadcastCostTest, ANudgeNamingEveryAccountWorksASlicePerTurnAndAnswersOnce)
{
    constexpr int SliceNudged = 1000;
    TurnRecordingPushSender pushes;
    m_server->server()->setPushNotificationSender(&pushes);
    struct SenderReset
    {
        SorbelServer *server;
        ~SenderReset() { server->setPushNotificationSender(nullptr); }
    } senderReset {m_server->server()};
    QList<qint64> namedIds = m_memberIds;
    namedIds.append(OutsiderId);
    namedIds.append(StrangerId);

    qint64 answerTurn = -1;
    {
        const processor_test::TurnCounter turns;
        pushes.currentTurn = [&turns] { return turns.turn(); };
        m_sender->send(csp::SendNudgeRequest(9, RoomId, FlatSet<qint64>(namedIds)));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] {
                if (answerTurn < 0 && !m_sender->receivedOf(NetworkMessageType::SendNudgeResponse).isEmpty())
                    answerTurn = turns.turn();
                return answerTurn >= 0;
            },
            120000))
            << "the nudge was never answered";
        pushes.currentTurn = nullptr;
    }

    ASSERT_EQ(pushes.pushes.size(), StoredWithTokenCount);
    QMap<qint64, int> pushesPerTurn;
    for (int i = 0; i < pushes.pushes.size(); ++i) {
        EXPECT_EQ(pushes.pushes.at(i).kind, processor_test::RecordingPushSender::Kind::Nudge);
        EXPECT_EQ(pushes.pushes.at(i).target.userId(), FirstStoredId + i);
        EXPECT_EQ(pushes.pushes.at(i).fromUserId, SenderId);
        EXPECT_EQ(pushes.pushes.at(i).roomId, RoomId);
        ++pushesPerTurn[pushes.pushTurns.at(i)];
    }
    for (auto it = pushesPerTurn.cbegin(); it != pushesPerTurn.cend(); ++it)
        EXPECT_LE(it.value(), SliceNudged) << "turn " << it.key() << " pushed more than a slice";
    EXPECT_GT(pushesPerTurn.size(), 1) << "the named users were not looked at a slice per turn";
    EXPECT_GE(answerTurn, pushesPerTurn.lastKey()) << "answered before the last slice";

    syncAll();
    for (processor_test::FrameTestClient *client : {m_sender, m_senderPhone, m_member}) {
        const auto nudges = client->receivedOf(NetworkMessageType::NudgeEvent);
        ASSERT_EQ(nudges.size(), 1);
        EXPECT_EQ(nudges.first().staticCast<csp::NudgeEvent>()->senderUserId(), SenderId);
        EXPECT_EQ(nudges.first().staticCast<csp::NudgeEvent>()->roomId(), RoomId);
    }
    EXPECT_TRUE(m_outsider->receivedOf(NetworkMessageType::NudgeEvent).isEmpty())
        << "a named non-member was nudged";
    const auto answers = m_sender->receivedOf(NetworkMessageType::SendNudgeResponse);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(answers.first().staticCast<csp::Response>()->error().isError());
    const auto &sent = m_sender->received();
    EXPECT_LT(sent.indexOf(m_sender->receivedOf(NetworkMessageType::NudgeEvent).first()),
        sent.indexOf(answers.first()))
        << "the answer came before the nudge";
}

} // namespace room_broadcast_cost_test
