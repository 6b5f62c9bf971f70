/*
 * Counts the entries of /proc/self/task and polls that number every millisecond until one thread
 * is left or a deadline passes.
 */
#include "threads/ProcessThreadEnds.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

qsizetype ProcessThreadEnds::threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

void ProcessThreadEnds::awaitEndings(int steadyMillis, int limitMillis)
{
    const QDeadlineTimer limit(limitMillis);
    qsizetype count = threadCount();
    QDeadlineTimer steady(steadyMillis);
    while (count > 1 && !steady.hasExpired() && !limit.hasExpired()) {
        QThread::msleep(1);
        const qsizetype now = threadCount();
        // A rise restarts the steady period just as a fall does.
        if (now != count) {
            count = now;
            steady.setRemainingTime(steadyMillis);
        }
    }
}
