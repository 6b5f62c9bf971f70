/*
 * Routes messages from the control server: the constructor subscribes to the executor's
 * incomingMessage signal, and the slot picks a handler by the message's type. Handlers get the
 * executor along with the message, which is how they reach the engine or send an answer.
 */
#include "impl/NetworkMessageProcessor.h"

#include "impl/CreateOrUpdateAdminAccountCommandHandler.h"
#include "impl/ServerErrorEventHandler.h"
#include "impl/ServerInitialInfoRequestHandler.h"
#include "impl/SorbelServerControlExecutorImpl.h"
#include "server_control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "server_control_protocol/ServerErrorEvent.h"
#include "server_control_protocol/ServerInitialInfoRequest.h"

#include <QDebug>

namespace sorbel_server_control_executor_impl {

NetworkMessageProcessor::NetworkMessageProcessor(SorbelServerControlExecutorImpl *parent)
    : QObject(parent)
    , m_executor(parent)
{
    connect(parent, &SorbelServerControlExecutorImpl::incomingMessage, this,
        &NetworkMessageProcessor::onIncomingMessage);
}

void NetworkMessageProcessor::onIncomingMessage(const sorbel_server_control_protocol::NetworkMessage &message)
{
    namespace scp = sorbel_server_control_protocol;
    // The static_casts below are unchecked and rely on the type value alone, so each case must
    // cast to the class that belongs to its value.
    switch (message.type().value()) {
    case scp::NetworkMessageType::ServerErrorEvent:
        ServerErrorEventHandler::handle(static_cast<const scp::ServerErrorEvent &>(message), m_executor);
        return;
    case scp::NetworkMessageType::PingResponse:
        // The link keeps no record of its pings.
        return;
    case scp::NetworkMessageType::ServerInitialInfoRequest:
        ServerInitialInfoRequestHandler::handle(
            static_cast<const scp::ServerInitialInfoRequest &>(message), m_executor);
        return;
    case scp::NetworkMessageType::CreateOrUpdateAdminAccountCommand:
        CreateOrUpdateAdminAccountCommandHandler::handle(
            static_cast<const scp::CreateOrUpdateAdminAccountCommand &>(message), m_executor);
        return;
    // These types break out to the Critical line, as does a value that matches no case; the
    // handled types return before it.
    case scp::NetworkMessageType::Unknown:
    case scp::NetworkMessageType::PingRequest:
    case scp::NetworkMessageType::ServerInitialInfoResponse:
        break;
    }
    qCritical().noquote() << "Unexpected NetworkMessageType: "
            + QString::number(qint16(message.type().value()));
}

} // namespace sorbel_server_control_executor_impl
