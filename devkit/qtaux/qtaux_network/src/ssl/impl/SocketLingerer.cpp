/*
 * Takes over finished connections, reads and drops what their peers still send, and closes each at
 * the peer's end, at a byte limit or at a deadline. linger() ends in Impl::add(), which shuts the
 * writing down and records the descriptor in the fair table, the map, the deadline queue and
 * epoll. A thread started by the first descriptor recorded then loops: it waits, drains what is
 * readable, closes what has given way and closes what has expired. One mutex guards the
 * bookkeeping shared by the callers and that thread.
 */
#include "ssl/impl/SocketLingerer.h"

#include "peers/PeerShareTable.h"

#include <QHostAddress>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qtaux_network_impl {

namespace {

using Clock = std::chrono::steady_clock;

// The epoll data of the lingerer's wake-up descriptor; a descriptor's data holds its number
// and generation, never all ones.
constexpr std::uint64_t WakeMarker = ~std::uint64_t(0);

// The peer of a connected descriptor; a null key when it has none (a local socket, a peer
// gone already), so such descriptors share one key.
PeerKey peerKeyOf(int descriptor)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (::getpeername(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return PeerKey();
    }
    return PeerKey(QHostAddress(reinterpret_cast<const sockaddr *>(&address)));
}

} // namespace

// m_lingering and m_table are changed together with m_mutex held, Entry::id leading from the one
// to the other. m_deadlines may still name descriptors closed earlier; their generation gives them
// away.
class SocketLingerer::Impl
{
public:
    Impl(int maxLingering, int lingerMillis)
        : m_lingerMillis(lingerMillis)
        , m_table(maxLingering)
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_epoll >= 0 && m_wake >= 0) {
            epoll_event event {};
            event.events = EPOLLIN;
            event.data.u64 = WakeMarker;
            // Without a working wake-up the thread could not be told to stop, so -1 turns
            // lingering off: add() then closes a descriptor right after its shutdown.
            if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event) != 0) {
                ::close(m_wake);
                m_wake = -1;
            }
        }
    }

    ~Impl()
    {
        {
            // The flag is set before the wake-up, so the thread finds it on its next round. The
            // mutex is released before the join because run() takes it too; after the join the map
            // can be walked without it.
            const std::lock_guard lock(m_mutex);
            m_isStopping = true;
        }
        wake();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        closePending();
        for (const auto &[descriptor, entry] : m_lingering) {
            ::close(descriptor);
        }
        if (m_wake >= 0) {
            ::close(m_wake);
        }
        if (m_epoll >= 0) {
            ::close(m_epoll);
        }
    }

    void add(int descriptor)
    {
        const PeerKey peer = peerKeyOf(descriptor);
        ::shutdown(descriptor, SHUT_WR);
        std::unique_lock lock(m_mutex);
        if (m_epoll < 0 || m_wake < 0 || m_isStopping || m_lingering.count(descriptor) > 0) {
            lock.unlock();
            ::close(descriptor);
            return;
        }
        // A descriptor that gives way is closed on the lingering thread: it may be reading it
        // right now, and a number closed here could be reused before it notices.
        bool hasEvicted = false;
        Table::Id id = 0;
        m_table.insert(
            peer, descriptor, Table::WhenNoOtherGivesWay::ReplaceOwnOldest,
            [this, &hasEvicted](const PeerKey &, int &oldest) {
                m_lingering.erase(oldest);
                m_pendingClose.push_back(oldest);
                hasEvicted = true;
            },
            &id);
        m_tableChanged.notify_all();
        const std::uint32_t generation = ++m_generation;
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        // Generation 3 of descriptor 17 becomes 0x0000000300000011, which run() splits again for
        // drain(). A descriptor is not negative, so the low half cannot be 0xffffffff and the
        // value cannot equal WakeMarker.
        event.data.u64 = (std::uint64_t(generation) << 32) | std::uint32_t(descriptor);
        // The thread may see an event before the entry below exists; drain() then waits for the
        // mutex held here. On failure the table entry is taken back, but a descriptor that gave
        // way for it must still be closed, hence the wake-up.
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0) {
            m_table.remove(id);
            m_tableChanged.notify_all();
            lock.unlock();
            ::close(descriptor);
            if (hasEvicted) {
                wake();
            }
            return;
        }
        m_lingering.emplace(descriptor, Entry {generation, 0, id});
        // The clock is read with the mutex held, so the queue stays in ascending order and
        // closeExpired() needs to look only at its front.
        m_deadlines.push_back(
            Deadline {Clock::now() + std::chrono::milliseconds(m_lingerMillis), descriptor, generation});
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
        }
        lock.unlock();
        if (hasEvicted) {
            wake();
        }
    }

    int count() const
    {
        const std::lock_guard lock(m_mutex);
        return int(m_lingering.size());
    }

    int countOf(const PeerKey &peer) const
    {
        const std::lock_guard lock(m_mutex);
        return m_table.countOf(peer);
    }

    bool waitForCountOf(const PeerKey &peer, int count, int timeoutMillis) const
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before the first wait and after each change. It asks for
        // equality, so a count that is passed between two tests goes unnoticed.
        return m_tableChanged.wait_for(
            lock, std::chrono::milliseconds(timeoutMillis), [&] { return m_table.countOf(peer) == count; });
    }

    qint64 evictions() const
    {
        const std::lock_guard lock(m_mutex);
        return m_table.evictions();
    }

    qint64 visits() const
    {
        const std::lock_guard lock(m_mutex);
        return m_table.visits();
    }

private:
    using Table = PeerShareTable<int>;

    struct Entry
    {
        std::uint32_t generation = 0;
        long long discarded = 0;
        Table::Id id = 0;
    };
    struct Deadline
    {
        Clock::time_point at;
        int descriptor = -1;
        std::uint32_t generation = 0;
    };

    void wake()
    {
        if (m_wake >= 0) {
            // The eventfd adds up what is written, so several wake-ups before the next read become
            // one. A write that would block can be ignored: the descriptor is readable then
            // anyway.
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
        }
    }

    void run()
    {
        epoll_event events[64];
        while (true) {
            // With no deadline a full linger time is short enough, so add() need not wake the
            // thread for a new descriptor. With 2000 ms, a wait begun at 0 ends at 2000; a
            // descriptor added at 500 is due at 2500, and the next wait covers the rest.
            int timeoutMillis = m_lingerMillis;
            {
                const std::lock_guard lock(m_mutex);
                if (m_isStopping) {
                    return;
                }
                if (!m_deadlines.empty()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        m_deadlines.front().at - Clock::now());
                    // The cast cuts off fractions, so one is added to keep the wait from ending
                    // just before the deadline and spinning: 0.4 ms left gives 0 + 1 = 1. An
                    // overdue deadline also gives 1.
                    timeoutMillis = int(std::max<long long>(0, left.count()) + 1);
                }
            }
            const int ready = ::epoll_wait(m_epoll, events, 64, timeoutMillis);
            for (int i = 0; i < ready; ++i) {
                if (events[i].data.u64 == WakeMarker) {
                    std::uint64_t value = 0;
                    [[maybe_unused]] const ssize_t read = ::read(m_wake, &value, sizeof(value));
                    continue;
                }
                drain(int(events[i].data.u64 & 0xffffffffU), std::uint32_t(events[i].data.u64 >> 32));
            }
            // Comes after the whole batch of events: until then the numbers that gave way stay
            // open, so no event still in the array can meet a reused number.
            closePending();
            closeExpired();
        }
    }

    // Reads and drops what came; closes at the peer's end, on an error or past the byte limit.
    void drain(int descriptor, std::uint32_t generation)
    {
        char sink[16384];
        long long received = 0;
        bool finished = false;
        while (true) {
            // Read without the mutex, so a peer that sends much does not hold up add(). The limit
            // inside the loop also ends it for a peer that sends as fast as this thread reads: 64
            // full reads of 16384 bytes reach 1048576.
            const ssize_t result = ::recv(descriptor, sink, sizeof(sink), 0);
            if (result > 0) {
                received += result;
                if (received >= SocketLingerer::MaxDiscardedBytes) {
                    finished = true;
                    break;
                }
                continue;
            }
            // Zero is the peer's end of stream. EAGAIN means nothing more for now, and after EINTR
            // the level-triggered epoll reports the rest again; other errors end the lingering.
            finished = result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        const std::lock_guard lock(m_mutex);
        const auto found = m_lingering.find(descriptor);
        if (found == m_lingering.end() || found->second.generation != generation) {
            // Gone, or given way and about to be closed.
            return;
        }
        // The limit holds over all visits: two of 600000 bytes each stay below it alone, but their
        // sum of 1200000 closes the descriptor.
        found->second.discarded += received;
        if (finished || found->second.discarded >= SocketLingerer::MaxDiscardedBytes) {
            // The table entry goes first, as its id is in the map entry. Closing with the mutex
            // held matters: the system may hand out the number again at once, and add() must not
            // find the old entry under it.
            m_table.remove(found->second.id);
            m_lingering.erase(found);
            ::close(descriptor);
            m_tableChanged.notify_all();
        }
    }

    // Closes the descriptors that gave way, with a reset: their peer has had its share, and the
    // system keeps nothing of them for it.
    void closePending()
    {
        std::vector<int> descriptors;
        {
            const std::lock_guard lock(m_mutex);
            descriptors.swap(m_pendingClose);
        }
        for (const int descriptor : descriptors) {
            // On with zero seconds: close() then drops unsent data and resets the connection
            // instead of ending it in the normal way.
            const struct ::linger abortive
            {
                1, 0
            };
            ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
            ::close(descriptor);
        }
    }

    void closeExpired()
    {
        const std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        while (!m_deadlines.empty() && m_deadlines.front().at <= now) {
            const Deadline deadline = m_deadlines.front();
            m_deadlines.pop_front();
            // If descriptor 17 of generation 3 was closed early and its number came back as
            // generation 9, the old deadline matches nothing and is dropped; generation 9 has a
            // later deadline of its own.
            const auto found = m_lingering.find(deadline.descriptor);
            if (found != m_lingering.end() && found->second.generation == deadline.generation) {
                m_table.remove(found->second.id);
                m_lingering.erase(found);
                ::close(deadline.descriptor);
                m_tableChanged.notify_all();
            }
        }
        // Entries of descriptors closed early go once they are no longer the oldest.
        if (m_lingering.empty()) {
            m_deadlines.clear();
        }
    }

    const int m_lingerMillis;
    mutable std::mutex m_mutex;
    // Notified whenever the table changes (see waitForCountOf).
    mutable std::condition_variable m_tableChanged;
    int m_epoll = -1;
    int m_wake = -1;
    bool m_isStopping = false;
    std::thread m_thread;
    std::uint32_t m_generation = 0;
    std::unordered_map<int, Entry> m_lingering;
    Table m_table;
    // Given way, closed by the lingering thread.
    std::vector<int> m_pendingClose;
    // In the order of their time: every descriptor lingers equally long.
    std::deque<Deadline> m_deadlines;
};

namespace {

SocketLingerer &processLingerer()
{
    static SocketLingerer *const lingerer
        = new SocketLingerer(SocketLingerer::MaxLingering, SocketLingerer::LingerMillis);
    return *lingerer;
}

} // namespace

SocketLingerer::SocketLingerer(int maxLingering, int lingerMillis)
    : m_impl(std::make_unique<Impl>(maxLingering, lingerMillis))
{ }

SocketLingerer::~SocketLingerer() = default;

void SocketLingerer::closeLingering(int descriptor)
{
    if (descriptor >= 0) {
        processLingerer().linger(descriptor);
    }
}

int SocketLingerer::lingeringCount()
{
    return processLingerer().count();
}

void SocketLingerer::linger(int descriptor)
{
    if (descriptor >= 0) {
        m_impl->add(descriptor);
    }
}

int SocketLingerer::count() const
{
    return m_impl->count();
}

int SocketLingerer::countOf(const PeerKey &peer) const
{
    return m_impl->countOf(peer);
}

bool SocketLingerer::waitForCountOf(const PeerKey &peer, int count, int timeoutMillis) const
{
    return m_impl->waitForCountOf(peer, count, timeoutMillis);
}

qint64 SocketLingerer::evictions() const
{
    return m_impl->evictions();
}

qint64 SocketLingerer::visits() const
{
    return m_impl->visits();
}

} // namespace qtaux_network_impl
