// The SVC video quality manager on its hot path, beside building the same events without it,
// in the same run. One iteration is one frame interval of a call at 30 frames per second: each
// of 3 senders sends a three-layer frame (4, 16 and 64 KiB layers) to 50 receivers, so 150
// events are prepared, and every receiver confirms the events of the previous interval 20 ms
// after they left (no delay growth: every receiver keeps three layers). Time runs on a
// stepped clock, 33 ms per iteration, so the sender and delivery bookkeeping sees the pace of
// a real call.
//   - BM_SvcVideoQualityPrepareAndConfirm: prepareSvcVideoFrameEvent per receiver and sender,
//     and onSvcVideoFrameEventConfirmation for each event of the previous interval;
//   - BM_SvcVideoQualityBareEvents: the plain baseline, the same 150 SvcVideoFrameEvents built
//     with a per-receiver event id and no quality decision.
// The counter "per_event" is the time per prepared event.
#include "BenchmarkSupport.h"
#include "ClientType.h"
#include "SvcVideoFrame.h"
#include "SvcVideoFrameLayer.h"
#include "session/UserSession.h"
#include "svc/SvcVideoQualityClock.h"
#include "svc/SvcVideoQualityManager.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QList>
#include <QSize>

#include <memory>
#include <vector>

namespace svc_video_quality_benchmark {

constexpr int SvcBenchSenderCount = 3;
constexpr int SvcBenchReceiverCount = 50;
constexpr qint64 SvcBenchFrameIntervalMillis = 33;
constexpr qint64 SvcBenchConfirmationLatencyMillis = 20;

class SvcBenchClock : public SvcVideoQualityClock
{
public:
    qint64 nowInMillis() const override { return m_now; }
    void advance(qint64 milliseconds) { m_now += milliseconds; }

private:
    qint64 m_now = 1000000;
};

QByteArray svcBenchPayload(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

SvcVideoFrame svcBenchFrame(int sequenceNumber)
{
    static const QList<SvcVideoFrameLayer> layers {
        SvcVideoFrameLayer(QSize(320, 180), 1, svcBenchPayload(4 * 1024, 'a')),
        SvcVideoFrameLayer(QSize(640, 360), 2, svcBenchPayload(16 * 1024, 'b')),
        SvcVideoFrameLayer(QSize(1280, 720), 3, svcBenchPayload(64 * 1024, 'c'))};
    return SvcVideoFrame(sequenceNumber, sequenceNumber % 30 == 0, layers, QSize(1280, 720));
}

// Sessions without a server, as the manager needs them: ids and users.
std::unique_ptr<UserSession> svcBenchSession(qint64 userId)
{
    return std::make_unique<UserSession>(userId, UserSession::newUserSessionId(), ClientType::Windows,
        QString(), QString(), QByteArray(), false, nullptr, nullptr);
}

void BM_SvcVideoQualityPrepareAndConfirm(benchmark::State &state)
{
    benchmark_support::ensureApplication();
    auto clock = std::make_shared<SvcBenchClock>();
    std::vector<std::unique_ptr<UserSession>> senders;
    for (int i = 0; i < SvcBenchSenderCount; ++i)
        senders.push_back(svcBenchSession(100 + i));
    std::vector<std::unique_ptr<UserSession>> receivers;
    for (int i = 0; i < SvcBenchReceiverCount; ++i) {
        receivers.push_back(svcBenchSession(1000 + i));
        receivers.back()->svcVideoQualityManager()->setClock(clock);
    }
    // The events of the previous interval, per receiver: id and send time.
    std::vector<std::vector<std::pair<qint64, qint64>>> unconfirmed(SvcBenchReceiverCount);

    int sequenceNumber = 0;
    qint64 forwardedLayers = 0;
    qint64 prepared = 0;
    for (auto _ : state) {
        const qint64 now = clock->nowInMillis();
        for (int r = 0; r < SvcBenchReceiverCount; ++r) {
            SvcVideoQualityManager *manager = receivers[r]->svcVideoQualityManager();
            for (const auto &[eventId, sent] : unconfirmed[r]) {
                manager->onSvcVideoFrameEventConfirmation(
                    client_server_protocol::SvcVideoFrameEventConfirmationCommand(
                        eventId, sent + SvcBenchConfirmationLatencyMillis));
            }
            unconfirmed[r].clear();
        }
        for (int s = 0; s < SvcBenchSenderCount; ++s) {
            const SvcVideoFrame frame = svcBenchFrame(++sequenceNumber);
            for (int r = 0; r < SvcBenchReceiverCount; ++r) {
                client_server_protocol::SvcVideoFrameEvent event;
                receivers[r]->svcVideoQualityManager()->prepareSvcVideoFrameEvent(
                    senders[s].get(), frame, &event);
                if (!event.isNull()) {
                    unconfirmed[r].emplace_back(event.svcVideoFrameEventId(), now);
                    forwardedLayers += event.svcVideoFrame().layers().size();
                    ++prepared;
                }
                benchmark::DoNotOptimize(event);
            }
        }
        clock->advance(SvcBenchFrameIntervalMillis);
    }
    const double events = double(SvcBenchSenderCount * SvcBenchReceiverCount);
    state.counters["per_event"] = benchmark::Counter(
        events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["layers_per_event"] = prepared > 0 ? double(forwardedLayers) / double(prepared) : 0;
    state.counters["forwarded_share"] = double(prepared) / (events * double(state.iterations()));
    receivers.clear();
    senders.clear();
}

void BM_SvcVideoQualityBareEvents(benchmark::State &state)
{
    std::vector<qint64> nextEventIds(SvcBenchReceiverCount, 1);
    int sequenceNumber = 0;
    for (auto _ : state) {
        for (int s = 0; s < SvcBenchSenderCount; ++s) {
            const SvcVideoFrame frame = svcBenchFrame(++sequenceNumber);
            for (int r = 0; r < SvcBenchReceiverCount; ++r) {
                client_server_protocol::SvcVideoFrameEvent event(nextEventIds[r]++, 100 + s, frame);
                benchmark::DoNotOptimize(event);
            }
        }
    }
    const double events = double(SvcBenchSenderCount * SvcBenchReceiverCount);
    state.counters["per_event"] = benchmark::Counter(
        events, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_SvcVideoQualityBareEvents);
BENCHMARK(BM_SvcVideoQualityPrepareAndConfirm);

} // namespace svc_video_quality_benchmark
