/*
 * Reads the SMTP options from the property engine and puts them into the response unaltered.
 */
#include "handlers/server_options/SmtpServerOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "server_property/SmtpServerOptionsResponse.h"

namespace network_message_processor_impl {

SmtpServerOptionsRequestHandler::SmtpServerOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SmtpServerOptionsRequestHandler::handle()
{
    // No field is blanked, unlike in DirectoryServerOptionsRequestHandler, so the options can be
    // sent back and stored without a separate flag for the password.
    return new client_server_protocol::SmtpServerOptionsResponse(m_request.requestId(),
        client_server_protocol::ResponseError(),
        server()->engine()->serverPropertyEngine()->smtpServerOptions());
}

} // namespace network_message_processor_impl
