#pragma once

#include "RequestHandler.h"
#include "user_session/DeleteUserSessionRequest.h"

namespace network_message_processor_impl {

// Ends the session with the given id hash, when it is the requester's own or the requester is an
// administrator: its stored row goes before the answer, the session itself on a later event-loop
// turn. "Permission denied." otherwise. An unknown hash is answered with success.
//
// While stored sessions are being restored, the session may still be waiting in the restore:
// the answer then waits until the stored ids have been read, which takes a few turns once per
// restore.
class DeleteUserSessionRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteUserSessionRequest;

    explicit DeleteUserSessionRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    client_server_protocol::Response *answerFor(UserSession *session);

    RequestType m_request;
};

} // namespace network_message_processor_impl
