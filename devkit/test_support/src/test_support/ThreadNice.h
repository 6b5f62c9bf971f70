#pragma once

#include <QByteArray>
#include <QList>

namespace test_support {

// The kernel's id of the calling thread (its task id under /proc/self/task).
long currentThreadId();

// The nice value of one of this process's threads as the kernel shows it: field 19 of
// /proc/self/task/<id>/stat. False when the thread is gone or the line cannot be read.
bool readThreadNice(long threadId, int *nice);

// Whether one of this process's threads is blocked (state S or D in /proc/self/task/<id>/stat);
// false when it runs, waits for a core, or is gone.
bool isThreadBlocked(long threadId);

// This process's threads whose name (the kernel's, at most 15 characters) is the given one.
QList<long> threadIdsNamed(const QByteArray &name);

} // namespace test_support
