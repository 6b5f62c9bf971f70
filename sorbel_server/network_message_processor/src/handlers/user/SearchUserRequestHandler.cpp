#include "handlers/user/SearchUserRequestHandler.h"

#include "CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserListFilters.h"
#include "user/search/SearchUserResponse.h"

namespace network_message_processor_impl {

SearchUserRequestHandler::SearchUserRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SearchUserRequestHandler::handle()
{
    constexpr int MaxFoundUsers = 10;
    Engine *engine = server()->engine();
    QList<User> found
        = searchUsers(engine->userEngine()->allUsers().users(), m_request.searchPhrase(), MaxFoundUsers);
    removeUserPasswordHashes(&found);
    if (!CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(userId(), engine)
             .permission()
             .isGranted())
        removeUserPersonalDetails(&found, {userId()});
    return new client_server_protocol::SearchUserResponse(m_request.requestId(), found);
}

} // namespace network_message_processor_impl
