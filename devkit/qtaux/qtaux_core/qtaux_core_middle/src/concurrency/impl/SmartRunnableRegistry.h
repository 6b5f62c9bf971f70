#pragma once

#include <QMutex>
#include <QSet>
#include <QtGlobal>

// The process-wide record of live cancellable tasks: a task is live from construction until
// it is destroyed or cancelled.
class SmartRunnableRegistry
{
public:
    // The registry, created on first use; null while the process is exiting and the registry
    // is already gone.
    static SmartRunnableRegistry *instance();

    // Issues the next id and records it as live.
    qint64 registerTask();
    // Forgets the id; returns whether it was live.
    bool unregisterTask(qint64 id);
    bool isRegistered(qint64 id) const;

private:
    mutable QMutex m_mutex;
    QSet<qint64> m_liveIds;
    qint64 m_nextId = 0;
};
