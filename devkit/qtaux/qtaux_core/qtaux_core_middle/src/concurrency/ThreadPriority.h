#pragma once

class QRunnable;
class QThreadPool;

// Where a thread stands when the processor cores are short. Everything every client needs passes
// through the main thread, so when cores are short the threads that carry work for single peers
// give way to it (and to the thread that accepts connections), the more the more of one peer's
// bulk they carry: a flood's page builds then cannot starve the thread that serves everyone,
// while on a machine with cores to spare every thread runs as fast as before.
//
// On Linux a level is a nice value of the thread itself (the scheduler weighs each thread by its
// own), counted from the main thread's, so an operator's nice for the whole process still holds.
// The steps are small: a thread's weight counts against every thread of its scheduling group,
// the busy processes beside the server too, so deep steps would hand the server's bulk work (an
// honest client's large page as well) to those processes rather than to the main thread.
// The framework's thread priorities do not serve here: for the normal scheduling policy they
// change nothing but the idle priority, which would stop bulk work altogether on a busy machine.
//
// A thread only ever moves down: a level above where a thread stands leaves it there (moving up
// needs a privilege the server does not have). The main thread is never moved. A failure to move
// a thread logs once per process and the thread goes on where it is.
class ThreadPriority
{
public:
    enum class Level {
        // Where the process stands: the main thread and the thread that accepts connections.
        Interactive,
        // Threads that carry every client's connection, the honest ones' too: the socket workers,
        // which carry its bytes, and the handshake threads, which hand new connections over. One
        // step down.
        SharedTraffic,
        // Short work for one peer at a time (the small pages' builds): below the threads that
        // hand connections over.
        PeerWork,
        // Bulk work for one peer (large pages' builds and their encoding, checksums over a whole
        // history, thumbnails, file hashes): well below the rest.
        Bulk,
    };

    // How many nice steps below the main thread a level puts a thread.
    static int niceStepsOf(Level level);

    // Moves the calling thread down to the level; a thread's first call for a level costs two
    // system calls, later ones none. Returns whether the thread now stands at the level or
    // lower (false on the main thread, which stays where it is, and on a failure).
    static bool applyToCurrentThread(Level level);

    // Starts the task on the pool at the pool's priority 0 as QThreadPool::start does (the pool
    // deletes an auto-deleting task after it ran, or with the queue if it is cleared); the pool
    // thread moves down to the level before running it. Pool threads are made by the thread
    // that starts a task and take its place, so every task of a pool goes through here.
    static void startOnPool(QThreadPool *pool, QRunnable *task, Level level);
};
