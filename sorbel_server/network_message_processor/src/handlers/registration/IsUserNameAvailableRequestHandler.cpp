/*
 * Settles the answer in one synchronous step: the format check runs first and the users are
 * searched only for a name that passes it, so an ill-formed name is reported as unavailable
 * without a lookup, and no reason is given.
 */
#include "handlers/registration/IsUserNameAvailableRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "input_validators/UserNameInputValidator.h"
#include "user_registration/IsUserNameAvailableResponse.h"

namespace network_message_processor_impl {

IsUserNameAvailableRequestHandler::IsUserNameAvailableRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *IsUserNameAvailableRequestHandler::handle()
{
    const bool isAvailable = UserNameInputValidator().validate(m_request.userName()).isValid()
        && server()->engine()->userEngine()->userByUserName(m_request.userName()).isNull();
    return new client_server_protocol::IsUserNameAvailableResponse(m_request.requestId(), isAvailable);
}

} // namespace network_message_processor_impl
