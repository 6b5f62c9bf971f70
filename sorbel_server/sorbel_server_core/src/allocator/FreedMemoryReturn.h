#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <functional>

// Gives the memory that the server has freed back to the system. The C library's allocator
// serves a block above its mapping threshold from a mapping of its own, which goes back as soon
// as the block is freed; but once such a block is freed it raises the threshold to that block's
// size (up to 32 MiB), and from then on frames and history pages of several megabytes come from
// its heaps, whose freed pages it keeps: after a flood of large pages, a hundred megabytes and
// more that the server no longer uses. So the threshold is fixed (LargeBlockBytes), and every
// CheckIntervalMillis what the heaps keep free and resident is looked at (the process's resident
// memory beside the blocks in use): when it has grown by more than KeptFreeBound since it was
// lowest (after the last trim), the heaps are trimmed. A trim lowers it and an idle server keeps
// it where it is, so an idle server is not trimmed again and again; freed pages that were given
// back, used again and freed again count once more. On a thread of its own, never the main
// thread, and one look at a time.
//
// Process-wide (the allocator is); with other allocators it does nothing. Main thread.
class FreedMemoryReturn : public QObject
{
    Q_OBJECT

public:
    static constexpr int LargeBlockBytes = 1024 * 1024;
    static constexpr qint64 KeptFreeBound = 32 * 1024 * 1024;
    static constexpr int CheckIntervalMillis = 5000;

    // What it asks of the allocator: fix the mapping threshold, tell the free bytes its heaps
    // keep resident, trim the heaps. All set, or none (then nothing is done).
    struct AllocatorCalls
    {
        std::function<void(int bytes)> setMmapThreshold;
        std::function<qint64()> keptFreeBytes;
        std::function<void()> trim;
    };
    // The C library's calls (mallopt, mallinfo2, malloc_trim); none with another library.
    static AllocatorCalls systemAllocatorCalls();

    // What starts a look: a timer every CheckIntervalMillis, or only calls of look() (tests
    // that play the clock).
    enum class Pacing { Timer, LookCalls };

    explicit FreedMemoryReturn(QObject *parent = nullptr);
    FreedMemoryReturn(AllocatorCalls calls, Pacing pacing, QObject *parent = nullptr);
    ~FreedMemoryReturn() override;

    // Starts a look on the thread of its own; false (and nothing starts) while one is under
    // way or without allocator calls.
    bool look();
    // Blocks until no look is under way.
    void waitForLook();

    // How often the heaps were trimmed.
    qint64 trimCount() const { return m_trimCount.load(); }

private:
    AllocatorCalls m_calls;
    QTimer m_timer;
    QThreadPool m_thread;
    std::atomic<bool> m_isChecking {false};
    std::atomic<qint64> m_trimCount {0};
    // The least the heaps kept free since the last trim; only the look in progress uses it.
    qint64 m_lowestFree = -1;
};
