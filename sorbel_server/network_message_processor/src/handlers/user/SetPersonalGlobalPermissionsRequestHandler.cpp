/*
 * Rewrites one part of a user's properties through UserChangeRoutine::rewriteUser and answers with
 * the error, if any, that the rewrite returned.
 */
#include "handlers/user/SetPersonalGlobalPermissionsRequestHandler.h"

#include "SorbelServer.h"
#include "User.h"
#include "core/ResponseError.h"
#include "handlers/user/UserChangeRoutine.h"

namespace network_message_processor_impl {

SetPersonalGlobalPermissionsRequestHandler::SetPersonalGlobalPermissionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetPersonalGlobalPermissionsRequestHandler::handle()
{
    const client_server_protocol::ResponseError error
        = UserChangeRoutine::rewriteUser(server()->engine(), m_request.userId(), [this](User &user) {
              // The permissions are replaced as a whole, not merged with the earlier ones; working
              // on a copy of the user's properties keeps the rest of them.
              UserProperties properties = user.properties();
              properties.m_personalGlobalPermissions = m_request.personalGlobalPermissions();
              user.setProperties(properties);
          });
    return new client_server_protocol::SetPersonalGlobalPermissionsResponse(m_request.requestId(), error);
}

} // namespace network_message_processor_impl
