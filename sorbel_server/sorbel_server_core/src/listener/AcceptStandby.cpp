#include "listener/AcceptStandby.h"

#include <cerrno>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

timespec acceptStandbyTimespec(qint64 nanoseconds)
{
    return timespec {time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)};
}

} // namespace

AcceptStandby::AcceptStandby(int listeningDescriptor, qint64 lookMillis)
    : m_listeningDescriptor(listeningDescriptor)
    , m_lookMillis(qMax<qint64>(1, lookMillis))
    , m_timerDescriptor(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{ }

AcceptStandby::~AcceptStandby()
{
    if (m_timerDescriptor >= 0)
        ::close(m_timerDescriptor);
}

void AcceptStandby::leaderWakes(qint64 nowMillis)
{
    m_leaderAwaySince.store(nowMillis);
}

void AcceptStandby::leaderTakesTurn()
{
    m_leaderWakes.fetch_add(1, std::memory_order_relaxed);
    // The time it left is stored first: a look that stops the timer and then finds the leader
    // at rest leaves it stopped only when this finds it stopped, and starts it again.
    if (!m_isRunning.load() && !m_isRunning.exchange(true))
        start(Start::AfterPeriod);
}

void AcceptStandby::leaderRests()
{
    m_leaderAwaySince.store(-1, std::memory_order_relaxed);
}

void AcceptStandby::setLeaderPaused(bool isPaused)
{
    m_isLeaderPaused.store(isPaused, std::memory_order_relaxed);
}

void AcceptStandby::showQueue()
{
    m_isQueueShown.store(true);
    // A standby thread looks at once, whether the timer runs or not.
    m_isRunning.store(true);
    start(Start::AtOnce);
}

bool AcceptStandby::look(qint64 nowMillis)
{
    quint64 expirations = 0;
    if (::read(m_timerDescriptor, &expirations, sizeof(expirations)) != ssize_t(sizeof(expirations)))
        return false;
    std::lock_guard<std::mutex> locker(m_lookMutex);
    pollfd listening {m_listeningDescriptor, POLLIN, 0};
    const bool areWaiting = ::poll(&listening, 1, 0) == 1 && (listening.revents & POLLIN) != 0;
    const qint64 awaySince = m_leaderAwaySince.load();
    const quint64 wakes = m_leaderWakes.load(std::memory_order_relaxed);
    const bool isQueueShown = m_isQueueShown.exchange(false);
    const bool isLeaderPaused = m_isLeaderPaused.load(std::memory_order_relaxed);
    const bool isLeaderBehind = areWaiting && !isLeaderPaused
        && (isQueueShown || (awaySince >= 0 && nowMillis - awaySince >= m_lookMillis)
            || (m_wereWaiting && wakes == m_leaderWakesAtLook));
    m_wereWaiting = areWaiting;
    m_leaderWakesAtLook = wakes;
    if (!isLeaderBehind && (!areWaiting || isLeaderPaused) && awaySince < 0) {
        // Nothing to look at until the leader wakes for the listening socket again, unless it
        // has meanwhile and found the timer running, or a turn has shown a queue.
        stop();
        m_isRunning.store(false);
        if ((m_leaderAwaySince.load() >= 0 || m_isQueueShown.load()) && !m_isRunning.exchange(true))
            start(Start::AfterPeriod);
    }
    return isLeaderBehind;
}

void AcceptStandby::start(Start start)
{
    const qint64 periodNanoseconds = m_lookMillis * 1000000;
    itimerspec timer {};
    timer.it_interval = acceptStandbyTimespec(periodNanoseconds);
    timer.it_value = acceptStandbyTimespec(start == Start::AtOnce ? 1 : periodNanoseconds);
    ::timerfd_settime(m_timerDescriptor, 0, &timer, nullptr);
}

void AcceptStandby::stop()
{
    const itimerspec stopped {};
    ::timerfd_settime(m_timerDescriptor, 0, &stopped, nullptr);
}
