#include "BenchmarkSupport.h"
#include "UdpDatagramProcessor.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationSet.h"
#include "crypt/AesCrypt.h"
#include "diagnostics/UdpPingRequest.h"
#include "impl/UdpReplayWindow.h"
#include "prime/HostPort.h"
#include "prime/RandomUtil.h"
#include "serialization/ArgList.h"
#include "voip/OpusFrameEvent.h"
#include "voip/TransmitOpusFrameCommand.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QHostAddress>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int udpRelayBenchRecipientCount = 10;
constexpr int udpRelayBenchFramesPerBatch = 64;
constexpr qint64 udpRelayBenchRoomId = 10;
// A 20 ms Opus frame at about 64 kbit/s.
const QByteArray &udpRelayBenchEncodedAudio()
{
    static const QByteArray data(160, 'a');
    return data;
}

// One session of the relay: ids, key and a UDP socket on 127.0.0.1 that counts datagrams.
struct UdpRelayBenchClient
{
    explicit UdpRelayBenchClient(qint64 id)
        : userId(id)
        , userSessionId(RandomUtil::randomBytes(32))
        , userSessionIdHash(QCryptographicHash::hash(userSessionId, QCryptographicHash::Sha1).left(16))
        , key(AesCrypt::generateCryptKey())
    {
        socket.bind(QHostAddress::LocalHost, 0);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            char buffer[2048];
            while (socket.hasPendingDatagrams()) {
                if (socket.readDatagram(buffer, sizeof buffer) < 0)
                    break;
                ++received;
            }
        });
    }

    QByteArray datagram(const client_server_protocol::NetworkMessage &message)
    {
        ArgList inner;
        inner.appendByteArray(userSessionId);
        inner.appendByteArray(message.toByteArray(false));
        ArgList outer;
        outer.appendByteArray(userSessionIdHash);
        outer.appendByteArray(cipher.encrypt(inner.toByteArray(), key));
        return outer.toByteArray();
    }

    qint64 userId;
    QByteArray userSessionId;
    QByteArray userSessionIdHash;
    QByteArray key;
    AesCrypt cipher;
    QUdpSocket socket;
    qint64 received = 0;
};

quint16 udpRelayBenchFreePort()
{
    QUdpSocket udp;
    udp.bind(QHostAddress::LocalHost, 0);
    return udp.localPort();
}

// The relay with its session records set up: one sender streaming to room 10 and
// `recipientCount` listening members; every session's endpoint is known (its ping was answered). The rate
// bounds are lifted, so that the figures are the relay's own throughput.
struct UdpRelayBenchWorld
{
    explicit UdpRelayBenchWorld(int recipientCount)
    {
        benchmark_support::ensureApplication();
        processor.setRateLimits(UdpRelayRateLimits {1000000000, 1000000000});
        port = udpRelayBenchFreePort();
        processor.restartUdpListener(HostPort(QStringLiteral("127.0.0.1"), port));
        QList<UserToRoomRelation> relations;
        for (int i = 0; i <= recipientCount; ++i) {
            clients.push_back(std::make_unique<UdpRelayBenchClient>(i + 1));
            relations.append(UserToRoomRelation(i + 1, udpRelayBenchRoomId, UserToRoomRelationProperties()));
        }
        processor.setUserToRoomRelations(UserToRoomRelationSet(relations));
        for (const auto &client : clients) {
            processor.createUdpConnection(client->userId, client->userSessionId, client->userSessionIdHash);
            processor.setUdpCryptKey(client->userSessionId, client->key);
            const bool isSender = client.get() == &sender();
            processor.setUserIntercomSummary(client->userSessionId,
                UserIntercomSummary(client->userId,
                    isSender ? FlatSet<qint64>() : FlatSet<qint64> {udpRelayBenchRoomId},
                    isSender ? FlatSet<qint64> {udpRelayBenchRoomId} : FlatSet<qint64>(), {}, {}));
            if (!ping(*client))
                return;
        }
        ready = true;
    }

    UdpRelayBenchClient &sender() { return *clients.front(); }

    // Pings until answered: the relay learns the client's endpoint.
    bool ping(UdpRelayBenchClient &client)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const qint64 before = client.received;
            client.socket.writeDatagram(
                client.datagram(client_server_protocol::UdpPingRequest(1)), QHostAddress::LocalHost, port);
            if (benchmark_support::spinUntil([&] { return client.received > before; }, 100, 5))
                return true;
        }
        return false;
    }

    qint64 receivedByRecipients() const
    {
        qint64 sum = 0;
        for (size_t i = 1; i < clients.size(); ++i)
            sum += clients[i]->received;
        return sum;
    }

    UdpDatagramProcessor processor;
    quint16 port = 0;
    std::vector<std::unique_ptr<UdpRelayBenchClient>> clients;
    bool ready = false;
};

QByteArray udpRelayBenchFrameDatagram(UdpRelayBenchClient &sender)
{
    return sender.datagram(client_server_protocol::TransmitOpusFrameCommand(
        -1, SorbelAudioFrame(udpRelayBenchEncodedAudio(), 1, 960)));
}

} // namespace

// One sender's Opus frames relayed to 10 listening members, each sealed under its own key;
// items are the datagrams that leave the relay (ten per frame). Every frame is a datagram of
// its own, sealed with a fresh vector as a client does (a datagram sent twice is a replay), so
// each passes the sender's replay window: the check before opening it and the record after.
static void BM_UdpRelay_OneSenderToTenRecipients(benchmark::State &state)
{
    UdpRelayBenchWorld world(udpRelayBenchRecipientCount);
    if (!world.ready) {
        state.SkipWithError("the relay did not answer a ping");
        return;
    }
    UdpRelayBenchClient &sender = world.sender();
    std::vector<QByteArray> batch(udpRelayBenchFramesPerBatch);
    qint64 relayed = 0;
    for (auto _ : state) {
        for (QByteArray &datagram : batch)
            datagram = udpRelayBenchFrameDatagram(sender);
        const qint64 startTotal = world.receivedByRecipients();
        for (const QByteArray &datagram : batch)
            sender.socket.writeDatagram(datagram, QHostAddress::LocalHost, world.port);
        const qint64 target = startTotal + qint64(udpRelayBenchFramesPerBatch) * udpRelayBenchRecipientCount;
        benchmark_support::spinUntil([&] { return world.receivedByRecipients() >= target; }, 2000, 5);
        relayed += world.receivedByRecipients() - startTotal;
    }
    state.SetItemsProcessed(relayed);
    state.counters["lost_share"] = 1.0
        - double(relayed)
            / (double(state.iterations()) * udpRelayBenchFramesPerBatch * udpRelayBenchRecipientCount);
    state.counters["frame_bytes"] = double(udpRelayBenchFrameDatagram(sender).size());
}
BENCHMARK(BM_UdpRelay_OneSenderToTenRecipients)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A flood of one captured frame replayed to the same relay: each replay is dropped by the
// sender's window before it is opened. Items are the datagrams the relay takes in; each batch
// ends with a fresh ping of the sender, answered once the replays before it are handled.
static void BM_UdpRelay_ReplayFloodDropped(benchmark::State &state)
{
    UdpRelayBenchWorld world(udpRelayBenchRecipientCount);
    if (!world.ready) {
        state.SkipWithError("the relay did not answer a ping");
        return;
    }
    UdpRelayBenchClient &sender = world.sender();
    // The captured frame is relayed once, when it is new.
    const QByteArray captured = udpRelayBenchFrameDatagram(sender);
    const qint64 beforeCaptured = world.receivedByRecipients();
    sender.socket.writeDatagram(captured, QHostAddress::LocalHost, world.port);
    if (!benchmark_support::spinUntil(
            [&] { return world.receivedByRecipients() == beforeCaptured + udpRelayBenchRecipientCount; },
            5000, 5)) {
        state.SkipWithError("the captured frame was not relayed");
        return;
    }
    qint64 taken = 0;
    bool lostPing = false;
    for (auto _ : state) {
        const qint64 relayedBefore = world.receivedByRecipients();
        for (int frame = 0; frame < udpRelayBenchFramesPerBatch; ++frame)
            sender.socket.writeDatagram(captured, QHostAddress::LocalHost, world.port);
        lostPing |= !world.ping(sender);
        taken += udpRelayBenchFramesPerBatch + 1;
        if (world.receivedByRecipients() != relayedBefore) {
            state.SkipWithError("a replay was relayed");
            return;
        }
    }
    state.SetItemsProcessed(taken);
    state.counters["lost_pings"] = lostPing ? 1 : 0;
}
BENCHMARK(BM_UdpRelay_ReplayFloodDropped)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The baseline: the cipher work of the same frames alone, one opening of the sender's block
// and ten sealings of the recipient's block per frame, with the same sizes; items as above.
static void BM_UdpRelay_BareAesCrypt(benchmark::State &state)
{
    UdpRelayBenchClient sender(1);
    const QByteArray frameDatagram = sender.datagram(client_server_protocol::TransmitOpusFrameCommand(
        -1, SorbelAudioFrame(udpRelayBenchEncodedAudio(), 1, 960)));
    ArgList outer;
    ArgList::fromByteArray(frameDatagram, &outer);
    QByteArray sealed;
    outer.getByteArray(1, &sealed);

    ArgList recipientPlain;
    recipientPlain.appendByteArray(RandomUtil::randomBytes(32));
    recipientPlain.appendByteArray(
        client_server_protocol::OpusFrameEvent(1, 1, SorbelAudioFrame(udpRelayBenchEncodedAudio(), 1, 960))
            .toByteArray(false));
    const QByteArray plain = recipientPlain.toByteArray();
    std::vector<QByteArray> keys;
    for (int i = 0; i < udpRelayBenchRecipientCount; ++i)
        keys.push_back(AesCrypt::generateCryptKey());
    AesCrypt cipher;
    for (auto _ : state) {
        for (int frame = 0; frame < udpRelayBenchFramesPerBatch; ++frame) {
            benchmark::DoNotOptimize(cipher.decrypt(sealed, sender.key));
            for (const QByteArray &key : keys)
                benchmark::DoNotOptimize(cipher.encrypt(plain, key));
        }
    }
    state.SetItemsProcessed(state.iterations() * udpRelayBenchFramesPerBatch * udpRelayBenchRecipientCount);
    state.counters["plain_bytes"] = double(plain.size());
}
BENCHMARK(BM_UdpRelay_BareAesCrypt)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The replay window's share of one datagram beside the cipher's: checking a fresh vector and
// recording it in a full window (the steady state of a session that talks), which forgets
// the oldest; the drawing of the random vector is included. Items are datagrams.
static void BM_UdpRelay_ReplayWindowCheckAndRecord(benchmark::State &state)
{
    udp_datagram_processor_impl::UdpReplayWindow window;
    std::mt19937_64 random(7);
    char iv[udp_datagram_processor_impl::UdpReplayWindow::IvLength];
    const auto nextVector = [&random, &iv] {
        const quint64 halves[2] = {random(), random()};
        memcpy(iv, halves, sizeof iv);
    };
    while (window.size() < window.capacity()) {
        nextVector();
        window.insert(iv);
    }
    for (auto _ : state) {
        nextVector();
        if (!window.contains(iv))
            window.insert(iv);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["window_KiB"] = double(window.capacity() * (8 + 2 * 2)) / 1024.0;
}
BENCHMARK(BM_UdpRelay_ReplayWindowCheckAndRecord);

// The cipher's share of one datagram: opening the sender's sealed frame once. Items are
// datagrams.
static void BM_UdpRelay_BareAesOpenOneFrame(benchmark::State &state)
{
    UdpRelayBenchClient sender(1);
    ArgList outer;
    ArgList::fromByteArray(udpRelayBenchFrameDatagram(sender), &outer);
    QByteArray sealed;
    outer.getByteArray(1, &sealed);
    AesCrypt cipher;
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.decrypt(sealed, sender.key));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UdpRelay_BareAesOpenOneFrame);

// Members added one by one to a room of 300,000, each change passed to the relay as the main
// thread passes it: part 0 the whole table per change (the table the relay holds shared with
// the main thread's copy, which the change detaches, and rebuilt by the relay), part 1 the one
// change. The time runs until the relay has applied the last change.
void BM_UdpRelay_MembershipChangesOfALargeRoom(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    const bool passesChanges = state.range(0) == 1;
    state.SetLabel(passesChanges ? "a change per change" : "the whole table per change");
    constexpr qint64 MemberCount = 300000;
    constexpr int ChangeCount = 100;
    QList<UserToRoomRelation> relations;
    relations.reserve(MemberCount);
    for (qint64 userId = 1; userId <= MemberCount; ++userId)
        relations.append(UserToRoomRelation(userId, udpRelayBenchRoomId, UserToRoomRelationProperties()));
    UdpDatagramProcessor processor;
    for (auto _ : state) {
        state.PauseTiming();
        UserToRoomRelationSet table(relations);
        processor.setUserToRoomRelations(table);
        processor.roomMemberTable().get();
        state.ResumeTiming();
        for (qint64 userId = MemberCount + 1; userId <= MemberCount + ChangeCount; ++userId) {
            if (passesChanges) {
                processor.addRoomMembers(udpRelayBenchRoomId, {userId});
            } else {
                table.insert(UserToRoomRelation(userId, udpRelayBenchRoomId, UserToRoomRelationProperties()));
                processor.setUserToRoomRelations(table);
            }
        }
        const auto members = processor.roomMemberTable().get();
        if (members.value(udpRelayBenchRoomId).size() != MemberCount + ChangeCount)
            state.SkipWithError("the relay missed a change");
    }
    state.counters["changes"] = ChangeCount;
}
BENCHMARK(BM_UdpRelay_MembershipChangesOfALargeRoom)
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
