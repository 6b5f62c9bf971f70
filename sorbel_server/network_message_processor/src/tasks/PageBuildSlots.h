#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace network_message_processor_impl {

class PageBuildSlots;

// One page's place among those being read and built (see PageBuildSlots): held from the read
// of the page's messages until its encoded bytes are there; its going lets the next waiting
// page in.
class PageBuildSlot
{
public:
    explicit PageBuildSlot(PageBuildSlots *owner);
    ~PageBuildSlot();
    PageBuildSlot(const PageBuildSlot &) = delete;
    PageBuildSlot &operator=(const PageBuildSlot &) = delete;

private:
    QPointer<PageBuildSlots> m_slots;
};

// How far the read of a page has come (see PageBuildSlots::readInSlices).
enum class PageReadProgress {
    MoreToRead,
    Done,
};

// Lets a few large answer pages at a time be read and built, and the others wait their turn in
// the order they came. A page counts in the output ledger from its request on, but what its
// build holds beside that (the messages read for it, their written forms, the frame) is several
// times the page: with every admitted page read at once, those copies would take many times the
// ledger's bound, and the reads one main-thread turn. Here a page is read only once it has a
// slot, so what builds hold is bounded by the slots, and each read is a turn of its own (never
// the turn that handed the request on, which may hand on many).
//
// A page of several megabytes is itself read in slices (readInSlices): one slice of one page per
// turn, the pages being read taking turns, so that however large the pages and however many are
// read, a turn of the main thread reads no more than one slice. Main thread only.
class PageBuildSlots : public QObject
{
    Q_OBJECT

public:
    // Enough to keep several pool threads busy; few enough that what the builds hold stays a
    // small, fixed margin beside the ledger.
    static constexpr int DefaultSlotCount = 4;
    // What one slice of a page's read takes at most: this many messages, and the messages whose
    // texts' UTF-16 units first reach SliceBytes (one message at least, whatever its size).
    static constexpr int SliceRows = 128;
    static constexpr qint64 SliceBytes = 512 * 1024;

    explicit PageBuildSlots(int slotCount = DefaultSlotCount, QObject *parent = nullptr);

    // The process's slots, shared by every handler that builds a page on the pool.
    static PageBuildSlots *instance();

    // Calls start with a slot in a later turn, once one is free, in the order asked, one start
    // per turn. Never once the context is gone (its place goes to the next).
    void acquire(QObject *context, std::function<void(std::unique_ptr<PageBuildSlot>)> start);

    // Calls readSlice in later turns, one slice per turn among all the pages being read (each
    // page's slices in order, the pages taking turns in the order they came), until it returns
    // PageReadProgress::Done. Never once the context is gone.
    void readInSlices(QObject *context, std::function<PageReadProgress()> readSlice);

    int slotCount() const { return m_slotCount; }
    int busyCount() const { return m_busyCount; }
    qsizetype waitingCount() const { return m_waiting.size(); }

private:
    friend class PageBuildSlot;

    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void(std::unique_ptr<PageBuildSlot>)> start;
    };

    struct Reader
    {
        QPointer<QObject> context;
        std::function<PageReadProgress()> readSlice;
    };

    void release();
    void postGrant();
    void grantWaiting();
    void postSlice();
    void readNextSlice();

    const int m_slotCount;
    int m_busyCount = 0;
    bool m_isGrantPosted = false;
    bool m_isSlicePosted = false;
    QList<Waiter> m_waiting;
    QList<Reader> m_reading;
};

} // namespace network_message_processor_impl
