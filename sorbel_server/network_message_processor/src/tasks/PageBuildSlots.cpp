#include "tasks/PageBuildSlots.h"

#include "concurrency/ThreadPriority.h"
#include "peers/PeerKey.h"

#include <QCoreApplication>
#include <QGlobalStatic>

#include <algorithm>
#include <utility>

namespace network_message_processor_impl {

namespace {
Q_GLOBAL_STATIC(PageBuildSlots, processPageBuildSlots)

// The small pages' threads end with the application, as the global pool's do: left to the
// process's exit, a thread still in its own clean-up would lose what Qt keeps for it.
void endSmallPagePoolThreads()
{
    if (processPageBuildSlots.exists() && !processPageBuildSlots.isDestroyed()) {
        processPageBuildSlots()->smallPagePool()->waitForDone();
    }
}
} // namespace

PageBuildSlot::PageBuildSlot(PageBuildSlots *owner, const QString &holderKey)
    : m_slots(owner)
    , m_holderKey(holderKey)
{ }

PageBuildSlot::~PageBuildSlot()
{
    if (m_slots != nullptr) {
        m_slots->release(m_holderKey);
    }
}

PageBuildSlots::PageBuildSlots(int slotCount, QObject *parent)
    : QObject(parent)
    , m_slotCount(std::max(1, slotCount))
    , m_share(std::max(1, m_slotCount - 1))
{
    // A small page's build takes well under a millisecond: two threads keep up with many.
    m_smallPagePool.setMaxThreadCount(SmallPagePoolThreads);
    m_smallPagePool.setObjectName(QStringLiteral("SmallPagePool"));
}

PageBuildSlots *PageBuildSlots::instance()
{
    static const bool isThreadsEndRegistered = [] {
        qAddPostRoutine(endSmallPagePoolThreads);
        return true;
    }();
    Q_UNUSED(isThreadsEndRegistered);
    return processPageBuildSlots();
}

void PageBuildSlots::startBuild(QRunnable *task, PageSize size)
{
    if (size == PageSize::Small) {
        ThreadPriority::startOnPool(&m_smallPagePool, task, ThreadPriority::Level::PeerWork);
    } else {
        ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
    }
}

QString PageBuildSlots::holderKeyOfAccount(qint64 userId)
{
    return QStringLiteral("account:") + QString::number(userId);
}

QString PageBuildSlots::holderKeyOfPeer(const PeerKey &peer)
{
    return QStringLiteral("peer:") + peer.toString();
}

int PageBuildSlots::busyCountOf(const QString &holderKey) const
{
    const auto found = m_holders.find(holderKey);
    return found == m_holders.end() ? 0 : found->second.busy;
}

void PageBuildSlots::acquire(
    QObject *context, const QString &holderKey, std::function<void(std::unique_ptr<PageBuildSlot>)> start)
{
    // Never inside the caller's turn, which may be handing on many requests: every read is a
    // turn of its own.
    Holder &holder = m_holders[holderKey];
    untakeTurn(&holder);
    holder.waiting.push_back(Waiter {QPointer<QObject>(context), std::move(start), ++m_lastOrder});
    ++m_waitingCount;
    retakeTurn(holderKey, &holder);
    postGrant();
}

void PageBuildSlots::untakeTurn(Holder *holder)
{
    if (holder->hasTurn) {
        m_turns.erase(holder->turn);
        holder->hasTurn = false;
    }
}

void PageBuildSlots::retakeTurn(const QString &holderKey, Holder *holder)
{
    if (holder->busy == 0 && holder->waiting.empty()) {
        m_holders.erase(holderKey);
        return;
    }
    if (holder->busy < m_share && !holder->waiting.empty()) {
        holder->turn = m_turns.emplace(holder->busy, holder->waiting.front().order, holderKey).first;
        holder->hasTurn = true;
    }
}

void PageBuildSlots::postGrant()
{
    if (m_isGrantPosted || m_turns.empty() || m_busyCount >= m_slotCount) {
        return;
    }
    m_isGrantPosted = true;
    QMetaObject::invokeMethod(this, &PageBuildSlots::grantWaiting, Qt::QueuedConnection);
}

void PageBuildSlots::release(const QString &holderKey)
{
    --m_busyCount;
    const auto found = m_holders.find(holderKey);
    if (found != m_holders.end()) {
        Holder &holder = found->second;
        untakeTurn(&holder);
        --holder.busy;
        retakeTurn(holderKey, &holder);
    }
    // The next page is read in a turn of its own, not inside whatever ended the last build.
    postGrant();
}

void PageBuildSlots::grantWaiting()
{
    m_isGrantPosted = false;
    while (m_busyCount < m_slotCount && !m_turns.empty()) {
        const QString holderKey = std::get<2>(*m_turns.begin());
        Holder &holder = m_holders.at(holderKey);
        untakeTurn(&holder);
        Waiter waiter = std::move(holder.waiting.front());
        holder.waiting.pop_front();
        --m_waitingCount;
        if (waiter.context.isNull()) {
            retakeTurn(holderKey, &holder);
            continue;
        }
        ++m_busyCount;
        ++holder.busy;
        retakeTurn(holderKey, &holder);
        waiter.start(std::make_unique<PageBuildSlot>(this, holderKey));
        // One read per turn: what is left is granted in the next.
        postGrant();
        return;
    }
}

void PageBuildSlots::readInSlices(
    QObject *context, const QString &holderKey, std::function<PageReadProgress()> readSlice)
{
    std::deque<Reader> &readers = m_readingByHolder[holderKey];
    // The holder being read takes its turn again once its slice is read.
    if (readers.empty() && !(m_isReadingSlice && holderKey == m_sliceHolderKey)) {
        m_readingTurns.push_back(holderKey);
    }
    readers.push_back(Reader {QPointer<QObject>(context), std::move(readSlice)});
    postSlice();
}

void PageBuildSlots::postSlice()
{
    if (m_isSlicePosted || m_readingTurns.empty()) {
        return;
    }
    m_isSlicePosted = true;
    QMetaObject::invokeMethod(this, &PageBuildSlots::readNextSlice, Qt::QueuedConnection);
}

void PageBuildSlots::readNextSlice()
{
    m_isSlicePosted = false;
    bool isSliceRead = false;
    while (!isSliceRead && !m_readingTurns.empty()) {
        const QString holderKey = std::move(m_readingTurns.front());
        m_readingTurns.pop_front();
        std::deque<Reader> &readers = m_readingByHolder[holderKey];
        Reader reader = std::move(readers.front());
        readers.pop_front();
        if (!reader.context.isNull()) {
            // One slice per turn: a page with more to read goes behind its holder's others, and
            // the holder behind the other holders.
            ++m_readSliceCount;
            isSliceRead = true;
            m_isReadingSlice = true;
            m_sliceHolderKey = holderKey;
            const PageReadProgress progress = reader.readSlice();
            m_isReadingSlice = false;
            if (progress == PageReadProgress::MoreToRead && !reader.context.isNull()) {
                // The slice may have asked for further reads of this holder's.
                m_readingByHolder[holderKey].push_back(std::move(reader));
            }
        }
        // Looked up again: the slice may have added holders.
        const auto found = m_readingByHolder.find(holderKey);
        if (found->second.empty()) {
            m_readingByHolder.erase(found);
        } else {
            m_readingTurns.push_back(holderKey);
        }
    }
    postSlice();
}

} // namespace network_message_processor_impl
