#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace system_info_kit_impl {

// Base of the background threads that take a resource sample once a second.
class ResourceWorkerThread : public QThread
{
    Q_OBJECT

public:
    // Time allowed for the thread to notice the stop request before it is reported.
    static constexpr int StopWaitMilliseconds = 2000;
    static constexpr int SampleSpacingMilliseconds = 1000;

    // Asks the thread to end and waits until it has. A thread that takes longer than
    // StopWaitMilliseconds is reported and still waited for: killing it could leave a lock
    // (the logger's, the allocator's) held for ever.
    void stop();

protected:
    explicit ResourceWorkerThread(QObject *parent);

    // Sleeps up to the given time, returning early once the thread is asked to stop.
    void sleepUnlessInterrupted(int milliseconds) const;

private:
    // The stop request is made and a sleep waits under this lock, so that the request wakes
    // the sleep instead of being seen only when it ends.
    mutable QMutex m_sleepMutex;
    mutable QWaitCondition m_stopRequested;
};

} // namespace system_info_kit_impl
