/*
 * Ties a pool task to an id in SmartRunnableRegistry: the task counts as live while its id is
 * registered, and cancelling it only takes the id out.
 */
#include "concurrency/SmartRunnable.h"

#include "ExecutionMonitor.h"
#include "concurrency/impl/SmartRunnableRegistry.h"

SmartRunnable::SmartRunnable()
    : m_id(SmartRunnableRegistry::instance()->registerTask())
{
    setAutoDelete(true);
}

SmartRunnable::~SmartRunnable()
{
    // The registry may already be gone at process exit; there is nothing left to unregister then.
    if (SmartRunnableRegistry *registry = SmartRunnableRegistry::instance()) {
        registry->unregisterTask(m_id);
    }
}

void SmartRunnable::run()
{
    if (isCancelled()) {
        return;
    }
    ExecutionMonitor::execute([this] { runTask(); });
}

bool SmartRunnable::isCancelled() const
{
    const SmartRunnableRegistry *registry = SmartRunnableRegistry::instance();
    // With no registry the process is exiting, so the task counts as cancelled.
    return registry == nullptr || !registry->isRegistered(m_id);
}

void SmartRunnable::cancel(qint64 id)
{
    if (SmartRunnableRegistry *registry = SmartRunnableRegistry::instance()) {
        registry->unregisterTask(id);
    }
}
