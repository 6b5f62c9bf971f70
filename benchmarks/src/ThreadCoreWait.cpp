/*
 * Adds up how far the kernel's counters for one thread move between start() and stop(), beside the
 * elapsed time of the same spans, and turns the sums into rates. The thread id is taken at
 * construction, so the object must be built on the thread to be measured. A start() while running
 * or a stop() while stopped does nothing, and after one failed read no other is tried.
 */
#include "ThreadCoreWait.h"

#include <QFile>
#include <QList>

#include <sys/syscall.h>
#include <unistd.h>

namespace benchmark_support {

ThreadCoreWait::ThreadCoreWait()
    : m_threadId(long(::syscall(SYS_gettid)))
{ }

bool ThreadCoreWait::read(Reading *reading) const
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(m_threadId));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 3) {
        return false;
    }
    reading->runNs = fields[0].toLongLong();
    reading->waitNs = fields[1].toLongLong();
    reading->turns = fields[2].toLongLong();
    return true;
}

void ThreadCoreWait::start()
{
    if (m_isRunning) {
        return;
    }
    m_isAvailable = m_isAvailable && read(&m_atStart);
    m_clock.start();
    m_isRunning = true;
}

void ThreadCoreWait::stop()
{
    if (!m_isRunning) {
        return;
    }
    m_isRunning = false;
    Reading now;
    m_isAvailable = m_isAvailable && read(&now);
    m_totalNs += m_clock.nsecsElapsed();
    m_total.runNs += now.runNs - m_atStart.runNs;
    m_total.waitNs += now.waitNs - m_atStart.waitNs;
    m_total.turns += now.turns - m_atStart.turns;
}

double ThreadCoreWait::waitMsPerSecond() const
{
    // Waiting 50,000,000 ns in 2,000,000,000 ns measured is 50 ms over 2 s, so 25. Before any
    // measured time it gives 0.
    return m_totalNs > 0 ? double(m_total.waitNs) / 1e6 / (double(m_totalNs) / 1e9) : 0;
}

double ThreadCoreWait::cpuMsPerSecond() const
{
    return m_totalNs > 0 ? double(m_total.runNs) / 1e6 / (double(m_totalNs) / 1e9) : 0;
}

double ThreadCoreWait::meanWaitPerTurnUs() const
{
    return m_total.turns > 0 ? double(m_total.waitNs) / 1e3 / double(m_total.turns) : 0;
}

} // namespace benchmark_support
