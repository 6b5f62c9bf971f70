#pragma once

#include "impl/handlers/room_user/PutUserJsonRequestHandler.h"

namespace http_request_processor_impl {

// PUT /api/v1/users/<user id>/password with {"currentPassword", "newPassword"} (missing:
// empty). Whether the current one is needed is the user handler's rule. Answers the empty
// reply.
class PutUserPasswordJsonRequestHandler : public PutUserJsonRequestHandler
{
public:
    const HttpRoute &route() const override;

protected:
    client_server_protocol::Request *createUserRequest(
        qint64 userId, const QJsonObject &body, JsonResponse &reply) override;
};

} // namespace http_request_processor_impl
