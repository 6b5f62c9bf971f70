// Presence and ping messages through the wire form (encoding with toByteArray, decoding with
// createFromByteArray), beside the bare presence-map form of NetworkMessageUtil on the same
// map: the cost the message classes, the argument list around the map and the class table
// add to the most frequent messages on the wire.
//   - a PresenceStatusesResponse for 10,000 users (90,000 map bytes), plain and compressed;
//   - a PresenceStatusChangedEvent for one user, as every status change fans out;
//   - a TcpPingRequest and its TcpPingResponse, as every client sends them.
#include "PresenceStatus.h"
#include "core/NetworkMessage.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "impl/NetworkMessageUtil.h"
#include "presence_status/PresenceStatusChangedEvent.h"
#include "presence_status/PresenceStatusesResponse.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QMap>

#include <memory>

namespace {

// Times how long it takes to turn presence and ping messages into bytes and back, in one process
// and without a socket. presenceBenchmarkMap makes the same input for the message and the bare-map
// benchmarks, so their times can be set against each other. The presence benchmarks hand their
// loops to two shared helpers, while the ping benchmark runs its own, as it times two messages per
// pass. Inputs are built before the timed loops, so their construction is not measured.
constexpr qint64 PresenceBenchmarkUserCount = 10000;

// Builds the same map on every call. The keys rise in steps of 3 and never collide, so the map
// holds exactly userCount entries; a count of 0 gives an empty map.
QMap<qint64, PresenceStatus> presenceBenchmarkMap(qint64 userCount)
{
    static const PresenceStatus statuses[]
        = {PresenceStatus::Offline, PresenceStatus::Available, PresenceStatus::Away,
            PresenceStatus::BusyWorking, PresenceStatus::Sleeping, PresenceStatus::BusyMeeting};
    QMap<qint64, PresenceStatus> map;
    for (qint64 i = 0; i < userCount; ++i) {
        // The modulus has to match the number of entries in statuses. For example, i = 7 gives
        // user 1021 the status at index 1, Available.
        map.insert(1000 + 3 * i, statuses[i % 6]);
    }
    return map;
}

// The caller keeps ownership of the message, which is encoded afresh on each pass. userCount only
// scales the reported rate, so it must equal the number of users in the message.
void presenceWireRoundTrip(benchmark::State &state, const client_server_protocol::NetworkMessage &message,
    bool compressionAllowed, qint64 userCount)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray wire = message.toByteArray(compressionAllowed);
        // The unique_ptr frees the decoded message at the end of each pass, so its destruction is
        // part of the measured time.
        const std::unique_ptr<client_server_protocol::NetworkMessage> decoded(
            client_server_protocol::NetworkMessage::createFromByteArray(wire));
        benchmark::DoNotOptimize(decoded.get());
        bytes = wire.size();
    }
    // A plain counter, not a rate: the size from the last pass.
    state.counters["wire_bytes"] = double(bytes);
    state.SetItemsProcessed(state.iterations() * userCount);
}

void presenceMapRoundTrip(benchmark::State &state, qint64 userCount)
{
    const QMap<qint64, PresenceStatus> map = presenceBenchmarkMap(userCount);
    for (auto _ : state) {
        const QByteArray bytes = client_server_protocol_impl::NetworkMessageUtil::toByteArray(map);
        // A new map each pass, so that decoding always starts from an empty one.
        QMap<qint64, PresenceStatus> decoded;
        const bool ok = client_server_protocol_impl::NetworkMessageUtil::fromByteArray(bytes, &decoded);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations() * userCount);
}

void BM_PresenceStatusesResponseWireRoundTrip(benchmark::State &state)
{
    const client_server_protocol::PresenceStatusesResponse response(
        7, presenceBenchmarkMap(PresenceBenchmarkUserCount));
    presenceWireRoundTrip(state, response, false, PresenceBenchmarkUserCount);
}
BENCHMARK(BM_PresenceStatusesResponseWireRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PresenceStatusesResponseCompressedWireRoundTrip(benchmark::State &state)
{
    const client_server_protocol::PresenceStatusesResponse response(
        7, presenceBenchmarkMap(PresenceBenchmarkUserCount));
    presenceWireRoundTrip(state, response, true, PresenceBenchmarkUserCount);
}
BENCHMARK(BM_PresenceStatusesResponseCompressedWireRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PresenceMapRoundTrip(benchmark::State &state)
{
    presenceMapRoundTrip(state, PresenceBenchmarkUserCount);
}
BENCHMARK(BM_PresenceMapRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PresenceStatusChangedEventWireRoundTrip(benchmark::State &state)
{
    // One entry: user 1000 as Offline.
    const client_server_protocol::PresenceStatusChangedEvent event(presenceBenchmarkMap(1));
    presenceWireRoundTrip(state, event, true, 1);
}
BENCHMARK(BM_PresenceStatusChangedEventWireRoundTrip);

void BM_PresenceMapOfOneUserRoundTrip(benchmark::State &state)
{
    presenceMapRoundTrip(state, 1);
}
BENCHMARK(BM_PresenceMapOfOneUserRoundTrip);

void BM_TcpPingRequestAndResponseWireRoundTrip(benchmark::State &state)
{
    const client_server_protocol::TcpPingRequest request(11, 1700000000000, 37);
    const client_server_protocol::TcpPingResponse response(11, 1700000000000, 1700000000019);
    for (auto _ : state) {
        const std::unique_ptr<client_server_protocol::NetworkMessage> decodedRequest(
            client_server_protocol::NetworkMessage::createFromByteArray(request.toByteArray(true)));
        const std::unique_ptr<client_server_protocol::NetworkMessage> decodedResponse(
            client_server_protocol::NetworkMessage::createFromByteArray(response.toByteArray(true)));
        benchmark::DoNotOptimize(decodedRequest.get());
        benchmark::DoNotOptimize(decodedResponse.get());
    }
    // Two messages per pass, so 1,000 passes count as 2,000 items.
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TcpPingRequestAndResponseWireRoundTrip);

} // namespace
