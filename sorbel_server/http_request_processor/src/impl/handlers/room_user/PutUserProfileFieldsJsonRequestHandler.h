#pragma once

#include "impl/handlers/room_user/PutUserJsonRequestHandler.h"

namespace http_request_processor_impl {

// PUT /api/v1/users/<user id>/profile-fields with the profile as JSON: replaces the whole
// profile, so a field the body leaves out is cleared. Answers the empty reply.
class PutUserProfileFieldsJsonRequestHandler : public PutUserJsonRequestHandler
{
public:
    const HttpRoute &route() const override;

protected:
    client_server_protocol::Request *createUserRequest(
        qint64 userId, const QJsonObject &body, JsonResponse &reply) override;
};

} // namespace http_request_processor_impl
