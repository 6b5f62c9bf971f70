/*
 * Accepts connections on a thread of its own. One epoll wait covers the listening socket (for a
 * standby thread, a timer instead), an eventfd that wakes it, and the descriptors added by watch.
 * A pass hands the events of watched descriptors to onReadable, then accepts until the queue is
 * empty or the time slice is over, then asks onTimer for the next deadline. When descriptors run
 * out or only the reserve is left, backOff takes the listening socket out of the wait, and
 * tryResume puts it back once a number below the reserve is free.
 */
#include "listener/TcpAcceptThread.h"

#include "ExecutionMonitor.h"
#include "OpenFileLimit.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Steady, so that setting the system's time moves no deadline.
qint64 acceptThreadNowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The number the next descriptor of the process would get (the lowest free one), or -1 when
// none is free below the open-file limit.
qint64 acceptThreadLowestFreeDescriptor(int anyDescriptor)
{
    // Duplicating from 0 upwards yields the lowest free number, whichever open descriptor is
    // duplicated. It is only a snapshot: another thread may take the number right after the close.
    const int probe = ::fcntl(anyDescriptor, F_DUPFD_CLOEXEC, 0);
    if (probe < 0)
        return -1;
    ::close(probe);
    return probe;
}

// An epoll entry's data: the descriptor, and the tag of a watched one.
quint64 acceptThreadEntryData(int descriptor, quint32 tag)
{
    // The tag fills the upper 32 bits: descriptor 7 with tag 3 gives 0x0000000300000007. The
    // accept loop splits it the same way, and the tag tells a late event from one about a newer
    // descriptor of the same number.
    return quint64(tag) << 32 | quint32(descriptor);
}

bool acceptThreadEpollControl(int epoll, int operation, int descriptor, quint32 events, quint32 tag)
{
    epoll_event event {};
    event.events = events;
    event.data.u64 = acceptThreadEntryData(descriptor, tag);
    return ::epoll_ctl(epoll, operation, descriptor, &event) == 0;
}

// The listening socket, or the standby timer, in a thread's wait: each wakes one of the threads
// that wait for it, not all of them.
bool acceptThreadWatchExclusively(int epoll, int descriptor)
{
    return acceptThreadEpollControl(epoll, EPOLL_CTL_ADD, descriptor, EPOLLIN | EPOLLEXCLUSIVE, 0);
}

} // namespace

void TcpAcceptThread::Tally::add(qint64 accepted)
{
    // A turn that accepted nothing wakes no waiter.
    if (accepted == 0)
        return;
    // Under the lock, so that a waiter that has just found too few does not miss it.
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_count.fetch_add(accepted, std::memory_order_relaxed);
    }
    m_changed.notify_all();
}

bool TcpAcceptThread::Tally::waitFor(qint64 count, int timeoutMillis) const
{
    // The count is looked at before waiting, so a number already reached returns true at once;
    // false means the time ran out first.
    std::unique_lock<std::mutex> locker(m_mutex);
    return m_changed.wait_for(
        locker, std::chrono::milliseconds(timeoutMillis), [this, count] { return this->count() >= count; });
}

TcpAcceptThread::TcpAcceptThread(Setup setup)
    : m_setup(std::move(setup))
    , m_wakeDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_epollDescriptor(::epoll_create1(EPOLL_CLOEXEC))
    , m_pauseLines(m_setup.pauseLines ? m_setup.pauseLines
                                      : std::make_shared<IntervalLogGate>(m_setup.warningIntervalMillis))
    , m_tally(m_setup.tally ? m_setup.tally : std::make_shared<Tally>())
{
    setObjectName(QStringLiteral("TcpAcceptThread"));
    // Without them the thread could not be told to end while it waits.
    const bool isStandby = m_setup.role == Role::Standby;
    // The order matters: a standby thread's timer is asked for its descriptor only after the check
    // that there is one.
    if (m_wakeDescriptor < 0 || m_epollDescriptor < 0 || (isStandby && !m_setup.standby)
        || !acceptThreadEpollControl(m_epollDescriptor, EPOLL_CTL_ADD, m_wakeDescriptor, EPOLLIN, 0)
        || !acceptThreadWatchExclusively(
            m_epollDescriptor, isStandby ? m_setup.standby->descriptor() : m_setup.listeningDescriptor)) {
        qCritical().nospace().noquote() << "Cannot accept connections: " << strerror(errno);
        // Keeps the accept loop from entering its first wait.
        m_isStopping.store(true);
    }
    // A low open-file limit scales the reserve down: said once, at the start.
    const qint64 limit = OpenFileLimit::current();
    const int asked = m_setup.descriptorReserve == AutomaticDescriptorReserve ? DefaultDescriptorReserve
                                                                              : m_setup.descriptorReserve;
    // The same calculation as in reserveThreshold, so the line tells the reserve that the turns
    // keep.
    const int reserve = descriptorReserveFor(m_setup.descriptorReserve, limit);
    if (m_setup.tellsReserve && limit >= 0 && reserve < asked) {
        qInfo().nospace().noquote() << "The open-file limit of " << limit << " leaves a reserve of "
                                    << reserve << " file descriptors (a quarter of it) instead of " << asked
                                    << " to the rest of the server";
    }
}

TcpAcceptThread::~TcpAcceptThread()
{
    // The thread has to be over before its descriptors are closed: it waits on both, and a closed
    // number may soon belong to something else.
    stop();
    if (m_epollDescriptor >= 0)
        ::close(m_epollDescriptor);
    if (m_wakeDescriptor >= 0)
        ::close(m_wakeDescriptor);
}

bool TcpAcceptThread::watch(int descriptor, quint32 tag)
{
    // Level-triggered: bytes left unread are reported again by the next wait, until they are read
    // or the descriptor is unwatched or closed. EPOLLRDHUP also reports a peer that has only ended
    // its sending side.
    return acceptThreadEpollControl(m_epollDescriptor, EPOLL_CTL_ADD, descriptor, EPOLLIN | EPOLLRDHUP, tag);
}

void TcpAcceptThread::unwatch(int descriptor)
{
    ::epoll_ctl(m_epollDescriptor, EPOLL_CTL_DEL, descriptor, nullptr);
}

void TcpAcceptThread::watchListening(bool isWatched)
{
    // A standby thread waits for the timer and not for the listening socket, so its pause has
    // nothing to take out of the wait.
    if (m_setup.role == Role::Standby)
        return;
    if (m_setup.standby)
        m_setup.standby->setLeaderPaused(!isWatched);
    // Watched exclusively (see acceptThreadWatchExclusively), the listening socket cannot have
    // its events changed in place: it leaves the wait and comes back.
    if (isWatched)
        acceptThreadWatchExclusively(m_epollDescriptor, m_setup.listeningDescriptor);
    else
        ::epoll_ctl(m_epollDescriptor, EPOLL_CTL_DEL, m_setup.listeningDescriptor, nullptr);
}

void TcpAcceptThread::requestStop()
{
    // Only the first call acts. The flag is set before the wake, so the woken thread finds it when
    // it checks after its wait.
    if (m_isStopping.exchange(true))
        return;
    wake();
    if (m_setup.onStopping)
        m_setup.onStopping();
}

void TcpAcceptThread::stop()
{
    requestStop();
    wait();
    // Reset only after the thread has ended, since until then the thread itself changes it.
    m_isPaused.store(false, std::memory_order_relaxed);
}

void TcpAcceptThread::wake()
{
    if (m_wakeDescriptor < 0)
        return;
    const quint64 one = 1;
    // Writes add up in the eventfd, so several wakes before the thread reads it end one wait.
    // Should the counter be full, the write fails, but the descriptor is readable then anyway.
    while (::write(m_wakeDescriptor, &one, sizeof(one)) < 0 && errno == EINTR) { }
}

bool TcpAcceptThread::waitForAcceptedConnections(qint64 count, int timeoutMillis) const
{
    return m_tally->waitFor(count, timeoutMillis);
}

void TcpAcceptThread::run()
{
    ExecutionMonitor::execute([this] { acceptUntilStopped(); });
}

void TcpAcceptThread::acceptUntilStopped()
{
    // Bounds one pass only: what else is ready is reported by the next wait.
    constexpr int MaxEvents = 256;
    epoll_event events[MaxEvents];
    // -1 stands for no deadline; onTimer sets it at the end of a pass.
    qint64 timerDueMillis = -1;
    const int standbyDescriptor = m_setup.role == Role::Standby ? m_setup.standby->descriptor() : -1;
    while (!m_isStopping.load(std::memory_order_acquire)) {
        if (isLeading())
            m_setup.standby->leaderRests();
        // While paused the listening socket is not watched, until the pause looks again.
        const bool isPaused = m_isPaused.load(std::memory_order_relaxed);
        // The earlier of the two deadlines counts: with the timer due at 5000 and the next look at
        // 4200, a paused thread waits until 4200.
        qint64 dueMillis = timerDueMillis;
        if (isPaused && (dueMillis < 0 || m_resumeLookMillis < dueMillis))
            dueMillis = m_resumeLookMillis;
        // Without a deadline the wait has no limit; one that has already passed gives 0, which
        // collects what is ready without blocking.
        const int timeoutMillis
            = dueMillis < 0 ? -1 : int(std::clamp<qint64>(dueMillis - acceptThreadNowMillis(), 0, INT_MAX));
        const int ready = ::epoll_wait(m_epollDescriptor, events, MaxEvents, timeoutMillis);
        if (m_isStopping.load(std::memory_order_acquire))
            break;
        if (isLeading() && ready > 0)
            m_setup.standby->leaderWakes(acceptThreadNowMillis());
        if (ready < 0) {
            const int error = errno;
            // A signal only repeats the wait.
            if (error != EINTR)
                backOff(BackOff::AcceptFailed, error);
            continue;
        }
        bool isListeningReady = false;
        bool isStandbyLook = false;
        for (int i = 0; i < ready; ++i) {
            const auto descriptor = int(quint32(events[i].data.u64));
            if (descriptor == m_wakeDescriptor) {
                // Taken, so that it wakes the wait again only when written again.
                quint64 wakes = 0;
                while (::read(m_wakeDescriptor, &wakes, sizeof(wakes)) < 0 && errno == EINTR) { }
                continue;
            }
            // Only noted here and acted on after the loop, so that events of watched descriptors
            // are handled before the turn can accept a connection that gets a number just freed.
            if (descriptor == m_setup.listeningDescriptor) {
                isListeningReady = true;
                continue;
            }
            if (descriptor == standbyDescriptor) {
                isStandbyLook = true;
                continue;
            }
            if (m_setup.onReadable) {
                // EPOLLHUP and EPOLLERR are reported without having been asked for in watch.
                const bool hasEnded = (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
                m_setup.onReadable(descriptor, quint32(events[i].data.u64 >> 32), hasEnded);
            }
        }
        // The standby threads look from the leader's first turn on.
        if (isLeading() && isListeningReady)
            m_setup.standby->leaderTakesTurn();
        // A standby thread looks whenever the timer wakes it, which takes the timer's expiry.
        const bool isStandbyTurn = isStandbyLook && m_setup.standby->look(acceptThreadNowMillis());
        // While paused, neither the listening socket nor a standby look starts a turn. A wake
        // before the look is due, say by a watched connection, leaves the pause as it is.
        if (isPaused) {
            if (acceptThreadNowMillis() >= m_resumeLookMillis)
                tryResume();
        } else if (isListeningReady || isStandbyTurn) {
            if (m_setup.beforeTurn)
                m_setup.beforeTurn();
            // A turn that ends at its bounds leaves a queue: a standby thread helps at once.
            if (acceptTurn() == TurnEnd::AtBounds && m_setup.standby)
                m_setup.standby->showQueue();
        }
        // Runs after a wake as well, so work that another thread queued before calling wake is
        // picked up here, not only when a deadline passes.
        if (m_setup.onTimer)
            timerDueMillis = m_setup.onTimer(acceptThreadNowMillis());
    }
    // Still on this thread and with the epoll descriptor open, so the callback may go on using
    // unwatch.
    if (m_setup.onEnd)
        m_setup.onEnd();
}

int TcpAcceptThread::descriptorReserveFor(int configured, qint64 limit)
{
    // A negative limit means that none is known: nothing is held back.
    if (limit < 0)
        return 0;
    const int quarter = int(qMin<qint64>(limit / 4, INT_MAX));
    if (configured == AutomaticDescriptorReserve)
        return qMin(DefaultDescriptorReserve, quarter);
    // A configured reserve that would leave no descriptor at all falls back to the quarter: with a
    // limit of 1024, 100 stays 100, while 1024 or 2000 becomes 256.
    return qint64(configured) < limit ? configured : quarter;
}

qint64 TcpAcceptThread::openFileLimit(LimitRead read, qint64 nowMillis)
{
    // A turn makes do with a value read within the period; a look during a pause reads anew, so
    // that a raised limit can end the pause at once.
    if (read == LimitRead::Now || !m_isOpenFileLimitRead
        || nowMillis - m_openFileLimitReadMillis >= m_setup.openFileLimitLookMillis) {
        m_openFileLimit = OpenFileLimit::current();
        m_openFileLimitReadMillis = nowMillis;
        m_isOpenFileLimitRead = true;
    }
    return m_openFileLimit;
}

qint64 TcpAcceptThread::reserveThreshold(qint64 limit) const
{
    if (limit < 0)
        return -1;
    // The first number that belongs to the reserve: a limit of 1024 with a reserve of 100 gives
    // 924, so descriptor 923 is served and 924 is not. The -1 above switches the check off.
    return limit - descriptorReserveFor(m_setup.descriptorReserve, limit);
}

TcpAcceptThread::TurnEnd TcpAcceptThread::acceptTurn()
{
    m_turns.fetch_add(1, std::memory_order_relaxed);
    const int listening = m_setup.listeningDescriptor;
    const qint64 turnStartsMillis = acceptThreadNowMillis();
    // Holds for the whole turn; a limit changed meanwhile counts from a later turn on.
    const qint64 threshold = reserveThreshold(openFileLimit(LimitRead::WithinPeriod, turnStartsMillis));
    const qint64 acceptedBefore = acceptedConnections();
    // The way out for each return below: it adds what the turn accepted to the tally in one step,
    // so waiters are woken at most once per turn.
    const auto turnEnds = [this, acceptedBefore](TurnEnd end) {
        m_tally->add(acceptedConnections() - acceptedBefore);
        return end;
    };
    const qint64 sliceEndsMillis = turnStartsMillis + m_setup.sliceMillis;
    for (bool isFirst = true; !m_isStopping.load(std::memory_order_relaxed); isFirst = false) {
        // The first attempt is made whatever the slice, so even a slice of 0 takes one connection
        // per turn.
        if (!isFirst && acceptThreadNowMillis() >= sliceEndsMillis)
            break;
        m_acceptAttempts.fetch_add(1, std::memory_order_relaxed);
        sockaddr_storage address {};
        socklen_t addressLength = sizeof(address);
        // The listening socket has to be non-blocking, or an empty queue would hold the thread
        // here past its slice and past a stop. The flags are set with the accept itself, leaving
        // no moment in which a started child process could inherit the descriptor.
        const int descriptor = ::accept4(
            listening, reinterpret_cast<sockaddr *>(&address), &addressLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            const int error = errno;
            switch (error) {
            case EAGAIN:
#if EAGAIN != EWOULDBLOCK
            case EWOULDBLOCK:
#endif
                return turnEnds(TurnEnd::QueueEmpty);
            // A connection that failed before it was taken, or a signal: the next one.
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
            case EPERM:
            case ENETDOWN:
            case ENOPROTOOPT:
            case EHOSTDOWN:
            case ENONET:
            case EHOSTUNREACH:
            case EOPNOTSUPP:
            case ENETUNREACH:
                // Goes through the loop's own checks again, so a run of failed connections cannot
                // outlast the slice.
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // The shortage will not pass by trying again at once, and the connections still
                // queued would keep ending the wait; hence the pause.
                backOff(BackOff::OutOfDescriptors, error);
                return turnEnds(TurnEnd::Stopped);
            default:
                backOff(BackOff::AcceptFailed, error);
                return turnEnds(TurnEnd::Stopped);
            }
        }
        if (threshold >= 0 && descriptor >= threshold) {
            // Linux gives the lowest free number: the process is within its reserve. This
            // connection is closed rather than served from the reserve.
            ::close(descriptor);
            backOff(BackOff::WithinReserve, 0);
            return turnEnds(TurnEnd::Stopped);
        }
        // The address comes with the connection: no further call asks for it.
        const QHostAddress peer = addressLength > 0 && addressLength <= socklen_t(sizeof(address))
            ? QHostAddress(reinterpret_cast<const sockaddr *>(&address))
            : QHostAddress();
        // The descriptor is the callback's from here on; this thread does not close it.
        m_setup.onAccepted(descriptor, peer);
        // Counted after the handover, so that a waiter on the tally sees only connections that
        // onAccepted has already been given.
        m_acceptedConnections.fetch_add(1, std::memory_order_relaxed);
    }
    return turnEnds(m_isStopping.load(std::memory_order_relaxed) ? TurnEnd::Stopped : TurnEnd::AtBounds);
}

void TcpAcceptThread::backOff(BackOff reason, int error)
{
    m_backOffs.fetch_add(1, std::memory_order_relaxed);
    // Called again during a pause, this only moves the next look: the listening socket has already
    // left the wait.
    if (!m_isPaused.load(std::memory_order_relaxed))
        watchListening(false);
    m_isPaused.store(true, std::memory_order_relaxed);
    m_resumeLookMillis = acceptThreadNowMillis() + m_setup.backOffMillis;
    // One line per pause at most. When the gate refuses it, the pause stays unmarked, and
    // tryResume then reports no end of it either.
    if (m_isPauseLogged || !m_pauseLines->admit())
        return;
    m_isPauseLogged = true;
    // Read anew for the line, apart from the value kept for the turns.
    const qint64 limit = OpenFileLimit::current();
    switch (reason) {
    case BackOff::OutOfDescriptors:
        qWarning().nospace().noquote() << "Cannot accept connections: " << strerror(error)
                                       << " (open-file limit " << limit << "); accepting pauses";
        break;
    case BackOff::WithinReserve:
        qWarning().nospace().noquote()
            << "Only the reserve of " << descriptorReserveFor(m_setup.descriptorReserve, limit)
            << " file descriptors below the open-file limit " << limit
            << " is left; accepting pauses until descriptors are free";
        break;
    case BackOff::AcceptFailed:
        qWarning().nospace().noquote()
            << "Cannot accept connections: " << strerror(error) << "; accepting pauses";
        break;
    }
}

void TcpAcceptThread::tryResume()
{
    // Looked at without taking a connection: while nothing is free outside the reserve, the
    // connections wait in the system's queue.
    const qint64 threshold = reserveThreshold(openFileLimit(LimitRead::Now, acceptThreadNowMillis()));
    const qint64 lowestFree = acceptThreadLowestFreeDescriptor(m_setup.listeningDescriptor);
    // Both kinds of shortage keep the pause: no free number at all, or the lowest one already
    // within the reserve. With a threshold of 924, a lowest free 924 goes on pausing and 923
    // resumes.
    if (lowestFree < 0 || (threshold >= 0 && lowestFree >= threshold)) {
        // A look in vain counts as a further pause, so one long shortage adds one per look.
        m_backOffs.fetch_add(1, std::memory_order_relaxed);
        m_resumeLookMillis = acceptThreadNowMillis() + m_setup.backOffMillis;
        return;
    }
    m_isPaused.store(false, std::memory_order_relaxed);
    // Connections that queued up during the pause make the listening socket ready at once, so the
    // next wait reports them without a new arrival.
    watchListening(true);
    if (m_isPauseLogged) {
        m_isPauseLogged = false;
        qInfo().nospace() << "Accepting connections again after " << backOffs() << " pauses";
    }
}
