#include "listener/HandshakeThreadLoad.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

HandshakeThreadLoad::HandshakeThreadLoad(int threadCount, Clock clock, DemandReader reader)
    : m_clock(std::move(clock))
    , m_reader(std::move(reader))
    , m_threads(size_t(qMax(1, threadCount)))
{ }

qint64 HandshakeThreadLoad::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HandshakeThreadLoad::threadStarted(int thread, qint64 systemThreadId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (thread < 0 || thread >= threadCount())
        return;
    Thread &started = m_threads[size_t(thread)];
    started.systemThreadId = systemThreadId;
    started.hasSamples = false;
}

bool HandshakeThreadLoad::isEveryThreadBusy()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 at = now();
    // Every thread is looked at, so that each one's readings stay fresh while any is asked for.
    bool isEveryBusy = true;
    for (int i = 0; i < threadCount(); ++i) {
        if (!isBusy(i, at))
            isEveryBusy = false;
    }
    return isEveryBusy;
}

bool HandshakeThreadLoad::isBusy(int index, qint64 at)
{
    Thread &thread = m_threads[size_t(index)];
    const auto read = [&]() -> qint64 {
        if (m_reader)
            return m_reader(index);
        return thread.systemThreadId < 0 ? -1 : systemDemandMillis(thread.systemThreadId);
    };
    if (!thread.hasSamples || at - thread.latest.at > MaxSampleAgeMillis) {
        // Nothing recent to compare with: this reading starts the thread's record.
        const qint64 demand = read();
        thread.hasSamples = demand >= 0;
        thread.previous = thread.latest = Sample {at, demand};
        return false;
    }
    if (at - thread.latest.at >= SampleMillis) {
        const qint64 demand = read();
        if (demand < 0) {
            thread.hasSamples = false;
            return false;
        }
        thread.previous = std::exchange(thread.latest, Sample {at, demand});
    }
    const qint64 span = thread.latest.at - thread.previous.at;
    return span > 0 && (thread.latest.demand - thread.previous.demand) * 100 >= qint64(BusyPercent) * span;
}

qint64 HandshakeThreadLoad::systemDemandMillis(qint64 systemThreadId)
{
    // "<run time> <run-queue wait time> <time slices>", in nanoseconds.
    char path[64];
    std::snprintf(
        path, sizeof(path), "/proc/self/task/%lld/schedstat", static_cast<long long>(systemThreadId));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char text[128];
    const ssize_t size = ::read(descriptor, text, sizeof(text) - 1);
    ::close(descriptor);
    if (size <= 0)
        return -1;
    text[size] = '\0';
    char *end = nullptr;
    const unsigned long long run = std::strtoull(text, &end, 10);
    if (end == text)
        return -1;
    char *waitEnd = nullptr;
    const unsigned long long wait = std::strtoull(end, &waitEnd, 10);
    return qint64((run + (waitEnd == end ? 0 : wait)) / 1000000);
}
