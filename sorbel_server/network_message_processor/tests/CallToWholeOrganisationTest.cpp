#include "ClientType.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "call/CallEndedEvent.h"
#include "call/IncomingCallEvent.h"
#include "call/StartCallRequest.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "support/RecordingPushSender.h"
#include "support/TurnCounter.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace call_to_whole_organisation_test {

namespace csp = client_server_protocol;
using csp::CallEndReason;
using csp::NetworkMessageType;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
constexpr qint64 RoomId = 10;
constexpr qint64 CallerId = 100;
// Accounts 101 and 102 are connected; 200 to 1399 have an Android session without a connection
// (pushed through its device token); 1400 to 2399 an iOS session without a VoIP token; the rest
// no session at all.
constexpr qint64 FirstPushedId = 200;
constexpr int PushedCount = 1200;
constexpr qint64 FirstTokenlessId = 1400;
constexpr int TokenlessCount = 1000;
// Not an account, so no member.
constexpr qint64 StrangerId = 9000;
// What the handler looks at in one turn.
constexpr int SliceCallees = 1000;

// Records the turn in which each push was handed over.
class TurnRecordingPushSender : public processor_test::RecordingPushSender
{
public:
    void sendVoIpPushNotification(
        qint64 roomId, qint64 callerUserId, const PushDeliveryContext &context) override
    {
        RecordingPushSender::sendVoIpPushNotification(roomId, callerUserId, context);
        pushTurns.append(currentTurn ? currentTurn() : -1);
    }

    std::function<qint64()> currentTurn;
    QList<qint64> pushTurns;
};

// A call that names every account of a room of the whole organisation: no turn looks at more
// than a slice of the callees, the caller learns of every callee that cannot be rung (the wrong
// ones first) before the one answer, every connected callee is rung, every session with a token
// pushed in ascending order, and the sessions without a token make one log line with their count.
TEST(CallToWholeOrganisationTest, ACallNamingEveryMemberRingsASlicePerTurnAndAnswersOnce)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    ASSERT_TRUE(processor_test::UserTableReads::insertAccounts(
        server.database()->handle(), FirstUserId, AccountCount, FirstUserId));
    QList<qint64> everyId;
    for (qint64 userId = FirstUserId; userId < FirstUserId + AccountCount; ++userId)
        everyId.append(userId);
    server.createRoom(RoomId, everyId);
    server.finishTurn();
    TurnRecordingPushSender pushes;
    server.server()->setPushNotificationSender(&pushes);
    struct SenderReset
    {
        SorbelServer *server;
        ~SenderReset() { server->setPushNotificationSender(nullptr); }
    } senderReset {server.server()};

    processor_test::FrameTestClient caller(&server);
    caller.bindTo(server.createSession(CallerId));
    processor_test::FrameTestClient desktop(&server);
    desktop.bindTo(server.createSession(101));
    processor_test::FrameTestClient laptop(&server);
    laptop.bindTo(server.createSession(102, ClientType::MacOS));
    for (qint64 userId = FirstPushedId; userId < FirstPushedId + PushedCount; ++userId) {
        server.pool()->createUserSession(userId, UserSession::newUserSessionId(), ClientType::Android,
            QStringLiteral("token-%1").arg(userId), QString(), QByteArray(), false);
    }
    for (qint64 userId = FirstTokenlessId; userId < FirstTokenlessId + TokenlessCount; ++userId) {
        server.pool()->createUserSession(userId, UserSession::newUserSessionId(), ClientType::iOS, QString(),
            QString(), QByteArray(), false);
    }
    QList<qint64> calleeIds = everyId;
    calleeIds.append(StrangerId);

    const test_support::LogCapture log;
    qint64 answerTurn = -1;
    {
        const processor_test::TurnCounter turns;
        pushes.currentTurn = [&turns] { return turns.turn(); };
        caller.send(csp::StartCallRequest(7, RoomId, FlatSet<qint64>(calleeIds)));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] {
                if (answerTurn < 0 && !caller.receivedOf(NetworkMessageType::StartCallResponse).isEmpty())
                    answerTurn = turns.turn();
                return answerTurn >= 0;
            },
            120000))
            << "the call was never answered";
        pushes.currentTurn = nullptr;
    }

    // Pushes: every session with a token, ascending, a slice at most per turn, before the answer.
    ASSERT_EQ(pushes.pushes.size(), PushedCount);
    QMap<qint64, int> pushesPerTurn;
    for (int i = 0; i < pushes.pushes.size(); ++i) {
        EXPECT_EQ(pushes.pushes.at(i).target.userId(), FirstPushedId + i);
        EXPECT_EQ(pushes.pushes.at(i).fromUserId, CallerId);
        EXPECT_EQ(pushes.pushes.at(i).roomId, RoomId);
        ++pushesPerTurn[pushes.pushTurns.at(i)];
    }
    for (auto it = pushesPerTurn.cbegin(); it != pushesPerTurn.cend(); ++it)
        EXPECT_LE(it.value(), SliceCallees) << "turn " << it.key() << " pushed more than a slice";
    EXPECT_GE(answerTurn, pushesPerTurn.lastKey()) << "answered before the last callee was rung";

    // The caller: the wrong callees (the caller, the stranger), then every callee without a
    // session, ascending, then the answer, once.
    const auto received = caller.received();
    QList<std::pair<qint64, CallEndReason>> ends;
    int answers = 0;
    for (const auto &message : received) {
        if (message->type() == NetworkMessageType::CallEndedEvent) {
            ASSERT_EQ(answers, 0) << "an ended call came after the answer";
            const auto &ended = static_cast<const csp::CallEndedEvent &>(*message);
            EXPECT_EQ(ended.callerUserId(), CallerId);
            EXPECT_EQ(ended.roomId(), RoomId);
            ends.append({ended.callEnderUserId(), ended.callEndReason()});
        } else if (message->type() == NetworkMessageType::StartCallResponse) {
            ++answers;
            EXPECT_FALSE(static_cast<const csp::Response &>(*message).error().isError());
        }
        EXPECT_NE(message->type(), NetworkMessageType::IncomingCallEvent) << "the caller was rung";
    }
    caller.sync();
    EXPECT_EQ(caller.receivedOf(NetworkMessageType::StartCallResponse).size(), 1);
    QList<std::pair<qint64, CallEndReason>> expectedEnds {
        {CallerId, CallEndReason::CalleeIsWrongError}, {StrangerId, CallEndReason::CalleeIsWrongError}};
    for (const qint64 userId : everyId) {
        const bool hasSession
            = userId <= 102 || (userId >= FirstPushedId && userId < FirstTokenlessId + TokenlessCount);
        if (!hasSession)
            expectedEnds.append({userId, CallEndReason::CalleeIsNotLoggedInError});
    }
    ASSERT_EQ(ends.size(), expectedEnds.size());
    for (qsizetype i = 0; i < ends.size(); ++i) {
        ASSERT_EQ(ends.at(i).first, expectedEnds.at(i).first) << "at " << i;
        ASSERT_EQ(ends.at(i).second.value(), expectedEnds.at(i).second.value()) << "at " << i;
    }

    for (processor_test::FrameTestClient *callee : {&desktop, &laptop}) {
        callee->sync();
        const auto incoming = callee->receivedOf(NetworkMessageType::IncomingCallEvent);
        ASSERT_EQ(incoming.size(), 1);
        EXPECT_EQ(incoming.first().staticCast<csp::IncomingCallEvent>()->callerUserId(), CallerId);
    }

    // The sessions without a token: one line with their count.
    const auto tokenLines = log.linesContaining(QStringLiteral("voIpDeviceToken is empty"));
    ASSERT_EQ(tokenLines.size(), 1) << "not one line for the sessions without a token";
    EXPECT_EQ(tokenLines.first().type, QtCriticalMsg);
    EXPECT_TRUE(tokenLines.first().text.contains(QStringLiteral(" %1 ").arg(TokenlessCount)))
        << tokenLines.first().text.toStdString();
    EXPECT_LE(log.linesContaining(QStringLiteral("Call from user")).size(), 1);
}

} // namespace call_to_whole_organisation_test
