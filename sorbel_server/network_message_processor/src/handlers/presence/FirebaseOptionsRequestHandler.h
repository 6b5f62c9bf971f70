#pragma once

#include "RequestHandler.h"
#include "push_notifications/FirebaseOptionsRequest.h"

namespace network_message_processor_impl {

// Answers the public ids of the organisation's own Android push project, or three empty texts.
class FirebaseOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::FirebaseOptionsRequest;

    explicit FirebaseOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
