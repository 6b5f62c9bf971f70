#pragma once

#include <QtGlobal>

// The end of a process whose threads Qt has waited for. QThread::wait() (also the global
// thread pool's, as the application object goes) returns before the thread has run its own
// clean-up, which frees what Qt keeps for each thread (its event-loop stack and posted-event
// list). QtCore gives up the means of that clean-up as the process exits, so a thread still in
// it then loses that data, and LeakSanitizer reports it as a leak of QtCore's.
class ProcessThreadEnds
{
public:
    // The process's threads as the system lists them; a thread leaves the list only once it
    // is done.
    static qsizetype threadCount();
    // Waits until the process's other threads have ended, or their number has not fallen for
    // steadyMillis (threads that live on), at most limitMillis in all. Called at the end of
    // main, once the application object is gone.
    static void awaitEndings(int steadyMillis = 100, int limitMillis = 2000);
};
