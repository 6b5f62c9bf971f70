/*
 * Sends camera frames, layered and plain, from one user and counts which sessions receive them.
 * connect() gives each user a session, a summary of the rooms watched and streamed, and a client;
 * transmit() sends the frames, waits for the sender's answers and syncs the receivers, after which
 * framesOf() can be read. Clients keep what they have received, so within a test the counts add up
 * over successive transmissions.
 */
#include "ClientType.h"
#include "SorbelVideoFrame.h"
#include "SvcVideoFrame.h"
#include "SvcVideoFrameLayer.h"
#include "UserIntercomSummary.h"
#include "VideoCodingFormat.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"
#include "session/UserSession.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"
#include "video/TransmitSvcVideoFrameRequest.h"
#include "video/TransmitSvcVideoFrameResponse.h"
#include "video/TransmitVideoFrameRequest.h"
#include "video/VideoFrameEvent.h"

#include <QDateTime>
#include <QSize>

#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::NetworkMessageType;

// Size and byte content differ from layer to layer, so a lost or swapped layer would show when
// frames are compared. Only sequence number 1 sets the flag in the second argument.
SvcVideoFrame threeLayerFrame(int sequenceNumber)
{
    return SvcVideoFrame(sequenceNumber, sequenceNumber == 1,
        {SvcVideoFrameLayer(QSize(160, 90), 0, QByteArray(300, 'a')),
            SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray(900, 'b')),
            SvcVideoFrameLayer(QSize(640, 360), 2, QByteArray(2700, 'c'))},
        QSize(640, 360));
}

SorbelVideoFrame plainFrame()
{
    return SorbelVideoFrame(VideoCodingFormat::H264, QByteArray(4000, 'p'), 0, true, 33, 1000, 1000,
        QSize(1, 1000), QByteArray());
}

// The sender 10 streams its camera to rooms 100 and 101. User 11 belongs to both and watches
// both, user 12 belongs to room 100 and watches nothing, user 13 watches room 102 only.
class VideoRelayHandlerTest : public ::testing::Test
{
protected:
    // The session is borrowed from the server, while the client belongs to the peer.
    struct Peer
    {
        UserSession *session = nullptr;
        std::unique_ptr<processor_test::FrameTestClient> client;
    };

    VideoRelayHandlerTest()
    {
        for (const qint64 userId : {10, 11, 12, 13})
            m_server.createUser(userId);
        m_server.createRoom(100, {10, 11, 12});
        m_server.createRoom(101, {10, 11});
        // The sender belongs to room 102 without streaming to it, so user 13 shares a room with
        // the sender and watches it but should still see nothing.
        m_server.createRoom(102, {10, 13});
        m_server.finishTurn();
        m_sender = connect(10, {}, {100, 101});
        m_watcher = connect(11, {100, 101}, {});
        m_nonWatcher = connect(12, {}, {});
        m_otherRoomWatcher = connect(13, {102}, {});
    }

    Peer connect(qint64 userId, const FlatSet<qint64> &watched, const FlatSet<qint64> &streamed)
    {
        Peer peer;
        peer.session = m_server.createSession(userId);
        // Watched and streamed rooms come from this summary and not from membership; the tests
        // change a user's role simply by setting another one.
        peer.session->setUserIntercomSummary(UserIntercomSummary(userId, {}, {}, watched, streamed));
        peer.client = std::make_unique<processor_test::FrameTestClient>(&m_server);
        peer.client->bindTo(peer.session);
        return peer;
    }

    // Sends the frames and waits for all their answers.
    void transmit(int frameCount, bool scalable)
    {
        // Answers from earlier calls are still in the client, so the wait below aims at the old
        // count plus the new frames.
        const qsizetype answersBefore = answersOf(scalable);
        // Numbering starts at 1 in each call, so request ids and sequence numbers repeat within a
        // test. That does no harm here, as answers are counted and not matched by id.
        for (int i = 1; i <= frameCount; ++i) {
            if (scalable)
                m_sender.client->send(
                    client_server_protocol::TransmitSvcVideoFrameRequest(i, threeLayerFrame(i)));
            else
                m_sender.client->send(client_server_protocol::TransmitVideoFrameRequest(i, plainFrame()));
        }
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return answersOf(scalable) == answersBefore + frameCount; }, 60000));
        // An answer to the sender does not show that the events have reached the others. Syncing
        // them first makes a count of 0 mean that nothing was sent.
        for (Peer *peer : {&m_watcher, &m_nonWatcher, &m_otherRoomWatcher})
            peer->client->sync();
    }

    qsizetype answersOf(bool scalable) const
    {
        return m_sender.client
            ->receivedOf(scalable ? NetworkMessageType::TransmitSvcVideoFrameResponse
                                  : NetworkMessageType::TransmitVideoFrameResponse)
            .size();
    }

    static qsizetype framesOf(const Peer &peer, bool scalable)
    {
        return peer.client
            ->receivedOf(
                scalable ? NetworkMessageType::SvcVideoFrameEvent : NetworkMessageType::VideoFrameEvent)
            .size();
    }

    test_support::TemporaryFolder m_folder;
    // Declared before the peers, so that their clients are destroyed while the server still
    // exists.
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    Peer m_sender;
    Peer m_watcher;
    Peer m_nonWatcher;
    Peer m_otherRoomWatcher;
};

// The watcher shares and watches both streamed rooms, so sending once per room would give it 6
// events for 3 frames instead of 3. User 12 is a member but does not watch, and user 13 watches a
// room that is not streamed to.
TEST_F(VideoRelayHandlerTest, EachWatchingSessionGetsOneEventPerFrameWhateverRoomsItShares)
{
    for (const bool scalable : {true, false}) {
        SCOPED_TRACE(scalable ? "scalable" : "plain");
        transmit(3, scalable);
        EXPECT_EQ(framesOf(m_watcher, scalable), 3);
        EXPECT_EQ(framesOf(m_nonWatcher, scalable), 0);
        EXPECT_EQ(framesOf(m_otherRoomWatcher, scalable), 0);
        EXPECT_EQ(framesOf(m_sender, scalable), 0);
    }

    const auto svcEvent = m_watcher.client->receivedOf(NetworkMessageType::SvcVideoFrameEvent)
                              .first()
                              .staticCast<client_server_protocol::SvcVideoFrameEvent>();
    EXPECT_EQ(svcEvent->senderUserId(), 10);
    EXPECT_EQ(svcEvent->svcVideoFrame(), threeLayerFrame(1));
    const auto plainEvent = m_watcher.client->receivedOf(NetworkMessageType::VideoFrameEvent)
                                .first()
                                .staticCast<client_server_protocol::VideoFrameEvent>();
    EXPECT_EQ(plainEvent->senderUserId(), 10);
    EXPECT_EQ(plainEvent->videoFrame(), plainFrame());

    const auto answer = m_sender.client->receivedOf(NetworkMessageType::TransmitSvcVideoFrameResponse)
                            .first()
                            .staticCast<client_server_protocol::TransmitSvcVideoFrameResponse>();
    // Compared as doubles, which hold present-day milliseconds exactly, with a tolerance of one
    // minute.
    EXPECT_NEAR(
        double(answer->serverUtcTimestampInMillis()), double(QDateTime::currentMSecsSinceEpoch()), 60000.0);
}

TEST_F(VideoRelayHandlerTest, ScalableFramesStopAtFortyUnconfirmedAndResumeOnAConfirmation)
{
    // The watcher confirms nothing, so 40 of the 45 frames reach it. The sender still gets 45
    // answers, or transmit() would fail.
    transmit(45, true);
    const auto events = m_watcher.client->receivedOf(NetworkMessageType::SvcVideoFrameEvent);
    ASSERT_EQ(events.size(), 40);

    // Confirming one event leaves 39 open. The first of the next two frames brings that back to 40
    // and the second is held off, which makes 41 in total and not 42.
    m_watcher.client->send(client_server_protocol::SvcVideoFrameEventConfirmationCommand(
        events.first().staticCast<client_server_protocol::SvcVideoFrameEvent>()->svcVideoFrameEventId(),
        QDateTime::currentMSecsSinceEpoch()));
    // The confirmation and the frames travel over different connections. Without this sync the new
    // frames could be handled first and be dropped.
    m_watcher.client->sync();
    transmit(2, true);
    EXPECT_EQ(framesOf(m_watcher, true), 41);
}

TEST_F(VideoRelayHandlerTest, TheSenderGetsItsOwnFramesOnlyWithVideoEchoOnAndWatching)
{
    // The sender now watches room 101, which it also streams to, but video echo is still off.
    m_sender.session->setUserIntercomSummary(UserIntercomSummary(10, {}, {}, {101}, {100, 101}));
    transmit(1, false);
    EXPECT_EQ(framesOf(m_sender, false), 0);

    // The third flag turns the video echo on. The test waits until the session shows the setting,
    // as a frame handled earlier would not be echoed.
    m_sender.client->send(client_server_protocol::SetUserSessionDiagnosticSettingsRequest(
        900, UserSessionDiagnosticSettings(false, false, true)));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return m_sender.session->userSessionDiagnosticSettings().isVideoEchoEnabled(); }));
    transmit(1, false);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return framesOf(m_sender, false) == 1; }));
    // One frame from each of the two transmissions: the echo setting changes nothing for the other
    // watchers.
    EXPECT_EQ(framesOf(m_watcher, false), 2);

    // Echo on, but the sender watches none of its streamed rooms.
    m_sender.session->setUserIntercomSummary(UserIntercomSummary(10, {}, {}, {102}, {100, 101}));
    transmit(1, false);
    // Syncs the sender before checking that nothing new came; the 1 is the frame echoed earlier.
    m_sender.client->sync();
    EXPECT_EQ(framesOf(m_sender, false), 1);
}

TEST_F(VideoRelayHandlerTest, ASenderStreamingNowhereReachesNoOne)
{
    // The watcher still watches rooms 100 and 101, so only the sender's empty list of streamed
    // rooms keeps the frames from it. The requests are answered all the same, which transmit()
    // depends on.
    m_sender.session->setUserIntercomSummary(UserIntercomSummary(10, {}, {}, {}, {}));
    transmit(2, true);
    transmit(2, false);
    EXPECT_EQ(framesOf(m_watcher, true) + framesOf(m_watcher, false), 0);
}

} // namespace
