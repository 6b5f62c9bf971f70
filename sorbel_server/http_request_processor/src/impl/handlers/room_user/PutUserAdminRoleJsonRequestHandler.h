#pragma once

#include "impl/handlers/room_user/PutUserJsonRequestHandler.h"

namespace http_request_processor_impl {

// PUT /api/v1/users/<user id>/admin-role with {"isAdmin": flag} (missing or not a JSON boolean:
// false). Answers the empty reply.
class PutUserAdminRoleJsonRequestHandler : public PutUserJsonRequestHandler
{
public:
    const HttpRoute &route() const override;

protected:
    client_server_protocol::Request *createUserRequest(
        qint64 userId, const QJsonObject &body, JsonResponse &reply) override;
};

} // namespace http_request_processor_impl
