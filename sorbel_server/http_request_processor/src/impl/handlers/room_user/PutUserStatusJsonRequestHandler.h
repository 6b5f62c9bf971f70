#pragma once

#include "impl/handlers/room_user/PutUserJsonRequestHandler.h"

namespace http_request_processor_impl {

// PUT /api/v1/users/<user id>/status with {"status": 0, 1 or 2} (Active, Suspended,
// DeletionInProgress); any other value is refused with 400 and nothing is asked. Answers the
// empty reply.
class PutUserStatusJsonRequestHandler : public PutUserJsonRequestHandler
{
public:
    const HttpRoute &route() const override;

protected:
    client_server_protocol::Request *createUserRequest(
        qint64 userId, const QJsonObject &body, JsonResponse &reply) override;
};

} // namespace http_request_processor_impl
