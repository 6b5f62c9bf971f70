#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

namespace network_message_processor_impl {

// Builds the requester's users-to-rooms chart on the main thread and has a response task
// compare it with the checksum of the client's copy on the thread pool: the null chart when
// the copy is current, the whole chart otherwise. Answered when the task is done.
class UsersToRoomsChartRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UsersToRoomsChartRequest;

    explicit UsersToRoomsChartRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
