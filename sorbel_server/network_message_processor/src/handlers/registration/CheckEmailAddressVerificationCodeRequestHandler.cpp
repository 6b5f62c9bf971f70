/*
 * Checks a verification code against the pool kept under the server object and returns the result
 * as a flag; the pool entry is only read, never removed.
 */
#include "handlers/registration/CheckEmailAddressVerificationCodeRequestHandler.h"

#include "SorbelServer.h"
#include "handlers/registration/EmailAddressVerificationDataPool.h"
#include "user_registration/CheckEmailAddressVerificationCodeResponse.h"

namespace network_message_processor_impl {

CheckEmailAddressVerificationCodeRequestHandler::CheckEmailAddressVerificationCodeRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *CheckEmailAddressVerificationCodeRequestHandler::handle()
{
    // No separate test for a missing entry is needed: find returns a null entry for an unknown
    // name or expired code, and matches is false for it.
    const bool isValid
        = EmailAddressVerificationDataPool::instance(server())
              ->find(m_request.userName())
              .matches(m_request.userName(), m_request.emailAddress(), m_request.verificationCode());
    return new client_server_protocol::CheckEmailAddressVerificationCodeResponse(
        m_request.requestId(), isValid);
}

} // namespace network_message_processor_impl
