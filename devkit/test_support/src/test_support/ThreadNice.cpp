#include "test_support/ThreadNice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/syscall.h>
#include <unistd.h>

namespace test_support {

long currentThreadId()
{
    return long(::syscall(SYS_gettid));
}

namespace {

// The fields of /proc/self/task/<id>/stat from field 3 (the state) on; empty when the thread is
// gone or the line cannot be read.
QList<QByteArray> threadStatFields(long threadId)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(threadId));
    if (!stat.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold spaces and parentheses: the fields after it start
    // behind its last ')', with field 3 (the state).
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) {
        return {};
    }
    return line.mid(nameEnd + 1).trimmed().split(' ');
}

} // namespace

bool readThreadNice(long threadId, int *nice)
{
    const QList<QByteArray> fields = threadStatFields(threadId);
    constexpr int NiceIndex = 19 - 3;
    if (fields.size() <= NiceIndex) {
        return false;
    }
    bool isNumber = false;
    const int value = fields[NiceIndex].toInt(&isNumber);
    if (!isNumber) {
        return false;
    }
    *nice = value;
    return true;
}

bool isThreadBlocked(long threadId)
{
    const QList<QByteArray> fields = threadStatFields(threadId);
    return !fields.isEmpty() && (fields[0] == "S" || fields[0] == "D");
}

bool waitUntilThreadBlocked(long threadId, int idleTimeoutMillis)
{
    const auto figures = [threadId] {
        QFile schedstat(QStringLiteral("/proc/self/task/%1/schedstat").arg(threadId));
        return schedstat.open(QIODevice::ReadOnly) ? schedstat.readAll() : QByteArray();
    };
    QByteArray last = figures();
    QDeadlineTimer idle(idleTimeoutMillis);
    while (!isThreadBlocked(threadId)) {
        const QByteArray now = figures();
        if (now.isEmpty())
            return false;
        if (now != last) {
            last = now;
            idle.setRemainingTime(idleTimeoutMillis);
        } else if (idle.hasExpired()) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

QList<long> threadIdsNamed(const QByteArray &name)
{
    QList<long> result;
    const QStringList tasks
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) {
            result.append(task.toLong());
        }
    }
    return result;
}

} // namespace test_support
