#pragma once

#include "FlatSet.h"
#include "RequestHandler.h"
#include "presence_status/PresenceStatusesRequest.h"

namespace network_message_processor_impl {

// Answers the final presence statuses of the users the requester may see (all users for an
// administrator, else those sharing a room, the requester always), limited to the ids asked
// for when there are any. An administrator's request without ids looks at every account, a
// slice per turn (UserSliceWalk); one with ids reads only those accounts.
class PresenceStatusesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::PresenceStatusesRequest;

    explicit PresenceStatusesRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // The statuses of the visible users among those asked for (all when none is asked for).
    void answer(const FlatSet<qint64> &visibleUserIds);

    RequestType m_request;
    FlatSet<qint64> m_visibleUserIds;
};

} // namespace network_message_processor_impl
