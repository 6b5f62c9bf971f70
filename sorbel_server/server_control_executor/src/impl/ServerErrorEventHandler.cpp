/*
 * Logs the control server's explanation of an error as a warning; no answer is sent and the
 * executor goes unused.
 */
#include "impl/ServerErrorEventHandler.h"

#include "server_control_protocol/ServerErrorEvent.h"

#include <QDebug>

namespace sorbel_server_control_executor_impl {

void ServerErrorEventHandler::handle(
    const sorbel_server_control_protocol::ServerErrorEvent &message, SorbelServerControlExecutorImpl *)
{
    qWarning().noquote() << message.explanation();
}

} // namespace sorbel_server_control_executor_impl
