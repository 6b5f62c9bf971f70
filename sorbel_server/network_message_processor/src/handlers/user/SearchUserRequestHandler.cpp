#include "handlers/user/SearchUserRequestHandler.h"

#include "CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "UserListFilters.h"
#include "UserSliceWalk.h"
#include "user/search/SearchUserResponse.h"

namespace network_message_processor_impl {

SearchUserRequestHandler::SearchUserRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void SearchUserRequestHandler::startAndDeleteLater()
{
    // A phrase that finds nobody needs no account read.
    if (m_request.searchPhrase().trimmed().isEmpty()) {
        answer();
        return;
    }
    UserSliceWalk::start(
        server()->engine(), this,
        [this](const UserSet &slice) {
            // The best of a slice follow those of the slices before (lower ids): among equally
            // early matches the lower id goes first, as in a search over every account at once.
            QList<User> candidates = m_found;
            candidates.append(searchUsers(slice.users(), m_request.searchPhrase(), MaxFoundUsers));
            m_found = searchUsers(candidates, m_request.searchPhrase(), MaxFoundUsers);
        },
        [this](UserSliceWalk::Outcome) { answer(); });
}

void SearchUserRequestHandler::answer()
{
    QList<User> found = m_found;
    removeUserPasswordHashes(&found);
    if (!CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(userId(), server()->engine())
             .permission()
             .isGranted())
        removeUserPersonalDetails(&found, {userId()});
    finalize(new client_server_protocol::SearchUserResponse(m_request.requestId(), found));
}

} // namespace network_message_processor_impl
