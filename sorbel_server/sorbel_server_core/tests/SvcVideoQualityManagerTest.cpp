/*
 * Drives one receiver's SvcVideoQualityManager with synthetic layered frames and checks which
 * frames, and how many layers of each, it lets through. The fixture owns a test server, a
 * receiving session, two sending sessions and a clock that moves only when a test advances it, so
 * every timeout is exact. Frames enter through prepareSvcVideoFrameEvent, wait as pending
 * deliveries and leave by confirmation, age or disconnection. Confirmations carry a made-up
 * receive time, which lets a test shape the delay gradient at will. State builds up from step to
 * step, so the order of calls within a test is part of what it checks.
 */
#include "svc/SvcVideoQualityManager.h"

#include "SvcVideoFrame.h"
#include "SvcVideoFrameLayer.h"
#include "UserSessionTestSupport.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "svc/SvcVideoQualityClock.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"

#include <QList>
#include <QSize>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace svc_video_quality_test {

// Time stands still between advance() calls, so frames sent in a row share one millisecond. The
// tests use only differences between times, which leaves the start value free.
class SteppedClock : public SvcVideoQualityClock
{
public:
    qint64 nowInMillis() const override { return m_now; }
    void advance(qint64 milliseconds) { m_now += milliseconds; }

private:
    qint64 m_now = 5000000;
};

// Layer i is 160x90 scaled by 2^i and carries i + 8 bytes of its own letter.
SvcVideoFrame frameOf(int layerCount, int sequenceNumber)
{
    QList<SvcVideoFrameLayer> layers;
    for (int i = 0; i < layerCount; ++i)
        layers.append(SvcVideoFrameLayer(QSize(160 << i, 90 << i), i, QByteArray(8 + i, char('a' + i))));
    // Even sequence numbers give key frames, so both kinds pass through the checks. The original
    // size is fixed and equals layer 2, the top of a three-layer frame (160 << 2 by 90 << 2), even
    // when the frame has fewer layers.
    return SvcVideoFrame(sequenceNumber, sequenceNumber % 2 == 0, layers, QSize(640, 360));
}

class SvcVideoQualityManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_server = std::make_unique<user_session_test::SessionTestServer>(m_folder.path());
        m_receiver = m_server->createSession(1, ClientType::Windows);
        m_senders = {
            m_server->createSession(2, ClientType::Windows), m_server->createSession(3, ClientType::Android)};
        // The clock must be in place before the first frame, because send times, silence and
        // congestion intervals are all measured in the test's own time.
        manager()->setClock(m_clock);
    }

    void TearDown() override { m_server.reset(); }

    SvcVideoQualityManager *manager() const { return m_receiver->svcVideoQualityManager(); }

    // The event prepared for the frame; checks that a forwarded one carries the next event id,
    // the sender's user and the frame's first layers.
    client_server_protocol::SvcVideoFrameEvent prepare(
        const UserSession *sender, int frameLayerCount, int expectedLayerCount, const std::string &what)
    {
        // The sequence number grows for each frame, forwarded or not, while the expected event id
        // grows only for forwarded ones. The two drift apart after the first blocked frame, so
        // mixing them up would show.
        const SvcVideoFrame frame = frameOf(frameLayerCount, ++m_sequenceNumber);
        client_server_protocol::SvcVideoFrameEvent event;
        manager()->prepareSvcVideoFrameEvent(sender, frame, &event);
        // A blocked frame returns here without touching m_nextEventId: the next forwarded frame
        // must take the id that this one did not use.
        if (expectedLayerCount == 0) {
            EXPECT_TRUE(event.isNull()) << what << ": forwarded";
            return event;
        }
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. The
        // checks below therefore still run on a null event.
        EXPECT_FALSE(event.isNull()) << what << ": not forwarded";
        EXPECT_EQ(event.svcVideoFrameEventId(), m_nextEventId++) << what;
        EXPECT_EQ(event.senderUserId(), sender->userId()) << what;
        EXPECT_EQ(event.svcVideoFrame(),
            SvcVideoFrame(frame.sequenceNumber(), frame.isKeyFrame(),
                frame.layers().first(expectedLayerCount), frame.originalSize()))
            << what << ": " << event.svcVideoFrame().layers().size() << " layers";
        return event;
    }

    // Confirms the oldest pending deliveries (all for -1), each seen by the receiver
    // latencyOf(index) after it was sent.
    void confirm(
        int count, const std::function<qint64(int)> &latencyOf = [](int) { return 100; })
    {
        // Held by value, so the indexes stay put while each confirmation takes an entry out of the
        // manager's own list.
        const QList<SvcVideoFrameDelivery> pending = manager()->pendingDeliveries();
        const int n = count < 0 ? int(pending.size()) : count;
        // This leaves only confirm() itself; a caller has to look at HasFailure() if it wants to
        // stop as well.
        ASSERT_LE(n, pending.size());
        for (int i = 0; i < n; ++i) {
            // The receive time is the send time plus the wanted latency and does not move the test
            // clock. A whole batch is thus confirmed in one instant of server time, whatever
            // delays it reports.
            manager()->onSvcVideoFrameEventConfirmation(
                client_server_protocol::SvcVideoFrameEventConfirmationCommand(
                    pending.at(i).eventId, pending.at(i).sentMillis + latencyOf(i)));
        }
    }

    double gradientOf(const UserSession *sender) const
    {
        // State is looked up by session id, and a missing one is reported as a failure. The -1
        // returned then only avoids a null dereference and matches no gradient the tests expect.
        const SvcVideoSenderState *state = manager()->activeSenderState(sender->userSessionId());
        EXPECT_NE(state, nullptr);
        return state != nullptr ? state->delayGradient : -1;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<user_session_test::SessionTestServer> m_server;
    std::shared_ptr<SteppedClock> m_clock = std::make_shared<SteppedClock>();
    UserSession *m_receiver = nullptr;
    QList<UserSession *> m_senders;
    int m_sequenceNumber = 0;
    // Counts the receiver's events, not a sender's. Frames prepared without prepare() do not
    // advance it, so a test mixing both ways would have to adjust it.
    qint64 m_nextEventId = 1;
};

enum class SvcStepOp { Send, Confirm, ConfirmUnknownId, Advance, ExpectPending };

// One row of the scenario table. The meaning of count and expectedLayerCount depends on op, and
// the helpers below fill unused fields with 0 instead of leaving the defaults. Their braces follow
// the member order, so reordering members means changing the helpers too.
struct SvcStep
{
    const char *what;
    SvcStepOp op;
    int sender = 0;
    int frameLayerCount = 3;
    // Send: frames; Confirm: oldest deliveries (-1: all); Advance: milliseconds; ExpectPending:
    // the count.
    int count = 1;
    // Send: layers forwarded of each frame, 0 for none.
    int expectedLayerCount = 3;
};

SvcStep send(const char *what, int sender, int frameLayerCount, int count, int expectedLayerCount)
{
    return {what, SvcStepOp::Send, sender, frameLayerCount, count, expectedLayerCount};
}

SvcStep confirmOldest(int count)
{
    return {"confirm", SvcStepOp::Confirm, 0, 0, count, 0};
}

SvcStep advance(int milliseconds)
{
    return {"advance", SvcStepOp::Advance, 0, 0, milliseconds, 0};
}

SvcStep expectPending(const char *what, int count)
{
    return {what, SvcStepOp::ExpectPending, 0, 0, count, 0};
}

constexpr int A = 0;
constexpr int B = 1;
// Any negative count makes confirm() take the whole pending list.
constexpr int All = -1;

// The steps form one timeline, and each depends on the layers, pending count and clock left by
// those before it. Long waits are cut into pieces of at most 10000 ms with frames in between,
// because a sender silent for longer starts again with three layers and would hide the rule under
// test. B's increase, for example, is reached by 9999 + 9999 + 1 + 1 = 20000 ms after A's.
// Inserting or changing an advance shifts all later limits.
TEST_F(SvcVideoQualityManagerTest, LayersFollowTheReceiversConfirmationsOverTime)
{
    // Every confirmation comes 100 ms after its frame left: no delay growth, so only the
    // unconfirmed count signals congestion. Time starts at 0 with the manager.
    const SvcStep steps[] = {
        send("A's first frame: three layers, id 1", A, 3, 1, 3),
        send("B's frame: id 2, ids count per receiver", B, 3, 1, 3),
        send("a two-layer frame of A lowers A", A, 2, 1, 2),
        send("A's three-layer frames go with two", A, 3, 1, 2),
        send("B keeps three", B, 3, 1, 3),
        {"an unknown event id", SvcStepOp::ConfirmUnknownId, 0, 0, 0, 0},
        expectPending("an unknown id confirms nothing", 5),
        confirmOldest(All),
        advance(3000),
        send("40 unconfirmed", A, 3, 40, 2),
        send("the 41st is not forwarded; congestion takes B (most layers) to two", B, 3, 1, 0),
        advance(1000),
        send("a second signal 1000 ms later", A, 3, 1, 0),
        confirmOldest(1),
        send("one confirmation lets the next through; B was lowered once", B, 3, 1, 2),
        confirmOldest(1),
        send("the second signal took no layer from A", A, 3, 1, 2),
        confirmOldest(All),
        // t = 4000, the last congestion.
        advance(9000),
        send("A", A, 3, 1, 2),
        send("B", B, 3, 1, 2),
        confirmOldest(All),
        advance(9000),
        send("A", A, 3, 1, 2),
        send("B", B, 3, 1, 2),
        advance(1999),
        confirmOldest(1),
        send("no increase 19999 ms after the congestion", A, 3, 1, 2),
        advance(1),
        confirmOldest(1),
        // t = 24000: the increase goes to the first of the senders with fewest layers.
        send("A increased 20000 ms after the congestion", A, 3, 1, 3),
        send("B not yet", B, 3, 1, 2),
        confirmOldest(All),
        advance(9999),
        send("A", A, 3, 1, 3),
        send("B", B, 3, 1, 2),
        confirmOldest(All),
        advance(9999),
        send("A", A, 3, 1, 3),
        send("B", B, 3, 1, 2),
        advance(1),
        confirmOldest(1),
        send("no increase 19999 ms after the last increase", B, 3, 1, 2),
        advance(1),
        confirmOldest(All),
        // t = 44000
        send("B increased 20000 ms after the last increase", B, 3, 1, 3),
        send("a two-layer frame lowers A", A, 2, 1, 2),
        confirmOldest(All),
        advance(10000),
        send("A silent for 10000 ms is still lowered", A, 3, 1, 2),
        advance(10001),
        send("A silent for 10001 ms gets three layers again", A, 3, 1, 3),
        confirmOldest(All),
        // t = 64001
        send("40 unconfirmed of B", B, 3, 40, 3),
        advance(10000),
        send("deliveries 10000 ms old still block", B, 3, 1, 0),
        advance(1),
        // The blocked frame's congestion signal took a layer from A, listed before B.
        send("deliveries older than 10000 ms stop blocking", B, 3, 1, 3),
        expectPending("the old ones are given up", 1),
    };
    for (const SvcStep &step : steps) {
        switch (step.op) {
        case SvcStepOp::Send:
            // Repeats are all sent before the failure check below, at one clock time. Forty of
            // them fill the limit of unconfirmed deliveries without any ageing.
            for (int i = 0; i < step.count; ++i)
                prepare(m_senders.at(step.sender), step.frameLayerCount, step.expectedLayerCount, step.what);
            break;
        case SvcStepOp::Confirm:
            confirm(step.count);
            break;
        case SvcStepOp::ConfirmUnknownId:
            // Event ids count up from 1, so an id 1000 past the next one cannot belong to a
            // pending delivery.
            manager()->onSvcVideoFrameEventConfirmation(
                client_server_protocol::SvcVideoFrameEventConfirmationCommand(m_nextEventId + 1000, 0));
            break;
        case SvcStepOp::Advance:
            m_clock->advance(step.count);
            break;
        case SvcStepOp::ExpectPending:
            EXPECT_EQ(manager()->pendingDeliveries().size(), step.count) << step.what;
            break;
        }
        // Stops at the first failing step, since later ones build on its state and would only add
        // misleading failures. This also catches a failed assertion inside confirm().
        if (HasFailure())
            FAIL() << "at step: " << step.what;
    }
}

TEST_F(SvcVideoQualityManagerTest, DelayGradientFromThirtyTwoConfirmationsOn)
{
    const UserSession *sender = m_senders.at(A);
    m_clock->advance(3000);
    // Sends 33 frames, one more than the gradient window holds. That stays below the 40
    // unconfirmed that block, so only the gradient can signal congestion in this test.
    for (int i = 0; i < 33; ++i) {
        prepare(sender, 3, 3, "frame " + std::to_string(i));
        m_clock->advance(30);
    }
    // The delay grows by 10 ms per frame sent 30 ms apart.
    const auto growing = [](int index) { return 100 + 10 * index; };
    // Taken once, before any confirmation, so index i remains frame i of the loop above although
    // more frames are sent later.
    const QList<SvcVideoFrameDelivery> pending = manager()->pendingDeliveries();
    for (int i = 0; i < 31; ++i) {
        manager()->onSvcVideoFrameEventConfirmation(
            client_server_protocol::SvcVideoFrameEventConfirmationCommand(
                pending.at(i).eventId, pending.at(i).sentMillis + growing(i)));
    }
    // Delays have already grown by 300 ms here, yet the gradient must stay exactly 0 until the
    // 32nd confirmation.
    EXPECT_EQ(gradientOf(sender), 0.0) << "31 confirmations";
    prepare(sender, 3, 3, "no congestion before 32 confirmations");

    manager()->onSvcVideoFrameEventConfirmation(client_server_protocol::SvcVideoFrameEventConfirmationCommand(
        pending.at(31).eventId, pending.at(31).sentMillis + growing(31)));
    // Frames 0 and 31 were sent 31 * 30 = 930 ms apart and their delays differ by 31 * 10 = 310
    // ms, which gives about 0.333.
    EXPECT_NEAR(gradientOf(sender), 310.0 / 930.0, 1e-9) << "first and last of 32";
    prepare(sender, 3, 2, "the gradient above 0.08 is congestion");

    // Later ones move the gradient by a twentieth of each sample; the window keeps 32.
    manager()->onSvcVideoFrameEventConfirmation(client_server_protocol::SvcVideoFrameEventConfirmationCommand(
        pending.at(32).eventId, pending.at(32).sentMillis + growing(32)));
    // The new sample, 10 / 30, equals the gradient so far, so the result stays near 0.333. The
    // size check after it shows that the 33rd delivery pushed out the oldest.
    EXPECT_NEAR(gradientOf(sender), 0.95 * 310.0 / 930.0 + 0.05 * (10.0 / 30.0), 1e-9);
    EXPECT_EQ(manager()->activeSenderState(sender->userSessionId())->window.size(), 32);
}

TEST_F(SvcVideoQualityManagerTest, EqualSendTimesKeepTheGradient)
{
    const UserSession *sender = m_senders.at(A);
    m_clock->advance(3000);
    // The clock does not move in this loop, so the delay grows by 310 ms over a sending time of 0.
    // Dividing by that would give no usable gradient.
    for (int i = 0; i < 32; ++i)
        prepare(sender, 3, 3, "frame " + std::to_string(i));
    confirm(All, [](int index) { return 100 + 10 * index; });
    const double gradient = gradientOf(sender);
    EXPECT_FALSE(std::isnan(gradient));
    EXPECT_EQ(gradient, 0.0) << "32 deliveries of one millisecond";
    // This frame still leaves in the same millisecond as the 32 confirmed ones. It becomes the
    // first of the three pending deliveries used below.
    prepare(sender, 3, 3, "no congestion from equal send times");
    m_clock->advance(30);
    prepare(sender, 3, 3, "30 ms later");
    m_clock->advance(30);
    prepare(sender, 3, 3, "60 ms later");

    // Detection still works: each later delay grows by the sending interval (samples of 1).
    const QList<SvcVideoFrameDelivery> pending = manager()->pendingDeliveries();
    ASSERT_EQ(pending.size(), 3);
    // Sent in the same millisecond as the 32 before it: skipped.
    confirm(1, [](int) { return 0; });
    // With latency 0 this is both the send and the receive time of the skipped delivery. It adds
    // no sample but is the base for the next one: measured from the 410 ms delay before it, the
    // next sample would be far below zero.
    const qint64 lastConfirmed = pending.at(0).sentMillis;
    EXPECT_EQ(gradientOf(sender), 0.0);
    manager()->onSvcVideoFrameEventConfirmation(client_server_protocol::SvcVideoFrameEventConfirmationCommand(
        pending.at(1).eventId, lastConfirmed + 60));
    // Sent 30 ms after the base and received 60 ms after it, so the delay rose from 0 to 30 ms.
    // The sample is 30 / 30 = 1, and a twentieth of it is 0.05, still under the 0.08 limit.
    EXPECT_NEAR(gradientOf(sender), 0.05, 1e-9);
    manager()->onSvcVideoFrameEventConfirmation(client_server_protocol::SvcVideoFrameEventConfirmationCommand(
        pending.at(2).eventId, lastConfirmed + 120));
    // Again the delay grows 30 ms in 30 ms: 0.95 * 0.05 + 0.05 * 1 = 0.0975, which passes 0.08 and
    // makes the next frame lose a layer.
    EXPECT_NEAR(gradientOf(sender), 0.0975, 1e-9);
    prepare(sender, 3, 2, "congestion detected");
}

TEST_F(SvcVideoQualityManagerTest, SendersAreKeptApartByTheirRawSessionIds)
{
    // Both ids are invalid UTF-8 and would decode to the same text.
    UserSession *first = m_server->pool()->createUserSession(
        4, QByteArray(32, '\xff'), ClientType::Windows, QString(), QString(), QByteArray(), false);
    // Created through the pool directly so that the test can choose the id bytes.
    UserSession *second = m_server->pool()->createUserSession(
        5, QByteArray(32, '\xfe'), ClientType::Windows, QString(), QString(), QByteArray(), false);
    prepare(first, 1, 1, "one layer lowers the first");
    // With state shared between the two ids, this frame would go out with the single layer just
    // set for the first sender.
    prepare(second, 3, 3, "the second keeps three");
    prepare(first, 3, 1, "the first stays lowered");
    confirm(All);
    // The first sender had two frames confirmed and the second one; a shared window would hold
    // three.
    EXPECT_EQ(manager()->activeSenderState(first->userSessionId())->window.size(), 2);
    EXPECT_EQ(manager()->activeSenderState(second->userSessionId())->window.size(), 1);
}

TEST_F(SvcVideoQualityManagerTest, NullFrameIsNotForwarded)
{
    client_server_protocol::SvcVideoFrameEvent event;
    manager()->prepareSvcVideoFrameEvent(m_senders.at(A), SvcVideoFrame(), &event);
    EXPECT_TRUE(event.isNull());
    EXPECT_TRUE(manager()->pendingDeliveries().isEmpty());
    // Passes only if the null frame used no event id and did not lower the sender to zero layers.
    prepare(m_senders.at(A), 3, 3, "the next frame keeps all layers and id 1");
}

TEST_F(SvcVideoQualityManagerTest, LosingTheLastConnectionGivesUpUnconfirmedDeliveries)
{
    // An iOS session with a device token outlives its connections.
    UserSession *receiver = m_server->createSession(6, ClientType::iOS, QStringLiteral("device"));
    SvcVideoQualityManager *manager = receiver->svcVideoQualityManager();
    // This receiver has a manager of its own, and SetUp gave the clock only to m_receiver's. The
    // fixture's prepare() works on that other manager too, so the events here are prepared by
    // hand.
    manager->setClock(m_clock);
    user_session_test::SessionTestClient client(m_server.get());
    client.bindTo(receiver);

    // Forty unconfirmed deliveries are exactly the limit: all are forwarded, and one more would be
    // blocked.
    for (int i = 0; i < 40; ++i) {
        client_server_protocol::SvcVideoFrameEvent event;
        manager->prepareSvcVideoFrameEvent(m_senders.at(A), frameOf(3, i), &event);
        ASSERT_FALSE(event.isNull());
    }
    client.disconnectFromServer();
    // The disconnection is noticed only while the event loop runs, so the test waits for the
    // connection to go before looking at the manager.
    ASSERT_TRUE(test_support::runEventLoopUntil([&client] { return client.connection() == nullptr; }));
    // Shows that the same session object is still in the pool, so the manager pointer remains
    // usable below.
    ASSERT_EQ(m_server->pool()->userSessionByUserSessionId(receiver->userSessionId()), receiver);
    // The clock never advanced, so the 10000 ms age limit cannot have emptied the list; only the
    // lost connection can.
    EXPECT_TRUE(manager->pendingDeliveries().isEmpty());

    client_server_protocol::SvcVideoFrameEvent event;
    manager->prepareSvcVideoFrameEvent(m_senders.at(A), frameOf(3, 40), &event);
    EXPECT_FALSE(event.isNull()) << "blocked after a reconnect";
    // Giving up deliveries does not restart the ids: 1 to 40 were used before the disconnection,
    // so the next is 41.
    EXPECT_EQ(event.svcVideoFrameEventId(), 41);
}

} // namespace svc_video_quality_test
