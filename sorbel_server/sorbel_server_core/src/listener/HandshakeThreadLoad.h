#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// How busy a listener's handshake threads are, for the defences that bite only while the
// signing of TLS handshakes is short (see UndecidedSocketCounter::beginHandshake). A thread's
// demand is the time it ran or waited to run: a thread whose demand grew by at least
// BusyPercent of the time between two looks is busy, whether it is full of work or its
// processor is taken by others. The demand is looked at lazily, when someone asks, at most
// once per SampleMillis: nothing runs while nobody asks.
//
// Thread-safe: each thread tells its start on itself; anyone asks.
class HandshakeThreadLoad
{
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    // The milliseconds a thread (by its index) has run or waited to run since it started; -1
    // when it cannot be told.
    using DemandReader = std::function<qint64(int thread)>;

    static constexpr int BusyPercent = 90;
    // A thread's demand is read again once this much time has passed since its last reading.
    static constexpr qint64 SampleMillis = 100;
    // Two readings further apart than this tell nothing about now: the thread is looked at
    // afresh.
    static constexpr qint64 MaxSampleAgeMillis = 1000;

    // clock: null for the system's monotonic clock. reader: null for the system's figures of
    // each thread that has told its start (see threadStarted).
    explicit HandshakeThreadLoad(
        int threadCount, Clock clock = Clock(), DemandReader reader = DemandReader());

    int threadCount() const { return int(m_threads.size()); }
    // On the thread itself, as it starts: which system thread it is.
    void threadStarted(int thread, qint64 systemThreadId);
    // Whether every thread is busy now. False while a thread has not started, or its demand
    // cannot be read.
    bool isEveryThreadBusy();

    // The system's figure for a thread: its run time and run-queue wait time, or its processor
    // time alone where the system keeps no wait time; -1 when it cannot be read.
    static qint64 systemDemandMillis(qint64 systemThreadId);

private:
    struct Sample
    {
        qint64 at = 0;
        qint64 demand = 0;
    };
    struct Thread
    {
        qint64 systemThreadId = -1;
        bool hasSamples = false;
        Sample previous;
        Sample latest;
    };

    qint64 now() const;
    // Under m_mutex: reads the thread's demand again if it is due; whether it is busy.
    bool isBusy(int index, qint64 at);

    const Clock m_clock;
    const DemandReader m_reader;
    std::mutex m_mutex;
    std::vector<Thread> m_threads;
};
