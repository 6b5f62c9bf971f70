/*
 * Forwards the SMTP options from the request to the property engine and answers with an empty
 * error.
 */
#include "handlers/server_options/SetSmtpServerOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetSmtpServerOptionsRequestHandler::SetSmtpServerOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetSmtpServerOptionsRequestHandler::handle()
{
    // The options are not checked here; SendTestEmailRequestHandler tests the stored ones with
    // isValid() before it uses them.
    server()->engine()->serverPropertyEngine()->setSmtpServerOptions(m_request.smtpServerOptions());
    return new client_server_protocol::SetSmtpServerOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
