/*
 * Answers the control server's request for basic facts about this process: its process ID, working
 * directory and own listen address.
 */
#include "impl/ServerInitialInfoRequestHandler.h"

#include "impl/SorbelServerControlExecutorImpl.h"
#include "server_control_protocol/ServerInitialInfoRequest.h"
#include "server_control_protocol/ServerInitialInfoResponse.h"

#include <QCoreApplication>
#include <QDir>

namespace sorbel_server_control_executor_impl {

void ServerInitialInfoRequestHandler::handle(
    const sorbel_server_control_protocol::ServerInitialInfoRequest &message,
    SorbelServerControlExecutorImpl *executor)
{
    const HostPort &ownAddress = executor->ownListenAddress();
    // The request's ID goes back in the response, which ties the answer to its request.
    executor->sendMessageToServer(
        sorbel_server_control_protocol::ServerInitialInfoResponse(message.requestId(),
            QCoreApplication::applicationPid(), QDir::currentPath(), ownAddress.host(), ownAddress.port()));
}

} // namespace sorbel_server_control_executor_impl
