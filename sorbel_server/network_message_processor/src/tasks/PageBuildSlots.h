#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

class PeerKey;
class QRunnable;

namespace network_message_processor_impl {

class PageBuildSlots;

// One page's place among those being read and built (see PageBuildSlots): held from the read
// of the page's messages until its encoded bytes are there; its going lets the next waiting
// page in.
class PageBuildSlot
{
public:
    PageBuildSlot(PageBuildSlots *owner, const QString &holderKey);
    ~PageBuildSlot();
    PageBuildSlot(const PageBuildSlot &) = delete;
    PageBuildSlot &operator=(const PageBuildSlot &) = delete;

private:
    QPointer<PageBuildSlots> m_slots;
    QString m_holderKey;
};

// How far the read of a page has come (see PageBuildSlots::readInSlices).
enum class PageReadProgress {
    MoreToRead,
    Done,
};

// What a page turned out to be once its first slice was read (see PageBuildSlots): Small when
// that slice held the whole page, Large when the page needed a slot to read the rest.
enum class PageSize {
    Small,
    Large,
};

// Which slice of a page's read is asked for (see PageBuildSlots).
enum class PageSlice {
    // The first slice of every page, read without a slot: at most SmallPageRows messages and
    // SmallPageBytes of their texts as stored; a message that would take it past either is not
    // read (the slice stops before it, having learnt its size without reading it).
    BeforeASlot,
    // A slice read with a slot: at most SliceRows messages, ending once their texts' UTF-16 units
    // reach SliceBytes (one message at least, whatever its size).
    WithASlot,
};

// Lets a few large answer pages at a time be read and built, and the others wait their turn. A
// page counts in the output ledger from its request on, but what its build holds beside that
// (the messages read for it, their written forms, the frame) is several times the page: with
// every admitted page read at once, those copies would take many times the ledger's bound, and
// the reads one main-thread turn. Here a page is small by what is read, not by what it asks:
// every page is first read one bounded slice without a slot (PageSlice::BeforeASlot), and a page
// that this slice holds whole (it reached the page's limit or the end of what the page asks for)
// is built on the small pages' pool and answered at once, whatever limit it asked for. Any other
// page waits for a slot and reads on from where its first slice stopped, so what builds hold
// beyond those first slices is bounded by the slots. Each read is a turn of its own (never the
// turn that handed the request on, which may hand on many).
//
// The slots are shared between the holders that ask for them (an account once logged in, else
// a peer's address: holderKeyOfAccount, holderKeyOfPeer), as the server's other pools are: a
// free slot goes to the waiting holder that holds the fewest slots, and among those to the one
// whose waiting page came first; a holder's own pages keep their order. So a page of a holder
// that holds no slot goes before further pages of holders that hold some, and waits for no
// more than the next slot to come free, whatever others have queued. One holder holds at most
// all slots but one (its share), so that a newcomer finds a slot free unless several holders
// are building.
//
// A page of several megabytes is itself read in slices (readInSlices): one slice of one page per
// turn, so that however large the pages and however many are read, a turn of the main thread
// reads no more than one slice. The holders whose pages are being read take turns, and each
// holder's pages take turns among themselves: a holder's first page, whose first slice may hold
// it whole, waits for one slice of each other holder's, not for every page queued before it.
// Main thread only.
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
    // What the first slice of every page, read without a slot, takes at most: this many messages
    // and this many bytes of their texts as stored. What a page's build holds beside the ledger's
    // reservation before it has a slot is no more than that, and a page that it holds whole need
    // not wait behind large pages.
    static constexpr int SmallPageRows = 64;
    static constexpr qint64 SmallPageBytes = 256 * 1024;
    // The threads that build small pages (see smallPagePool).
    static constexpr int SmallPagePoolThreads = 2;

    explicit PageBuildSlots(int slotCount = DefaultSlotCount, QObject *parent = nullptr);

    // The process's slots, shared by every handler that builds a page on the pool.
    static PageBuildSlots *instance();

    // Who a page is built for.
    static QString holderKeyOfAccount(qint64 userId);
    static QString holderKeyOfPeer(const PeerKey &peer);

    // Calls start with a slot in a later turn, once one is free and it is the holder's turn
    // (see the class), one start per turn. Never once the context is gone (its place goes to
    // the next).
    void acquire(QObject *context, const QString &holderKey,
        std::function<void(std::unique_ptr<PageBuildSlot>)> start);

    // Calls readSlice in later turns, one slice per turn among all the pages being read (each
    // page's slices in order; the holders taking turns in the order they came, and a holder's
    // pages taking turns in the order they came), until it returns PageReadProgress::Done. Never
    // once the context is gone.
    void readInSlices(
        QObject *context, const QString &holderKey, std::function<PageReadProgress()> readSlice);

    // Where small pages read without a slot are built and encoded: a pool of their own, so
    // that they never wait for a thread behind the large pages' builds, which may hold every
    // thread of the global pool (DefaultSlotCount is all its threads on four cores).
    QThreadPool *smallPagePool() { return &m_smallPagePool; }

    // Starts a page's build and encoding (the pool deletes the task): a small page's on the
    // small pages' pool, any other on the global pool. Both give way to the main thread when
    // cores are short, the large pages' builds the more (see ThreadPriority), so that a flood's
    // builds cannot starve the thread every client needs, nor an honest small page's build.
    void startBuild(QRunnable *task, PageSize size);

    int slotCount() const { return m_slotCount; }
    // The most slots one holder holds at a time.
    int share() const { return m_share; }
    int busyCount() const { return m_busyCount; }
    qsizetype waitingCount() const { return m_waitingCount; }
    int busyCountOf(const QString &holderKey) const;
    // The slices read so far, of every page: it grows while pages are read.
    quint64 readSliceCount() const { return m_readSliceCount; }

private:
    friend class PageBuildSlot;

    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void(std::unique_ptr<PageBuildSlot>)> start;
        // When it asked, among all waiters.
        quint64 order = 0;
    };

    // The slots' next taker is the first of these: fewest slots held, then the first waiting.
    using Turn = std::tuple<int, quint64, QString>;

    struct Holder
    {
        int busy = 0;
        // Oldest first.
        std::deque<Waiter> waiting;
        // Its place among the turns; only while it waits below its share.
        bool hasTurn = false;
        std::set<Turn>::iterator turn;
    };

    struct Reader
    {
        QPointer<QObject> context;
        std::function<PageReadProgress()> readSlice;
    };

    void release(const QString &holderKey);
    // Takes the holder's turn out and puts it back in as its state now says (or drops a holder
    // that neither holds nor waits for anything).
    void untakeTurn(Holder *holder);
    void retakeTurn(const QString &holderKey, Holder *holder);
    void postGrant();
    void grantWaiting();
    void postSlice();
    void readNextSlice();

    const int m_slotCount;
    const int m_share;
    int m_busyCount = 0;
    qsizetype m_waitingCount = 0;
    quint64 m_lastOrder = 0;
    bool m_isGrantPosted = false;
    quint64 m_readSliceCount = 0;
    bool m_isSlicePosted = false;
    // Holders that hold or wait for a slot; node addresses stay while they exist.
    std::unordered_map<QString, Holder> m_holders;
    std::set<Turn> m_turns;
    // The pages being read, by holder, and the holders' turns (each holder once, while it has
    // pages being read).
    std::unordered_map<QString, std::deque<Reader>> m_readingByHolder;
    std::deque<QString> m_readingTurns;
    // While a slice is read: whose.
    bool m_isReadingSlice = false;
    QString m_sliceHolderKey;
    QThreadPool m_smallPagePool;
};

} // namespace network_message_processor_impl
