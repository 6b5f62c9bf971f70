#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <iterator>

// Gives the memory that the server has freed back to the system. The C library's allocator
// serves a block above its mapping threshold from a mapping of its own, which goes back as soon
// as the block is freed; but once such a block is freed it raises the threshold to that block's
// size (up to 32 MiB), and from then on frames and history pages of several megabytes come from
// its heaps, whose freed pages it keeps: after a flood of large pages, a hundred megabytes and
// more that the server no longer uses. So the threshold is fixed (LargeBlockBytes), and the heaps
// are trimmed when what they keep free and resident (the process's resident memory beside the
// blocks in use) has grown by more than KeptFreeBound since it was lowest (after the last trim).
//
// Counting the blocks in use walks every free block of every heap under that heap's lock, and
// every thread that allocates meanwhile waits: with a large organisation's heaps, a tenth of a
// second and more. So the walk is made only when the cheap figure says it may pay. Every
// CheckIntervalMillis the resident memory is read (a file of the kernel's, no lock of the
// heaps); the heaps are walked:
//  - at the first look, for the figures to start from;
//  - when the resident memory has risen by more than KeptFreeBound above what it was at the
//    last walk (or lower since): a flood is under way, or a trim's pages are used again;
//  - then again FollowUpLooks looks after each walk, growing (5, 10, 20, 40 and 80 s), to catch
//    what the flood frees once it ends; a trim or the last of them ends the series;
//  - and never sooner than WalkSpacing times the last walk's own time (processor time of the
//    walk and trim) after it.
// Without the resident memory (the kernel's file unreadable) nothing is walked.
// A steady server, however large, so never walks its heaps after the first look; an idle server
// is not trimmed again and again; and freed pages that were given back, used again and freed
// again count once more (the resident memory rose with them). On a thread of its own, never the
// main thread, and one look at a time.
//
// Process-wide (the allocator is); with other allocators it does nothing. Main thread.
class FreedMemoryReturn : public QObject
{
    Q_OBJECT

public:
    static constexpr int LargeBlockBytes = 1024 * 1024;
    static constexpr qint64 KeptFreeBound = 32 * 1024 * 1024;
    static constexpr int CheckIntervalMillis = 5000;
    // The looks, after a walk, at which the next walk of a series after a rise comes.
    static constexpr int FollowUpLooks[] = {1, 2, 4, 8, 16};
    // Walks are apart by at least this many times the last walk's own time.
    static constexpr int WalkSpacing = 100;

    // What it asks of the allocator: fix the mapping threshold, tell the process's resident
    // memory (cheap; -1 when it cannot be told), tell the free bytes its heaps keep resident (a
    // walk of the heaps), trim the heaps. All set, or none (then nothing is done).
    struct AllocatorCalls
    {
        std::function<void(int bytes)> setMmapThreshold;
        std::function<qint64()> residentBytes;
        std::function<qint64()> keptFreeBytes;
        std::function<void()> trim;
    };
    // The C library's calls (mallopt, mallinfo2, malloc_trim) and the kernel's count of resident
    // pages; none with another library.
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

    // How often the heaps were walked, and how often trimmed.
    qint64 walkCount() const { return m_walkCount.load(); }
    qint64 trimCount() const { return m_trimCount.load(); }

private:
    // Walks the heaps, and trims them when what they keep free has grown beyond the bound.
    void walk(qint64 resident);

    AllocatorCalls m_calls;
    QTimer m_timer;
    QThreadPool m_thread;
    std::atomic<bool> m_isChecking {false};
    std::atomic<qint64> m_walkCount {0};
    std::atomic<qint64> m_trimCount {0};
    // Only the look in progress uses the rest.
    // Looks so far, counting the one in progress.
    qint64 m_lookNumber = 0;
    // The least the heaps kept free since the last trim, at walks; -1 before the first.
    qint64 m_lowestFree = -1;
    // The resident memory at the last walk, or the least since.
    qint64 m_residentBase = -1;
    // The series of walks after a rise: how many of FollowUpLooks are done (all: none under way),
    // and the look of the next.
    int m_followUpsDone = int(std::size(FollowUpLooks));
    qint64 m_nextFollowUpLook = 0;
    // The first look at which a walk may come, after the last walk's own time.
    qint64 m_earliestWalkLook = 0;
};
