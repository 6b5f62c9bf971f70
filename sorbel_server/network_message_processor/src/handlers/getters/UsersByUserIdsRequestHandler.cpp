#include "handlers/getters/UsersByUserIdsRequestHandler.h"

#include "CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserListFilters.h"
#include "UserSet.h"
#include "core/ResponseError.h"
#include "handlers/getters/AnswerSizeBudget.h"
#include "handlers/getters/IdListLimit.h"
#include "user/search/UsersByUserIdsResponse.h"

namespace network_message_processor_impl {

UsersByUserIdsRequestHandler::UsersByUserIdsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UsersByUserIdsRequestHandler::handle()
{
    const qsizetype idCount = m_request.userIds().size();
    if (idCount > IdListLimit::MaxRoomOrUserIds) {
        return new client_server_protocol::UsersByUserIdsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                IdListLimit::tooManyIdsText(idCount, IdListLimit::MaxRoomOrUserIds)));
    }
    Engine *engine = server()->engine();
    QList<User> users = engine->userEngine()->usersByUserIds(m_request.userIds()).users();
    // A user record never leaves the server with its password hash.
    removeUserPasswordHashes(&users);
    if (!CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(userId(), engine)
             .permission()
             .isGranted())
        removeUserPersonalDetails(&users, {userId()});
    // Profiles are large (up to 64 KiB each): an answer that would not fit one frame is refused,
    // and the client asks for fewer users at a time.
    if (!AnswerSizeBudget::fits(users)) {
        return new client_server_protocol::UsersByUserIdsResponse(m_request.requestId(),
            client_server_protocol::ResponseError(AnswerSizeBudget::tooLargeAnswerText(idCount)));
    }
    return new client_server_protocol::UsersByUserIdsResponse(m_request.requestId(), UserSet(users));
}

} // namespace network_message_processor_impl
