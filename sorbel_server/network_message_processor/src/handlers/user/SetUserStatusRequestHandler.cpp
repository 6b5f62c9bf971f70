/*
 * Writes a new status to one user through UserChangeRoutine::rewriteUser and passes that routine's
 * result on as the answer.
 */
#include "handlers/user/SetUserStatusRequestHandler.h"

#include "SorbelServer.h"
#include "User.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"

namespace network_message_processor_impl {

SetUserStatusRequestHandler::SetUserStatusRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserStatusRequestHandler::handle()
{
    // For a missing user the lambda is not run and the error holds the text; otherwise it is
    // empty, which means success.
    const client_server_protocol::ResponseError error
        = UserChangeRoutine::rewriteUser(server()->engine(), m_request.userId(), [this](User &user) {
              // DeletionInProgress makes the engine delete the user shortly after.
              user.setStatus(m_request.userStatus());
          });
    return new client_server_protocol::SetUserStatusResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
