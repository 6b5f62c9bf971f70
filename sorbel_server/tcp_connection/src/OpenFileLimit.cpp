/*
 * Lifts the process's soft RLIMIT_NOFILE limit to its hard limit and reports the soft limit, with
 * -1 standing for both an unreadable and an unlimited value.
 */
#include "OpenFileLimit.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

bool OpenFileLimit::raiseToHardLimit(qint64 *limit)
{
    rlimit limits {};
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0) {
        qCritical() << "Cannot read the open-file limit:" << strerror(errno);
        if (limit != nullptr) {
            *limit = -1;
        }
        return false;
    }
    // Kept because rlim_cur is overwritten before setrlimit runs: if that call fails, this is
    // still the limit in force.
    const rlim_t previous = limits.rlim_cur;
    // With a soft limit of 1024 and a hard one of 4096, 4096 is requested; equal limits skip the
    // call and count as success.
    if (limits.rlim_cur != limits.rlim_max) {
        limits.rlim_cur = limits.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &limits) != 0) {
            qCritical() << "Cannot raise the open-file limit from" << qint64(previous) << "to"
                        << qint64(limits.rlim_max) << ":" << strerror(errno);
            if (limit != nullptr) {
                *limit = qint64(previous);
            }
            return false;
        }
        qInfo() << "Open-file limit raised from" << qint64(previous) << "to" << qint64(limits.rlim_cur);
    }
    if (limit != nullptr) {
        *limit = limits.rlim_cur == RLIM_INFINITY ? -1 : qint64(limits.rlim_cur);
    }
    return true;
}

qint64 OpenFileLimit::current()
{
    rlimit limits {};
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0 || limits.rlim_cur == RLIM_INFINITY) {
        return -1;
    }
    return qint64(limits.rlim_cur);
}
