/*
 * Reads the stored options and copies two of their flags into the response, changing nothing. Both
 * flags come from one options value, so they belong to the same state, and each is passed on as it
 * is: verification may be reported as required while registration is closed.
 */
#include "handlers/registration/UserSelfRegistrationRequirementsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "UserSelfRegistrationOptions.h"
#include "user_registration/UserSelfRegistrationRequirementsResponse.h"

namespace network_message_processor_impl {

UserSelfRegistrationRequirementsRequestHandler::UserSelfRegistrationRequirementsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserSelfRegistrationRequirementsRequestHandler::handle()
{
    const UserSelfRegistrationOptions options
        = server()->engine()->serverPropertyEngine()->userSelfRegistrationOptions();
    return new client_server_protocol::UserSelfRegistrationRequirementsResponse(m_request.requestId(),
        options.isUserSelfRegistrationEnabled(), options.isEmailVerificationRequired());
}

} // namespace network_message_processor_impl
