/*
 * Keeps callers apart from the implementation: create() is where the concrete class is named, so
 * code that includes the public header needs to know nothing of the impl directory.
 */
#include "SorbelServerControlExecutor.h"

#include "impl/SorbelServerControlExecutorImpl.h"

SorbelServerControlExecutor::SorbelServerControlExecutor(QObject *parent)
    : QObject(parent)
{ }

SorbelServerControlExecutor::~SorbelServerControlExecutor() = default;

SorbelServerControlExecutor *SorbelServerControlExecutor::create(Engine *engine,
    const HostPort &controlServer, const HostPort &ownListenAddress,
    const SorbelServerControlExecutorSettings &settings, QObject *parent)
{
    return new sorbel_server_control_executor_impl::SorbelServerControlExecutorImpl(
        engine, controlServer, ownListenAddress, settings, parent);
}
