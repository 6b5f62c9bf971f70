#include "UdpDatagramProcessor.h"
#include "UdpRelayTestClient.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationSet.h"
#include "crypt/AesCrypt.h"
#include "diagnostics/UdpPingRequest.h"
#include "impl/UdpConnection.h"
#include "prime/HostPort.h"
#include "prime/RandomUtil.h"
#include "serialization/ArgList.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/HexBytes.h"
#include "test_support/LogCapture.h"
#include "test_support/LoopbackPort.h"
#include "voip/AudioFrameEvent.h"
#include "voip/OpusFrameEvent.h"
#include "voip/TransmitAudioFrameCommand.h"
#include "voip/TransmitOpusFrameCommand.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using client_server_protocol::NetworkMessageType;
using udp_relay_test::UdpRelayTestClient;

namespace {

// The relay on 127.0.0.1 with sessions made as the server makes them.
class UdpDatagramProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_port = test_support::loopbackPortOutsideEphemeralRange();
        ASSERT_NE(m_port, 0);
        m_processor.restartUdpListener(HostPort(QStringLiteral("127.0.0.1"), m_port));
    }

    // Room id -> member user ids.
    void setMembers(const QMap<qint64, QList<qint64>> &members)
    {
        QList<UserToRoomRelation> relations;
        for (auto it = members.cbegin(); it != members.cend(); ++it) {
            for (const qint64 userId : it.value())
                relations.append(UserToRoomRelation(userId, it.key(), UserToRoomRelationProperties()));
        }
        m_processor.setUserToRoomRelations(UserToRoomRelationSet(relations));
    }

    void setRooms(UdpRelayTestClient *client, const QList<qint64> &receiveFrom, const QList<qint64> &streamTo)
    {
        m_processor.setUserIntercomSummary(client->userSessionId(),
            UserIntercomSummary(
                client->userId(), FlatSet<qint64>(receiveFrom), FlatSet<qint64>(streamTo), {}, {}));
    }

    // A session with its key and rooms whose endpoint the relay knows (its ping was answered).
    std::unique_ptr<UdpRelayTestClient> join(
        qint64 userId, const QList<qint64> &receiveFrom, const QList<qint64> &streamTo = {})
    {
        auto client = std::make_unique<UdpRelayTestClient>(userId);
        m_processor.createUdpConnection(userId, client->userSessionId(), client->userSessionIdHash());
        m_processor.setUdpCryptKey(client->userSessionId(), client->udpCryptKey());
        setRooms(client.get(), receiveFrom, streamTo);
        EXPECT_TRUE(client->ping(m_port));
        client->clearReceived();
        return client;
    }

    static void sendAudio(
        UdpRelayTestClient *sender, quint16 port, const QByteArray &data = QByteArray("voice"))
    {
        sender->sendMessage(
            port, client_server_protocol::TransmitAudioFrameCommand(OldSorbelAudioFrame(data, 7, 1000)));
    }

    static void sendOpus(UdpRelayTestClient *sender, quint16 port, qint64 roomId)
    {
        sender->sendMessage(port,
            client_server_protocol::TransmitOpusFrameCommand(
                roomId, SorbelAudioFrame(QByteArray("opus"), 3, 960)));
    }

    // Waits until each expected client has a datagram, then a little longer for strays.
    static bool settle(const QList<UdpRelayTestClient *> &expected)
    {
        const bool arrived = test_support::runEventLoopUntil([&] {
            for (const UdpRelayTestClient *client : expected) {
                if (client->received().isEmpty())
                    return false;
            }
            return true;
        });
        test_support::runEventLoopFor(150);
        return arrived;
    }

    // The channel id of the single frame event the client has received; 0 without one.
    static qint32 receivedChannelId(const UdpRelayTestClient &client)
    {
        if (client.received().size() != 1 || !client.received().first().message)
            return 0;
        const auto &message = *client.received().first().message;
        if (message.type() == NetworkMessageType::AudioFrameEvent)
            return static_cast<const client_server_protocol::AudioFrameEvent &>(message).audioChannelId();
        if (message.type() == NetworkMessageType::OpusFrameEvent)
            return static_cast<const client_server_protocol::OpusFrameEvent &>(message).ssrc();
        return 0;
    }

    UdpDatagramProcessor m_processor;
    quint16 m_port = 0;
};

} // namespace

TEST_F(UdpDatagramProcessorTest, PingIsAnsweredWithItsRequestIdFromTheRelayPort)
{
    const auto client = join(1, {});
    client->sendMessage(m_port, client_server_protocol::UdpPingRequest(4242));
    ASSERT_TRUE(client->waitForReceived(1));
    const udp_relay_test::ReceivedDatagram &reply = client->received().first();
    EXPECT_EQ(reply.senderAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(reply.senderPort, m_port);
    EXPECT_EQ(reply.userSessionId, client->userSessionId());
    ASSERT_TRUE(reply.message);
    ASSERT_EQ(reply.message->type(), NetworkMessageType::UdpPingResponse);
    const auto &response = static_cast<const client_server_protocol::UdpPingResponse &>(*reply.message);
    EXPECT_EQ(response.requestId(), 4242);
    EXPECT_FALSE(response.error().isError());
}

// A restart where the relay is bound keeps its socket: each ping, sent once and followed at
// once by a restart, is answered (a socket bound again would drop what waits to be read).
TEST_F(UdpDatagramProcessorTest, ARestartWhereTheRelayIsBoundKeepsItsSocket)
{
    const auto client = join(1, {});
    constexpr int Pings = 10;
    for (qint32 requestId = 1; requestId <= Pings; ++requestId) {
        client->sendMessage(m_port, client_server_protocol::UdpPingRequest(requestId));
        m_processor.restartUdpListener(HostPort(QStringLiteral("127.0.0.1"), m_port));
    }
    ASSERT_TRUE(client->waitForReceived(Pings));
    QList<qint32> answered;
    for (const udp_relay_test::ReceivedDatagram &reply : client->received()) {
        ASSERT_TRUE(reply.message);
        ASSERT_EQ(reply.message->type(), NetworkMessageType::UdpPingResponse);
        EXPECT_EQ(reply.senderPort, m_port);
        answered.append(
            static_cast<const client_server_protocol::UdpPingResponse &>(*reply.message).requestId());
    }
    std::sort(answered.begin(), answered.end());
    QList<qint32> expected;
    for (qint32 requestId = 1; requestId <= Pings; ++requestId)
        expected.append(requestId);
    EXPECT_EQ(answered, expected);
}

TEST_F(UdpDatagramProcessorTest, AudioReachesTheMembersWhoseReceiveSetMeetsTheSendersRooms)
{
    setMembers({{10, {1, 2, 3, 5}}, {11, {3}}, {12, {4, 5}}});
    const auto sender = join(1, {10}, {10});
    const auto listener = join(2, {10});
    const auto otherRoomListener = join(3, {11});
    const auto nonMember = join(4, {10, 12});
    const auto firstDevice = join(5, {10, 12});
    const auto secondDevice = join(5, {10});

    const struct
    {
        const char *name;
        UdpRelayTestClient *client;
        bool hearsWithEchoOff;
        bool hearsWithEchoOn;
    } cases[] = {
        {"member listening to the room", listener.get(), true, true},
        {"member whose receive set does not meet the rooms", otherRoomListener.get(), false, false},
        {"listener who is no member", nonMember.get(), false, false},
        {"first session of a user", firstDevice.get(), true, true},
        {"second session of that user", secondDevice.get(), true, true},
        {"the sender itself", sender.get(), false, true},
    };

    for (const bool echo : {false, true}) {
        m_processor.setVoiceEchoEnabled(sender->userSessionId(), echo);
        QList<UdpRelayTestClient *> expected;
        for (const auto &testCase : cases) {
            testCase.client->clearReceived();
            if (echo ? testCase.hearsWithEchoOn : testCase.hearsWithEchoOff)
                expected.append(testCase.client);
        }
        sendAudio(sender.get(), m_port);
        EXPECT_TRUE(settle(expected)) << "echo " << echo;

        for (const auto &testCase : cases) {
            const bool hears = echo ? testCase.hearsWithEchoOn : testCase.hearsWithEchoOff;
            const QList<udp_relay_test::ReceivedDatagram> &received = testCase.client->received();
            ASSERT_EQ(received.size(), hears ? 1 : 0) << testCase.name << ", echo " << echo;
            if (!hears)
                continue;
            // Sealed under the recipient's own key and naming the recipient's own session.
            EXPECT_EQ(received.first().userSessionId, testCase.client->userSessionId()) << testCase.name;
            ASSERT_TRUE(received.first().message) << testCase.name;
            ASSERT_EQ(received.first().message->type(), NetworkMessageType::AudioFrameEvent) << testCase.name;
            const auto &event
                = static_cast<const client_server_protocol::AudioFrameEvent &>(*received.first().message);
            EXPECT_EQ(event.senderUserId(), 1) << testCase.name;
            EXPECT_EQ(event.audioFrame().encodedData(), QByteArray("voice")) << testCase.name;
            EXPECT_EQ(received.first().senderPort, m_port) << testCase.name;
        }
    }
    // The two sessions of one user got datagrams of their own.
    EXPECT_NE(firstDevice->received().first().userSessionId, secondDevice->received().first().userSessionId);
}

TEST_F(UdpDatagramProcessorTest, EmptyStreamSetReachesNobodyAndTakesNoChannelId)
{
    setMembers({{10, {1, 2, 3}}});
    const auto silent = join(1, {}, {});
    const auto listener = join(2, {10});
    const auto talker = join(3, {}, {10});

    sendAudio(silent.get(), m_port);
    sendOpus(silent.get(), m_port, -1);
    EXPECT_TRUE(settle({}));
    EXPECT_TRUE(listener->received().isEmpty());

    sendAudio(talker.get(), m_port);
    ASSERT_TRUE(settle({listener.get()}));
    const qint32 talkerChannelId = receivedChannelId(*listener);
    ASSERT_NE(talkerChannelId, 0);
    listener->clearReceived();

    // The silent session's first channel id is the next one: its frames took none.
    setRooms(silent.get(), {}, {10});
    sendAudio(silent.get(), m_port);
    ASSERT_TRUE(settle({listener.get()}));
    EXPECT_EQ(receivedChannelId(*listener), talkerChannelId + 1);
}

TEST_F(UdpDatagramProcessorTest, ChannelIdsAreSharedByTheStreamSetAndKeptPerRoom)
{
    setMembers({{10, {1, 2}}, {20, {1, 2}}});
    const auto sender = join(1, {}, {10});
    const auto listener = join(2, {10, 20});

    const auto channelIdOf = [&](const std::function<void()> &send) {
        listener->clearReceived();
        send();
        EXPECT_TRUE(settle({listener.get()}));
        return receivedChannelId(*listener);
    };
    const qint32 audio = channelIdOf([&] { sendAudio(sender.get(), m_port); });
    const qint32 opusStreamSet = channelIdOf([&] { sendOpus(sender.get(), m_port, -1); });
    const qint32 opusRoom = channelIdOf([&] { sendOpus(sender.get(), m_port, 20); });
    const qint32 opusRoomAgain = channelIdOf([&] { sendOpus(sender.get(), m_port, 20); });
    const qint32 audioAgain = channelIdOf([&] { sendAudio(sender.get(), m_port); });

    EXPECT_NE(audio, 0);
    EXPECT_EQ(opusStreamSet, audio);
    EXPECT_NE(opusRoom, audio);
    EXPECT_NE(opusRoom, 0);
    EXPECT_EQ(opusRoomAgain, opusRoom);
    EXPECT_EQ(audioAgain, audio);
}

TEST(UdpConnectionTest, FirstChannelIdOfTheProcessIsOne)
{
    // A fresh process: the counter of channel ids starts there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            udp_datagram_processor_impl::UdpConnection first(1, QByteArray(32, 'a'), QByteArray(16, 'b'));
            udp_datagram_processor_impl::UdpConnection second(2, QByteArray(32, 'c'), QByteArray(16, 'd'));
            const bool ok = first.channelId(-1) == 1 && first.channelId(20) == 2 && second.channelId(-1) == 3
                && first.channelId(-1) == 1 && first.channelId(20) == 2;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(UdpDatagramProcessorTest, OldFrameHeaderLeavesNormalised)
{
    setMembers({{10, {1, 2}}});
    const auto sender = join(1, {}, {10});
    const auto listener = join(2, {10});

    // Header byte 1 is 02 instead of 01; time stamp 1000, sequence number 7, data AA BB CC.
    const QByteArray clientFrame
        = test_support::hex("01 02 80 BB 01 0A 00 E803000000000000 0700000000000000 AABBCC");
    ArgList commandArgs;
    commandArgs.appendByteArray(clientFrame);
    sender->sendMessageBytes(m_port, test_support::hex("A100") + commandArgs.toByteArray());
    ASSERT_TRUE(settle({listener.get()}));
    ASSERT_EQ(listener->received().size(), 1);

    const QByteArray eventBytes = listener->received().first().messageBytes;
    ASSERT_EQ(eventBytes.left(2), test_support::hex("A200"));
    ArgList eventArgs;
    ASSERT_TRUE(ArgList::fromByteArray(eventBytes.mid(2), &eventArgs));
    QByteArray relayedFrame;
    ASSERT_TRUE(eventArgs.getByteArray(2, &relayedFrame));
    EXPECT_EQ(
        relayedFrame, test_support::hex("01 01 80 BB 01 0A 00 E803000000000000 0700000000000000 AABBCC"));
}

TEST_F(UdpDatagramProcessorTest, OnlyMembersReachAndHearARoom)
{
    setMembers({{10, {1, 2}}, {30, {2}}});
    const auto sender = join(1, {10}, {10});
    const auto listener = join(2, {10, 30}, {10});

    // A room of the frame's own that the sender is no member of: nobody.
    sendOpus(sender.get(), m_port, 30);
    EXPECT_TRUE(settle({}));
    EXPECT_TRUE(listener->received().isEmpty());

    // Both members: each hears the other.
    sendOpus(sender.get(), m_port, 10);
    sendAudio(listener.get(), m_port);
    EXPECT_TRUE(settle({listener.get(), sender.get()}));
    EXPECT_EQ(listener->received().size(), 1);
    EXPECT_EQ(sender->received().size(), 1);

    // The listener leaves room 10: from the next frame on it neither hears nor reaches it.
    setMembers({{10, {1}}, {30, {2}}});
    listener->clearReceived();
    sender->clearReceived();
    sendAudio(sender.get(), m_port);
    sendOpus(sender.get(), m_port, 10);
    sendAudio(listener.get(), m_port);
    sendOpus(listener.get(), m_port, 10);
    EXPECT_TRUE(settle({}));
    EXPECT_TRUE(listener->received().isEmpty());
    EXPECT_TRUE(sender->received().isEmpty());

    // Back in the room, the next frame reaches it again.
    setMembers({{10, {1, 2}}, {30, {2}}});
    sendAudio(sender.get(), m_port);
    EXPECT_TRUE(settle({listener.get()}));
    EXPECT_EQ(listener->received().size(), 1);
}

TEST_F(UdpDatagramProcessorTest, UnauthenticatedDatagramLeavesTheEndpointWhereItWas)
{
    setMembers({{10, {1, 2}}});
    const auto sender = join(1, {}, {10});
    const auto listener = join(2, {10});

    const struct
    {
        const char *name;
        bool wrongKey;
        bool wrongInnerSessionId;
    } cases[] = {
        {"another key", true, false},
        {"another inner session id", false, true},
    };
    for (const auto &testCase : cases) {
        // Someone else who knows the listener's hash, from a socket of its own.
        UdpRelayTestClient forger(2, listener->userSessionId(), listener->udpCryptKey());
        const QByteArray key = testCase.wrongKey ? AesCrypt::generateCryptKey() : listener->udpCryptKey();
        const QByteArray innerId
            = testCase.wrongInnerSessionId ? RandomUtil::randomBytes(32) : listener->userSessionId();
        forger.sendRaw(m_port,
            forger.sealedDatagram(
                client_server_protocol::UdpPingRequest(5).toByteArray(false), key, innerId));
        EXPECT_TRUE(settle({}));
        EXPECT_TRUE(forger.received().isEmpty()) << testCase.name;

        listener->clearReceived();
        sendAudio(sender.get(), m_port);
        EXPECT_TRUE(settle({listener.get()})) << testCase.name;
        EXPECT_EQ(listener->received().size(), 1) << testCase.name;
        EXPECT_TRUE(forger.received().isEmpty()) << testCase.name;
    }
}

TEST_F(UdpDatagramProcessorTest, SessionWithoutKeyLogsAndGetsNothing)
{
    setMembers({{10, {1, 2, 3}}});
    const auto sender = join(1, {}, {10});
    const auto listener = join(2, {10});
    test_support::LogCapture log;

    // The listener's key is gone: frames to it are not sent.
    m_processor.setUdpCryptKey(listener->userSessionId(), QByteArray());
    sendAudio(sender.get(), m_port);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return log.contains(QtCriticalMsg, "Invalid crypt key size."); }));
    test_support::runEventLoopFor(150);
    EXPECT_TRUE(listener->received().isEmpty());

    // A session that has not got its key yet: its datagrams are dropped after the same line.
    UdpRelayTestClient newcomer(3);
    m_processor.createUdpConnection(3, newcomer.userSessionId(), newcomer.userSessionIdHash());
    log.clear();
    newcomer.sendMessage(m_port, client_server_protocol::UdpPingRequest(9));
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return log.contains(QtCriticalMsg, "Invalid crypt key size."); }));
    test_support::runEventLoopFor(150);
    EXPECT_TRUE(newcomer.received().isEmpty());
}

TEST_F(UdpDatagramProcessorTest, DatagramsOfUnknownSessionsWriteABoundedLog)
{
    const auto known = join(1, {});
    test_support::LogCapture log;
    UdpRelayTestClient stranger(9);
    for (int i = 0; i < 10000; ++i) {
        ArgList outer;
        outer.appendByteArray(RandomUtil::randomBytes(16));
        outer.appendByteArray(RandomUtil::randomBytes(40));
        stranger.sendRaw(m_port, outer.toByteArray());
        if (i % 100 == 99)
            test_support::runEventLoopFor(1);
    }
    // The known session's ping comes after them.
    EXPECT_TRUE(known->ping(m_port));
    const auto lines = log.linesContaining(QStringLiteral("UdpConnection not found by userSessionIdHash"));
    EXPECT_GE(lines.size(), 1);
    EXPECT_LE(lines.size(), 2);
    EXPECT_EQ(lines.first().type, QtWarningMsg);
}

TEST_F(UdpDatagramProcessorTest, ReplayedDatagramsAreDroppedBeforeAndAfterTheVictimsNextOne)
{
    setMembers({{10, {1, 2, 3}}});
    const auto talker = join(1, {}, {10});
    const auto victim = join(2, {10}, {10});
    const auto listener = join(3, {10});
    // Whoever sees the victim's datagrams on the way: here a socket of its own that can open
    // what the relay would send it.
    UdpRelayTestClient replayer(2, victim->userSessionId(), victim->udpCryptKey());

    // Two datagrams of the victim, captured as they went: a ping and a voice frame.
    const QByteArray capturedPing
        = victim->sealedDatagram(client_server_protocol::UdpPingRequest(55).toByteArray(false),
            victim->udpCryptKey(), victim->userSessionId());
    const QByteArray capturedVoice = victim->sealedDatagram(
        client_server_protocol::TransmitAudioFrameCommand(OldSorbelAudioFrame(QByteArray("hello"), 1, 1000))
            .toByteArray(false),
        victim->udpCryptKey(), victim->userSessionId());
    victim->sendRaw(m_port, capturedPing);
    victim->sendRaw(m_port, capturedVoice);
    ASSERT_TRUE(settle({victim.get(), listener.get()}));
    ASSERT_EQ(victim->messagesOf(NetworkMessageType::UdpPingResponse).size(), 1);
    ASSERT_EQ(listener->messagesOf(NetworkMessageType::AudioFrameEvent).size(), 1);

    const auto replayAndCheck = [&](const char *when) {
        SCOPED_TRACE(when);
        victim->clearReceived();
        listener->clearReceived();
        replayer.sendRaw(m_port, capturedPing);
        replayer.sendRaw(m_port, capturedVoice);
        // The talker's next frame still reaches the victim, and the listener hears it alone.
        sendAudio(talker.get(), m_port, QByteArray("talker"));
        ASSERT_TRUE(settle({victim.get(), listener.get()}));
        EXPECT_TRUE(replayer.received().isEmpty());
        ASSERT_EQ(victim->received().size(), 1);
        ASSERT_EQ(listener->received().size(), 1);
        for (const UdpRelayTestClient *client : {victim.get(), listener.get()}) {
            const auto frames = client->messagesOf(NetworkMessageType::AudioFrameEvent);
            ASSERT_EQ(frames.size(), 1);
            EXPECT_EQ(
                static_cast<const client_server_protocol::AudioFrameEvent &>(*frames.first()).senderUserId(),
                1);
        }
    };
    replayAndCheck("before the victim's next datagram");

    ASSERT_TRUE(victim->ping(m_port, 56));
    replayAndCheck("after the victim's next datagram");

    // The same key given again keeps what the relay has seen under it.
    m_processor.setUdpCryptKey(victim->userSessionId(), victim->udpCryptKey());
    replayAndCheck("after the same key was set again");
}

// Whoever knows a session's hash (it travels in clear) can send such datagrams at will: each
// kind gives about one line per ten seconds, whatever their number.
TEST_F(UdpDatagramProcessorTest, BadDatagramsOfKnownSessionsWriteABoundedLog)
{
    const auto known = join(1, {});
    UdpRelayTestClient keyless(2);
    m_processor.createUdpConnection(2, keyless.userSessionId(), keyless.userSessionIdHash());
    const QByteArray captured
        = known->sealedDatagram(client_server_protocol::UdpPingRequest(66).toByteArray(false),
            known->udpCryptKey(), known->userSessionId());

    const auto outerList = [](const QByteArray &hash, const QByteArray &sealed) {
        ArgList outer;
        outer.appendByteArray(hash);
        outer.appendByteArray(sealed);
        return outer.toByteArray();
    };
    const struct
    {
        const char *text;
        QtMsgType type;
        QByteArray datagram;
    } cases[] = {
        {"Insufficient input data", QtCriticalMsg,
            outerList(known->userSessionIdHash(), RandomUtil::randomBytes(5))},
        {"Invalid crypt key size.", QtCriticalMsg,
            outerList(keyless.userSessionIdHash(), RandomUtil::randomBytes(40))},
        {"Replayed UDP datagram dropped", QtWarningMsg, captured},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        test_support::LogCapture log;
        known->clearReceived();
        QElapsedTimer elapsed;
        elapsed.start();
        UdpRelayTestClient flooder(9);
        for (int i = 0; i < 10000; ++i) {
            flooder.sendRaw(m_port, testCase.datagram);
            if (i % 100 == 99)
                test_support::runEventLoopFor(1);
        }
        // The known session's ping comes after them.
        ASSERT_TRUE(known->ping(m_port, 67));
        const auto lines = log.linesContaining(QString::fromLatin1(testCase.text));
        ASSERT_GE(lines.size(), 1);
        EXPECT_LE(lines.size(), 2 + elapsed.elapsed() / 10000);
        EXPECT_EQ(lines.first().type, testCase.type);
    }
    // The captured ping was answered once, when it was new; its replays never.
    EXPECT_TRUE(known->messagesOf(NetworkMessageType::UdpPingResponse).size() == 1);
}

// A session sending far more than its bound gets the bound relayed; a listener that many
// talk to gets its own bound. The bound is low, so that the test client sends ten times it
// even where it gets little of a loaded machine (sealing each datagram costs it some time).
TEST_F(UdpDatagramProcessorTest, RateBoundsCapWhatOneSessionSendsAndWhatOneEndpointGets)
{
    constexpr qint64 bound = 10;
    constexpr qint64 unbounded = 1000000;
    const struct
    {
        const char *name;
        UdpRelayRateLimits limits;
        int talkers;
    } cases[] = {
        {"one talker over the accepted bound", {bound, unbounded}, 1},
        {"two talkers to one listener over the sent bound", {unbounded, bound}, 2},
    };
    qint64 userId = 0;
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_processor.setRateLimits(testCase.limits);
        const auto listener = join(++userId, {10});
        const auto observer = join(++userId, {});
        std::vector<std::unique_ptr<UdpRelayTestClient>> talkers;
        QList<qint64> members {listener->userId()};
        for (int i = 0; i < testCase.talkers; ++i) {
            talkers.push_back(join(++userId, {}, {10}));
            members.append(talkers.back()->userId());
        }
        setMembers({{10, members}});
        ASSERT_TRUE(observer->ping(m_port, 1));
        listener->clearReceived();

        // Sent until the relay has taken in far more than the bound lets through in the time
        // it took; each round ends when the observer's ping behind it is answered.
        QElapsedTimer elapsed;
        elapsed.start();
        qint64 sent = 0;
        for (qint32 round = 2; elapsed.elapsed() < 1000 || sent < 10 * bound * (1 + elapsed.elapsed() / 1000);
             ++round) {
            ASSERT_LT(elapsed.elapsed(), 60000);
            for (int i = 0; i < 500; ++i) {
                for (const auto &talker : talkers)
                    sendAudio(talker.get(), m_port);
                sent += testCase.talkers;
                if (i % 100 == 99)
                    test_support::runEventLoopFor(1);
            }
            ASSERT_TRUE(observer->ping(m_port, round));
        }
        // The first second's worth passes at once.
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return listener->received().size() >= bound; }));
        const qint64 received = listener->received().size();
        const qint64 allowed = bound + bound * (elapsed.elapsed() + 999) / 1000 + 2;
        EXPECT_LE(received, allowed) << sent << " sent in " << elapsed.elapsed() << " ms";
        EXPECT_LT(received * 5, sent);
    }
}

// The accepted bound counts only datagrams that opened under the session's key: forged ones
// with its hash, a hundred before each genuine frame, cannot use it up and silence the session.
TEST_F(UdpDatagramProcessorTest, ForgedDatagramsDoNotUseUpTheSessionsBound)
{
    m_processor.setRateLimits({20, 1000000});
    setMembers({{10, {1, 2}}});
    const auto talker = join(1, {}, {10});
    const auto listener = join(2, {10});
    const auto observer = join(3, {});
    UdpRelayTestClient forger(1, talker->userSessionId(), AesCrypt::generateCryptKey());
    constexpr int genuineFrames = 10;
    for (int round = 0; round < genuineFrames; ++round) {
        for (int i = 0; i < 100; ++i)
            forger.sendMessage(m_port,
                client_server_protocol::TransmitAudioFrameCommand(
                    OldSorbelAudioFrame(QByteArray("forged"), 1, 1000)));
        sendAudio(talker.get(), m_port, QByteArray("genuine"));
        // Answered once the round before it is handled.
        ASSERT_TRUE(observer->ping(m_port, 100 + round));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->received().size() >= genuineFrames; }))
        << listener->received().size();
    for (const udp_relay_test::ReceivedDatagram &received : listener->received()) {
        ASSERT_TRUE(received.message);
        EXPECT_EQ(static_cast<const client_server_protocol::AudioFrameEvent &>(*received.message)
                      .audioFrame()
                      .encodedData(),
            QByteArray("genuine"));
    }
}

TEST_F(UdpDatagramProcessorTest, RecordsAreMadeOnceAndDeletedOnce)
{
    const auto client = join(1, {});
    test_support::LogCapture log;
    m_processor.createUdpConnection(1, client->userSessionId(), client->userSessionIdHash());
    m_processor.deleteUdpConnectionByUserSessionId(client->userSessionId());
    m_processor.deleteUdpConnectionByUserSessionId(client->userSessionId());
    // Calls reach the relay thread in their order, but a datagram may be read before calls
    // queued earlier: a session made after the deletes and answered shows they are done.
    join(2, {});
    // The record is gone: its datagrams are no session's.
    client->sendMessage(m_port, client_server_protocol::UdpPingRequest(3));
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return log.contains(QtWarningMsg, "UdpConnection not found by userSessionIdHash"); }));
    EXPECT_EQ(
        log.linesContaining("This UdpConnectionPool contains UdpConnection with given userSessionId").size(),
        1);
    EXPECT_EQ(log.linesContaining("UdpConnection not found by userSessionId").size()
            - log.linesContaining("UdpConnection not found by userSessionIdHash").size(),
        1);
    EXPECT_TRUE(client->received().isEmpty());
}

TEST(UdpDatagramProcessorBindTest, AnAddressInUseLogsAndEndsTheEventLoopWithOne)
{
    QUdpSocket occupant;
    ASSERT_TRUE(occupant.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const HostPort address(QStringLiteral("127.0.0.1"), occupant.localPort());
    test_support::LogCapture log;
    UdpDatagramProcessor processor;
    processor.restartUdpListener(address);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(-2); });
    EXPECT_EQ(loop.exec(), 1);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Failed to bind UDP socket to: " + address.toAddressString()));
}

TEST(UdpDatagramProcessorBindTest, BindingLogsTheAddress)
{
    const quint16 port = test_support::loopbackPortOutsideEphemeralRange();
    const HostPort address(QStringLiteral("127.0.0.1"), port);
    test_support::LogCapture log;
    UdpDatagramProcessor processor;
    processor.restartUdpListener(address);
    processor.restartUdpListener(address);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return log.linesContaining("Successfully bound to " + address.toAddressString()
                      + ". Waiting for incoming datagrams.")
                   .size()
            == 2;
    }));
}

// A relay made and destroyed at once, its thread told to quit before its loop runs, leaves
// nothing behind: the leak check at the end of the run sees to it.
TEST(UdpDatagramProcessorLifetimeTest, RelayMadeAndDestroyedAtOnceLeavesNothing)
{
    for (int i = 0; i < 20; ++i) {
        UdpDatagramProcessor processor;
    }
}
