/*
 * Opens loopback TCP connections from a range of 127.x source addresses and makes each one act out
 * one chosen mode towards a server port, counting the outcomes. runHostilePeers starts one
 * HostileWorker per thread; the workers share the stop flag, the tally and the held count through
 * atomics, while each has its own epoll set and connection table. A connection goes from open()
 * through onEvent() to onConnected(), which sends the first bytes of the mode, and then to
 * onTraffic() or a timer. The kernel reuses descriptor numbers, so queued entries are matched by
 * serial before they touch a connection.
 */
#include "FrontDoorHostilePeers.h"

#include "BenchmarkTimes.h"

#include <QByteArray>

#include <algorithm>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace front_door_bench_client {

namespace {

using benchmark_support::nowNs;

// Connections of a thread whose connect has not completed yet, at most.
constexpr int HostileConnectingWindow = 512;
// How long a Steady thread waits for its last answers after its time is up.
constexpr qint64 HostileSteadyDrainNs = 20LL * 1000 * 1000 * 1000;

const QByteArray HostileJunk = QByteArrayLiteral("\x01junk!\x02\x03");
// A whole handshake record whose ClientHello is cut short: the TLS handshake fails.
const QByteArray HostileBrokenHello("\x16\x03\x01\x00\x05\x01\x00\x00\x01\x00", 10);
// HTTP/1.1 keeps a connection open when no Connection header is sent, so PileUp can hold it after
// the answer.
const QByteArray HostileKeptRequest = QByteArrayLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
const QByteArray HostileClosingRequest
    = QByteArrayLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
const QByteArray HostileKeepAliveRequest
    = QByteArrayLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n");
const QByteArray HostilePipelined = HostileKeepAliveRequest.repeated(64);
// There is no blank line at the end, so the request stays incomplete until HostileSecondPart is
// sent after holdMs.
const QByteArray HostileFirstPart = QByteArrayLiteral("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
const QByteArray HostileSecondPart = QByteArrayLiteral("Connection: close\r\n\r\n");
// The content type of a TLS handshake record (an alert is 0x15).
constexpr char HostileHandshakeRecord = 0x16;

// True when the answer is complete: its head and as many body bytes as its Content-Length.
// The modes whose connections are held, a count per address, and opened again when closed.
bool hostileHoldsConnections(HostileMode mode)
{
    // For these modes run() opens all connections up front instead of pacing them, and onTraffic()
    // replaces a connection that the server ended.
    return mode == HostileMode::Silent || mode == HostileMode::TlsByte || mode == HostileMode::JunkByte
        || mode == HostileMode::KeepAlive || mode == HostileMode::Pipeline
        || mode == HostileMode::TlsByteReopen || mode == HostileMode::HelloReopen
        || mode == HostileMode::HelloHold;
}

// The match is exact: a missing or surplus body byte, or a head without Content-Length, gives
// false. With the blank line at offset 40 and a length of 5, the answer must be 49 bytes long.
bool hostileIsWholeAnswer(const QByteArray &answer)
{
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    // Lower case makes the search ignore case, and the leading line break in the search text keeps
    // it from matching inside a longer header name.
    const QByteArray head = answer.left(headEnd).toLower();
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    if (at < 0)
        return false;
    // sizeof counts the closing zero of the literal, hence the minus one: the value starts 17
    // bytes after at.
    const qsizetype valueStart = at + qsizetype(sizeof("\r\ncontent-length:")) - 1;
    // The head was cut before its blank line, so the last header has no line break after it and
    // the value then runs to the end.
    qsizetype valueEnd = head.indexOf("\r\n", valueStart);
    if (valueEnd < 0)
        valueEnd = head.size();
    const qint64 length = head.mid(valueStart, valueEnd - valueStart).trimmed().toLongLong();
    return answer.size() - (headEnd + 4) == length;
}

// The event loop of one thread. Only that thread touches the members, so they need no lock; the
// flag, tally and held count passed in must outlive run().
class HostileWorker
{
public:
    HostileWorker(const HostileSetup &setup, int index, const std::atomic<bool> &stop, HostileTally *tally,
        std::atomic<qint64> *held)
        : m_setup(setup)
        , m_index(index)
        , m_stop(stop)
        , m_tally(tally)
        , m_held(held)
    { }

    // Each round opens what is due, waits for events, then runs timers and reopens. The loop ends
    // at the time limit or on stop, except that Steady goes on without new connections to collect
    // its last answers.
    void run()
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        const qint64 startNs = nowNs();
        const qint64 endNs = startNs + m_setup.seconds * 1000000000LL;
        const double ratePerThread = m_setup.rate / m_setup.threads;
        if (hostileHoldsConnections(m_setup.mode)) {
            // The threads split the addresses by stride: of 10 addresses and 4 threads, thread 1
            // takes 1, 5 and 9.
            for (qint64 address = m_index; address < m_setup.addresses; address += m_setup.threads) {
                // In the holding modes rate is a number of connections per address, not per
                // second. HostileConnectingWindow does not limit this first burst.
                for (qint64 i = 0; i < qint64(m_setup.rate); ++i)
                    open(hostileSourceAddress(m_setup.firstAddress + address));
            }
        }
        std::vector<epoll_event> events(256);
        for (;;) {
            const qint64 now = nowNs();
            const bool isOver = m_stop.load() || now >= endNs;
            if (isOver) {
                if (m_setup.mode != HostileMode::Steady || m_connections.empty()
                    || now >= endNs + HostileSteadyDrainNs)
                    break;
            } else if (!hostileHoldsConnections(m_setup.mode)) {
                // The target is a total since the start, so a thread that fell behind catches up:
                // 2.5 s at 400 per second makes 1000 due. Failed attempts count as opened too,
                // which keeps this loop finite.
                const auto due = qint64(double(now - startNs) / 1e9 * ratePerThread);
                while (m_opened < due && m_connecting < HostileConnectingWindow)
                    open(nextAddress());
            }
            // The wait is at most 1 ms, so pacing, timers and the stop flag are looked at even
            // when no socket has an event.
            const int count = ::epoll_wait(m_epoll, events.data(), int(events.size()), 1);
            for (int i = 0; i < count; ++i)
                onEvent(events[i].data.fd, events[i].events);
            runTimers(nowNs());
            runReopens(nowNs());
        }
        // The member close() would erase the entry under this iteration, so the held count is
        // lowered here by hand.
        for (auto &entry : m_connections) {
            if (entry.second.isConnected)
                m_held->fetch_sub(1);
            ::close(entry.first);
        }
        m_connections.clear();
        ::close(m_epoll);
    }

private:
    struct Connection
    {
        // Differs for each connection of this worker, even when two get the same descriptor
        // number.
        quint64 serial = 0;
        quint32 address = 0;
        bool isConnected = false;
        // HelloChurn: the first byte of the answer has been looked at.
        bool isAnswered = false;
        // Steady gathers the whole answer here; KeepAlive keeps just what follows the last blank
        // line found.
        QByteArray input;
    };

    // An entry of all three queues. m_kept leaves dueNs at 0, as it is ordered by age alone.
    struct Timer
    {
        qint64 dueNs = 0;
        int descriptor = -1;
        quint64 serial = 0;
    };

    // Must run before open() raises m_opened. Thread 1 of 4 gets 1, 5, 9, 13: Junk uses these as
    // they are, so addresses do not repeat, while other modes wrap them, with 6 addresses to 1, 5,
    // 3, 1.
    quint32 nextAddress()
    {
        const qint64 n = m_index + qint64(m_setup.threads) * m_opened;
        if (m_setup.mode == HostileMode::Junk)
            return hostileSourceAddress(m_setup.firstAddress + n);
        return hostileSourceAddress(m_setup.firstAddress + n % m_setup.addresses);
    }

    // Starts a connect and returns at once; the result arrives in onEvent(). A failure here is
    // counted and leaves no table entry.
    void open(quint32 address)
    {
        ++m_opened;
        m_tally->opened.fetch_add(1);
        const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            m_tally->failed.fetch_add(1);
            return;
        }
        // Binding an address normally reserves a port as well. This option leaves the choice to
        // connect, where a port need only be unique together with both addresses and the server
        // port.
        const int one = 1;
        ::setsockopt(descriptor, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(address);
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(m_setup.port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A non-blocking connect normally reports EINPROGRESS, which is not a failure.
        if (::bind(descriptor, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
            || (::connect(descriptor, reinterpret_cast<sockaddr *>(&server), sizeof(server)) != 0
                && errno != EINPROGRESS)) {
            m_tally->failed.fetch_add(1);
            ::close(descriptor);
            return;
        }
        Connection &connection = m_connections[descriptor];
        connection = Connection {++m_serial, address, false, false, QByteArray()};
        ++m_connecting;
        // Writability signals that the connect has finished, also when it succeeded at once.
        watch(descriptor, EPOLL_CTL_ADD, EPOLLOUT | EPOLLRDHUP);
    }

    // Replaces the whole event mask. Epoll reports errors and hang-ups even when the mask does not
    // name them, so a mask of 0 still notices a reset.
    void watch(int descriptor, int operation, quint32 events)
    {
        epoll_event event {};
        event.events = events;
        event.data.fd = descriptor;
        ::epoll_ctl(m_epoll, operation, descriptor, &event);
    }

    // Lowers whichever counter the connection is in, held or connecting, and ignores an unknown
    // descriptor. References to the Connection are invalid afterwards.
    void close(int descriptor)
    {
        const auto found = m_connections.find(descriptor);
        if (found == m_connections.end())
            return;
        if (found->second.isConnected)
            m_held->fetch_sub(1);
        else
            --m_connecting;
        m_connections.erase(found);
        ::close(descriptor);
    }

    // True only if the kernel took all bytes in one call; the rest of a short write is not sent
    // later. MSG_NOSIGNAL turns a write to a closed peer into an error instead of a signal that
    // ends the process.
    bool send(int descriptor, const QByteArray &bytes)
    {
        return ::send(descriptor, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }

    void onEvent(int descriptor, quint32 events)
    {
        // PileUp may close older connections while a batch of events is handled, so an event can
        // name a descriptor no longer in the table.
        const auto found = m_connections.find(descriptor);
        if (found == m_connections.end())
            return;
        Connection &connection = found->second;
        if (!connection.isConnected) {
            int error = 0;
            socklen_t length = sizeof(error);
            ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0 || (events & EPOLLOUT) == 0) {
                m_tally->failed.fetch_add(1);
                close(descriptor);
                return;
            }
            // The flag and both counters must change before onConnected(), which may close the
            // connection at once: close() picks its counter by this flag.
            connection.isConnected = true;
            --m_connecting;
            const qint64 held = m_held->fetch_add(1) + 1;
            // Raises the shared peak without a lock. A failed exchange reloads peak, so the loop
            // ends once this thread stored its value or another stored one at least as high.
            qint64 peak = m_tally->peakHeld.load();
            while (held > peak && !m_tally->peakHeld.compare_exchange_weak(peak, held)) { }
            m_tally->connected.fetch_add(1);
            onConnected(descriptor, connection);
            return;
        }
        onTraffic(descriptor, connection, events);
    }

    void onConnected(int descriptor, Connection &connection)
    {
        switch (m_setup.mode) {
        // Closed from this side straight away, so these connections never reach closedByServer.
        case HostileMode::Junk:
        case HostileMode::RepeatedJunk:
            send(descriptor, HostileJunk);
            close(descriptor);
            return;
        case HostileMode::BrokenHello:
            send(descriptor, HostileBrokenHello);
            watch(descriptor, EPOLL_CTL_MOD, EPOLLIN | EPOLLRDHUP);
            return;
        case HostileMode::PileUp:
            send(descriptor, HostileKeptRequest);
            watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
            m_kept.push_back({0, descriptor, connection.serial});
            // Each thread keeps its share of maxHeld: with 1000 over 4 threads, the 251st
            // connection pushes out the oldest. Entries the server already closed still take a
            // place until they reach the front.
            while (qint64(m_kept.size()) > m_setup.maxHeld / m_setup.threads) {
                const Timer oldest = m_kept.front();
                m_kept.pop_front();
                if (isCurrent(oldest))
                    close(oldest.descriptor);
            }
            return;
        case HostileMode::Linger:
            send(descriptor, HostileClosingRequest);
            // Only a reset is seen: the end of the answer does not end the connection.
            watch(descriptor, EPOLL_CTL_MOD, 0);
            // holdMs is in milliseconds and the clock in nanoseconds. The timer closes the
            // connection from this side.
            m_timers.push_back({nowNs() + m_setup.holdMs * 1000000, descriptor, connection.serial});
            return;
        case HostileMode::Silent:
            watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
            return;
        case HostileMode::TlsByte:
            send(descriptor, QByteArrayLiteral("\x16"));
            watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
            return;
        // When the timer fires, runTimers() closes the connection and opens a new one from the
        // same address.
        case HostileMode::TlsByteReopen:
        case HostileMode::HelloReopen:
            send(descriptor,
                m_setup.mode == HostileMode::HelloReopen ? m_setup.clientHello : QByteArrayLiteral("\x16"));
            watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
            m_timers.push_back({nowNs() + m_setup.holdMs * 1000000, descriptor, connection.serial});
            return;
        // Readability is watched just until onTraffic() has looked at the first byte of the
        // answer.
        case HostileMode::HelloChurn:
            send(descriptor, m_setup.clientHello);
            watch(descriptor, EPOLL_CTL_MOD, EPOLLIN | EPOLLRDHUP);
            m_timers.push_back({nowNs() + m_setup.holdMs * 1000000, descriptor, connection.serial});
            return;
        case HostileMode::HelloHold:
            send(descriptor, m_setup.clientHello);
            watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
            return;
        case HostileMode::JunkByte:
            send(descriptor, QByteArrayLiteral("Z"));
            watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
            return;
        case HostileMode::KeepAlive:
            if (send(descriptor, HostileKeepAliveRequest))
                m_tally->firstBytesSent.fetch_add(1);
            watch(descriptor, EPOLL_CTL_MOD, EPOLLIN | EPOLLRDHUP);
            // This timer repeats: each firing sends one more request on the same connection.
            m_timers.push_back({nowNs() + m_setup.holdMs * 1000000, descriptor, connection.serial});
            return;
        case HostileMode::Pipeline:
            // Nothing is sent yet. Writability is reported as long as the socket has room, and
            // onTraffic() fills it each time.
            watch(descriptor, EPOLL_CTL_MOD, EPOLLOUT | EPOLLRDHUP);
            return;
        case HostileMode::Steady:
            if (send(descriptor, HostileFirstPart))
                m_tally->firstBytesSent.fetch_add(1);
            watch(descriptor, EPOLL_CTL_MOD, EPOLLIN | EPOLLRDHUP);
            m_timers.push_back({nowNs() + m_setup.holdMs * 1000000, descriptor, connection.serial});
            return;
        }
    }

    // Modes that go on return early; whatever reaches the Steady check below has ended, unless the
    // mode is Steady itself.
    void onTraffic(int descriptor, Connection &connection, quint32 events)
    {
        const bool isClosed = (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
        if (m_setup.mode == HostileMode::HelloChurn && !connection.isAnswered) {
            // The answer stays unread, as a client that abandons leaves it.
            char first = 0;
            // MSG_PEEK leaves the byte in the socket. A handshake record counts as whole, while
            // any other first byte, or a close without one, counts as cut.
            if (::recv(descriptor, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1) {
                connection.isAnswered = true;
                (first == HostileHandshakeRecord ? m_tally->whole : m_tally->cut).fetch_add(1);
            } else if (isClosed) {
                m_tally->cut.fetch_add(1);
            }
            if (!isClosed) {
                // The unread byte would keep the socket readable and wake the loop every round, so
                // from here only the end is watched.
                watch(descriptor, EPOLL_CTL_MOD, EPOLLRDHUP);
                return;
            }
        }
        if (m_setup.mode == HostileMode::Pipeline && !isClosed) {
            // Requests as fast as the server takes them; none of its answers is read.
            for (;;) {
                const ssize_t sent = ::send(descriptor, HostilePipelined.constData(),
                    size_t(HostilePipelined.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent <= 0)
                    return;
                // The division counts complete requests in this send, leaving out one that was cut
                // off at its end.
                m_tally->firstBytesSent.fetch_add(sent / HostileKeepAliveRequest.size());
            }
        }
        if (m_setup.mode == HostileMode::KeepAlive) {
            char buffer[16384];
            for (;;) {
                const ssize_t size = ::recv(descriptor, buffer, sizeof(buffer), 0);
                if (size > 0) {
                    connection.input.append(buffer, size);
                    qsizetype end = 0;
                    // Each blank line counts as one answer, without a look at Content-Length. One
                    // read may hold several heads, or a part of one that waits in input.
                    while ((end = connection.input.indexOf("\r\n\r\n")) >= 0) {
                        m_tally->whole.fetch_add(1);
                        connection.input.remove(0, end + 4);
                    }
                    continue;
                }
                // After a close, an empty socket means all answers were read, so the code goes on
                // to end the connection instead of waiting.
                if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !isClosed)
                    return;
                break;
            }
        }
        if (m_setup.mode != HostileMode::Steady) {
            m_tally->closedByServer.fetch_add(1);
            // Copied first, because close() destroys the connection that holds it.
            const quint32 address = connection.address;
            close(descriptor);
            if (m_stop.load() || !hostileHoldsConnections(m_setup.mode))
                return;
            // KeepAlive waits holdMs before it connects again; the other holding modes do so at
            // once. A 127.x address has its top bit clear, so it fits an int unchanged.
            if (m_setup.mode == HostileMode::KeepAlive)
                m_reopens.push_back({nowNs() + m_setup.holdMs * 1000000, int(address), 0});
            else
                open(address);
            return;
        }
        char buffer[16384];
        for (;;) {
            const ssize_t size = ::recv(descriptor, buffer, sizeof(buffer), 0);
            if (size > 0) {
                connection.input.append(buffer, size);
                continue;
            }
            // Nothing to read for now. Without an error or hang-up the rest of the answer is
            // awaited, and what has arrived stays in input.
            if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if ((events & (EPOLLERR | EPOLLHUP)) == 0)
                    return;
            }
            // The end of the stream, or a reset.
            const bool isWhole = size == 0 && hostileIsWholeAnswer(connection.input);
            (isWhole ? m_tally->whole : m_tally->cut).fetch_add(1);
            close(descriptor);
            return;
        }
    }

    // Guards against reused descriptors: if descriptor 9 was closed and now serves a newer
    // connection, the serials differ and the old entry is ignored.
    bool isCurrent(const Timer &timer) const
    {
        const auto found = m_connections.find(timer.descriptor);
        return found != m_connections.end() && found->second.serial == timer.serial;
    }

    // Looking at the front is enough, as entries are queued in order of their due time. A repeated
    // KeepAlive timer falls after now, which ends the loop, as long as holdMs is above zero.
    void runTimers(qint64 now)
    {
        while (!m_timers.empty() && m_timers.front().dueNs <= now) {
            const Timer timer = m_timers.front();
            m_timers.pop_front();
            if (!isCurrent(timer))
                continue;
            if (m_setup.mode == HostileMode::Steady) {
                // No further timer is set: the answer and the close arrive through onTraffic().
                send(timer.descriptor, HostileSecondPart);
            } else if (m_setup.mode == HostileMode::KeepAlive) {
                if (send(timer.descriptor, HostileKeepAliveRequest))
                    m_tally->firstBytesSent.fetch_add(1);
                m_timers.push_back({now + m_setup.holdMs * 1000000, timer.descriptor, timer.serial});
            } else if (m_setup.mode == HostileMode::TlsByteReopen
                || m_setup.mode == HostileMode::HelloReopen) {
                // isCurrent() has just found this entry, so the lookup cannot create one. The
                // address is read before close() erases it.
                const quint32 address = m_connections[timer.descriptor].address;
                close(timer.descriptor);
                if (!m_stop.load())
                    open(address);
            } else {
                // Reached by Linger and HelloChurn, which give up the connection after holdMs.
                close(timer.descriptor);
            }
        }
    }

    // Connections opened again after a pause (the descriptor field holds the address).
    void runReopens(qint64 now)
    {
        // Each entry waits the same holdMs, so the queue is in due order. After a stop, due
        // entries are dropped without a new connection.
        while (!m_reopens.empty() && m_reopens.front().dueNs <= now) {
            const quint32 address = quint32(m_reopens.front().descriptor);
            m_reopens.pop_front();
            if (!m_stop.load())
                open(address);
        }
    }

    const HostileSetup m_setup;
    const int m_index;
    const std::atomic<bool> &m_stop;
    HostileTally *const m_tally;
    std::atomic<qint64> *const m_held;
    int m_epoll = -1;
    // Counts attempts, failed ones included; both the pacing and nextAddress() depend on it.
    qint64 m_opened = 0;
    // Connects still in progress; each one leaves through onEvent() on success or close() on
    // failure.
    int m_connecting = 0;
    quint64 m_serial = 0;
    std::unordered_map<int, Connection> m_connections;
    // Timers of one mode all have the same delay: the oldest is due first.
    std::deque<Timer> m_timers;
    // The connections of PileUp, oldest first, some of which may already be closed.
    std::deque<Timer> m_kept;
    std::deque<Timer> m_reopens;
};

} // namespace

// Uses 254 addresses of each block of 256, so the last byte runs from 1 to 254 and is never 0 or
// 255. Index 253 ends in 254, and index 254 starts the next block at 1. The result is in host byte
// order.
quint32 hostileSourceAddress(qint64 index)
{
    return quint32(0x7F100000u + quint32(index / 254) * 256u + 1u + quint32(index % 254));
}

// Blocks until all workers are done. The held count lives on this stack and the threads refer to
// it, so they must be joined before the return.
void runHostilePeers(const HostileSetup &setup, const std::atomic<bool> &stop, HostileTally *tally)
{
    std::atomic<qint64> held {0};
    std::vector<std::thread> threads;
    for (int index = 0; index < setup.threads; ++index) {
        // index is captured by value because the loop changes it while the threads start; the rest
        // is shared by reference.
        threads.emplace_back([&, index] { HostileWorker(setup, index, stop, tally, &held).run(); });
    }
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace front_door_bench_client
