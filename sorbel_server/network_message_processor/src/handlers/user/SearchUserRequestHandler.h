#pragma once

#include "RequestHandler.h"
#include "User.h"
#include "user/search/SearchUserRequest.h"

#include <QList>

namespace network_message_processor_impl {

// Finds at most ten users whose name contains the phrase, earliest match first, without
// password hashes and, unless the requester may see them, without others' personal details.
// Every account is looked at, a slice per turn (UserSliceWalk); the best matches so far are
// all that is kept between slices.
class SearchUserRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SearchUserRequest;
    static constexpr int MaxFoundUsers = 10;

    explicit SearchUserRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void answer();

    RequestType m_request;
    // The best matches of the slices so far, in the answer's order.
    QList<User> m_found;
};

} // namespace network_message_processor_impl
