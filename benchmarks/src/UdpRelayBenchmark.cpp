#include "BenchmarkSupport.h"
#include "UdpDatagramProcessor.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelationSet.h"
#include "crypt/AesCrypt.h"
#include "diagnostics/UdpPingRequest.h"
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

#include <functional>
#include <memory>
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

} // namespace

// One sender's Opus frames relayed to 10 listening members, each sealed under its own key;
// items are the datagrams that leave the relay (ten per frame).
static void BM_UdpRelay_OneSenderToTenRecipients(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    UdpDatagramProcessor processor;
    const quint16 port = udpRelayBenchFreePort();
    processor.restartUdpListener(HostPort(QStringLiteral("127.0.0.1"), port));

    std::vector<std::unique_ptr<UdpRelayBenchClient>> clients;
    QList<UserToRoomRelation> relations;
    for (int i = 0; i <= udpRelayBenchRecipientCount; ++i) {
        clients.push_back(std::make_unique<UdpRelayBenchClient>(i + 1));
        relations.append(UserToRoomRelation(i + 1, udpRelayBenchRoomId, UserToRoomRelationProperties()));
    }
    processor.setUserToRoomRelations(UserToRoomRelationSet(relations));
    UdpRelayBenchClient &sender = *clients.front();
    for (const auto &client : clients) {
        processor.createUdpConnection(client->userId, client->userSessionId, client->userSessionIdHash);
        processor.setUdpCryptKey(client->userSessionId, client->key);
        const bool isSender = client.get() == &sender;
        processor.setUserIntercomSummary(client->userSessionId,
            UserIntercomSummary(client->userId,
                isSender ? FlatSet<qint64>() : FlatSet<qint64> {udpRelayBenchRoomId},
                isSender ? FlatSet<qint64> {udpRelayBenchRoomId} : FlatSet<qint64>(), {}, {}));
        // The ping makes the relay learn the client's endpoint.
        bool answered = false;
        for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
            const qint64 before = client->received;
            client->socket.writeDatagram(
                client->datagram(client_server_protocol::UdpPingRequest(1)), QHostAddress::LocalHost, port);
            answered = benchmark_support::spinUntil([&] { return client->received > before; }, 100, 5);
        }
        if (!answered) {
            state.SkipWithError("the relay did not answer a ping");
            return;
        }
    }
    const QByteArray frameDatagram = sender.datagram(client_server_protocol::TransmitOpusFrameCommand(
        -1, SorbelAudioFrame(udpRelayBenchEncodedAudio(), 1, 960)));

    qint64 relayed = 0;
    for (auto _ : state) {
        qint64 startTotal = 0;
        for (int i = 1; i <= udpRelayBenchRecipientCount; ++i)
            startTotal += clients[size_t(i)]->received;
        for (int frame = 0; frame < udpRelayBenchFramesPerBatch; ++frame)
            sender.socket.writeDatagram(frameDatagram, QHostAddress::LocalHost, port);
        const qint64 target = startTotal + qint64(udpRelayBenchFramesPerBatch) * udpRelayBenchRecipientCount;
        const auto total = [&] {
            qint64 sum = 0;
            for (int i = 1; i <= udpRelayBenchRecipientCount; ++i)
                sum += clients[size_t(i)]->received;
            return sum;
        };
        benchmark_support::spinUntil([&] { return total() >= target; }, 2000, 5);
        relayed += total() - startTotal;
    }
    state.SetItemsProcessed(relayed);
    state.counters["lost_share"] = 1.0
        - double(relayed)
            / (double(state.iterations()) * udpRelayBenchFramesPerBatch * udpRelayBenchRecipientCount);
    state.counters["frame_bytes"] = double(frameDatagram.size());
}
BENCHMARK(BM_UdpRelay_OneSenderToTenRecipients)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
