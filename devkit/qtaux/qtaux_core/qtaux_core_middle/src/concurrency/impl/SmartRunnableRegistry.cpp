/*
 * Issues task ids and keeps the set of live ones in one process-wide object; a mutex guards both,
 * as tasks are created, checked and cancelled on different threads.
 */
#include "concurrency/impl/SmartRunnableRegistry.h"

#include <QGlobalStatic>
#include <QMutexLocker>

Q_GLOBAL_STATIC(SmartRunnableRegistry, smartRunnableRegistry)

SmartRunnableRegistry *SmartRunnableRegistry::instance()
{
    if (smartRunnableRegistry.isDestroyed()) {
        return nullptr;
    }
    return smartRunnableRegistry();
}

qint64 SmartRunnableRegistry::registerTask()
{
    const QMutexLocker locker(&m_mutex);
    // Ids start at 0 and count up, so -1 can stand for "no task" in callers.
    const qint64 id = m_nextId++;
    m_liveIds.insert(id);
    return id;
}

bool SmartRunnableRegistry::unregisterTask(qint64 id)
{
    const QMutexLocker locker(&m_mutex);
    return m_liveIds.remove(id);
}

bool SmartRunnableRegistry::isRegistered(qint64 id) const
{
    const QMutexLocker locker(&m_mutex);
    return m_liveIds.contains(id);
}
