#include "ssl/impl/SocketLingerer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qtaux_network_impl {

namespace {

using Clock = std::chrono::steady_clock;

// The process's one lingering thread and its descriptors. Made on first use and never
// destroyed: sockets are closed until the very end of the process, by static destructors too.
class Lingerer
{
public:
    static Lingerer &instance()
    {
        static Lingerer *const lingerer = new Lingerer();
        return *lingerer;
    }

    void add(int descriptor)
    {
        ::shutdown(descriptor, SHUT_WR);
        std::unique_lock lock(m_mutex);
        if (m_epoll < 0 || int(m_lingering.size()) >= SocketLingerer::MaxLingering
            || m_lingering.count(descriptor) > 0) {
            lock.unlock();
            ::close(descriptor);
            return;
        }
        const std::uint32_t generation = ++m_generation;
        epoll_event event {};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = (std::uint64_t(generation) << 32) | std::uint32_t(descriptor);
        if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, descriptor, &event) != 0) {
            lock.unlock();
            ::close(descriptor);
            return;
        }
        m_lingering.emplace(descriptor, Entry {generation, 0});
        m_deadlines.push_back(Deadline {
            Clock::now() + std::chrono::milliseconds(SocketLingerer::LingerMillis), descriptor, generation});
        if (!m_isThreadStarted) {
            m_isThreadStarted = true;
            std::thread([this] { run(); }).detach();
        }
    }

    int count()
    {
        const std::lock_guard lock(m_mutex);
        return int(m_lingering.size());
    }

private:
    struct Entry
    {
        std::uint32_t generation = 0;
        long long discarded = 0;
    };
    struct Deadline
    {
        Clock::time_point at;
        int descriptor = -1;
        std::uint32_t generation = 0;
    };

    Lingerer() { m_epoll = ::epoll_create1(EPOLL_CLOEXEC); }

    void run()
    {
        epoll_event events[64];
        while (true) {
            int timeoutMillis = SocketLingerer::LingerMillis;
            {
                const std::lock_guard lock(m_mutex);
                if (!m_deadlines.empty()) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        m_deadlines.front().at - Clock::now());
                    timeoutMillis = int(std::max<long long>(0, left.count()) + 1);
                }
            }
            const int ready = ::epoll_wait(m_epoll, events, 64, timeoutMillis);
            for (int i = 0; i < ready; ++i) {
                drain(int(events[i].data.u64 & 0xffffffffU), std::uint32_t(events[i].data.u64 >> 32));
            }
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
            const ssize_t result = ::recv(descriptor, sink, sizeof(sink), 0);
            if (result > 0) {
                received += result;
                if (received >= SocketLingerer::MaxDiscardedBytes) {
                    finished = true;
                    break;
                }
                continue;
            }
            finished = result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        const std::lock_guard lock(m_mutex);
        const auto found = m_lingering.find(descriptor);
        if (found == m_lingering.end() || found->second.generation != generation) {
            return;
        }
        found->second.discarded += received;
        if (finished || found->second.discarded >= SocketLingerer::MaxDiscardedBytes) {
            m_lingering.erase(found);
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
            const auto found = m_lingering.find(deadline.descriptor);
            if (found != m_lingering.end() && found->second.generation == deadline.generation) {
                m_lingering.erase(found);
                ::close(deadline.descriptor);
            }
        }
        // Entries of descriptors closed early go once they are no longer the oldest.
        if (m_lingering.empty()) {
            m_deadlines.clear();
        }
    }

    std::mutex m_mutex;
    int m_epoll = -1;
    bool m_isThreadStarted = false;
    std::uint32_t m_generation = 0;
    std::unordered_map<int, Entry> m_lingering;
    // In the order of their time: every descriptor lingers equally long.
    std::deque<Deadline> m_deadlines;
};

} // namespace

void SocketLingerer::closeLingering(int descriptor)
{
    if (descriptor >= 0) {
        Lingerer::instance().add(descriptor);
    }
}

int SocketLingerer::lingeringCount()
{
    return Lingerer::instance().count();
}

} // namespace qtaux_network_impl
