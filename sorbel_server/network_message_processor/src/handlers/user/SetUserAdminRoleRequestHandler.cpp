/*
 * Gives UserChangeRoutine::rewriteUser a change that touches just the administrator flag, and
 * passes the resulting error on in the answer.
 */
#include "handlers/user/SetUserAdminRoleRequestHandler.h"

#include "SorbelServer.h"
#include "User.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"

namespace network_message_processor_impl {

SetUserAdminRoleRequestHandler::SetUserAdminRoleRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserAdminRoleRequestHandler::handle()
{
    // The flag is assigned from the request, not toggled, so a repeated request ends in the same
    // state.
    const client_server_protocol::ResponseError error = UserChangeRoutine::rewriteUser(
        server()->engine(), m_request.userId(), [this](User &user) { user.setIsAdmin(m_request.isAdmin()); });
    return new client_server_protocol::SetUserAdminRoleResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
