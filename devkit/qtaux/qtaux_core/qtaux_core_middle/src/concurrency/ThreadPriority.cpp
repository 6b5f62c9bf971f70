/*
 * Lowers the nice value of threads according to the work they do, counted from the main thread's.
 * startOnPool() wraps a task in a LevelledPoolTask, whose run() calls applyToCurrentThread() on
 * the pool thread before the real task. That call turns the level into steps and, on Linux, sets
 * the thread's nice value; elsewhere it moves nothing. A per-thread record of the steps saves
 * system calls, and a process-wide flag limits the failure warning to one.
 */
#include "concurrency/ThreadPriority.h"

#include <QCoreApplication>
#include <QDebug>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// The lowest priority the kernel knows: a nice value of 19.
constexpr int LowestNice = 19;

// The steps this thread already stands at, as far as this class moved it (0: not moved).
thread_local int t_appliedSteps = 0;

std::atomic<bool> s_failureLogged {false};

bool isMainThread()
{
#ifdef Q_OS_LINUX
    // On Linux the main thread's kernel id equals the process id, so this works even without a
    // QCoreApplication.
    if (::syscall(SYS_gettid) == ::getpid()) {
        return true;
    }
#endif
    const QCoreApplication *application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void logFailureOnce(long threadId, int error)
{
    // exchange() returns the old value, so of several threads failing at once just one logs.
    if (!s_failureLogged.exchange(true)) {
        qWarning().nospace().noquote() << "Cannot lower the scheduling priority of thread " << threadId
                                       << ": " << QString::fromLocal8Bit(std::strerror(error))
                                       << "; the server's threads go on at the priority they have";
    }
}

// Runs a pool's task after moving the pool thread down to the task's level; owns the task when
// the pool would have deleted it.
class LevelledPoolTask final : public QRunnable
{
public:
    LevelledPoolTask(QRunnable *task, ThreadPriority::Level level)
        : m_task(task)
        , m_level(level)
    {
        // The pool knows only the wrapper, so the task must be deleted along with it, whether it
        // ran or was dropped from the queue. Without auto-delete the caller keeps ownership.
        if (task->autoDelete()) {
            m_ownedTask.reset(task);
        }
        setAutoDelete(true);
    }

    ~LevelledPoolTask() override = default;
    LevelledPoolTask(const LevelledPoolTask &) = delete;
    LevelledPoolTask &operator=(const LevelledPoolTask &) = delete;

    void run() override
    {
        // The thread is not moved back after the task, so later tasks on it run at the lowest
        // level it has reached.
        ThreadPriority::applyToCurrentThread(m_level);
        m_task->run();
    }

private:
    QRunnable *m_task;
    std::unique_ptr<QRunnable> m_ownedTask;
    const ThreadPriority::Level m_level;
};

} // namespace

int ThreadPriority::niceStepsOf(Level level)
{
    switch (level) {
    case Level::Interactive:
        return 0;
    case Level::SharedTraffic:
        return 1;
    case Level::PeerWork:
        return 2;
    case Level::Bulk:
        return 5;
    }
    return 0;
}

bool ThreadPriority::applyToCurrentThread(Level level)
{
    const int steps = niceStepsOf(level);
    if (steps == 0) {
        return true;
    }
    if (isMainThread()) {
        return false;
    }
    // A thread moved down for Bulk (5) that is asked for PeerWork (2) returns here and stays at 5.
    if (t_appliedSteps >= steps) {
        return true;
    }
#ifdef Q_OS_LINUX
    const auto threadId = ::syscall(SYS_gettid);
    // getpriority may answer -1 as a value: errno tells it from a failure.
    errno = 0;
    // Nice values are per thread on Linux, so the process id names the main thread here.
    const int mainNice = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
    if (mainNice == -1 && errno != 0) {
        logFailureOnce(threadId, errno);
        return false;
    }
    errno = 0;
    const int ownNice = ::getpriority(PRIO_PROCESS, id_t(threadId));
    if (ownNice == -1 && errno != 0) {
        logFailureOnce(threadId, errno);
        return false;
    }
    // With the main thread at 0, Bulk gives 5; with it at 16, 21 is capped to 19.
    const int targetNice = qMin(LowestNice, mainNice + steps);
    // A thread already at or below the target is left alone, since setting a smaller nice value
    // would raise it.
    if (ownNice < targetNice && ::setpriority(PRIO_PROCESS, id_t(threadId), targetNice) != 0) {
        logFailureOnce(threadId, errno);
        return false;
    }
    // Recorded only after success, so a failed move is tried again on the next call.
    t_appliedSteps = steps;
    return true;
#else
    return false;
#endif
}

void ThreadPriority::startOnPool(QThreadPool *pool, QRunnable *task, Level level)
{
    pool->start(new LevelledPoolTask(task, level), 0);
}
