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

// Waits until the system shows one of this process's threads blocked, as long as the thread
// moves: while it runs or waits to run, its run and wait times grow (its schedstat line). False
// when it is gone, or when it stays unblocked without moving for the idle time-out.
bool waitUntilThreadBlocked(long threadId, int idleTimeoutMillis = 30000);

// This process's threads whose name (the kernel's, at most 15 characters) is the given one.
QList<long> threadIdsNamed(const QByteArray &name);

} // namespace test_support
