#pragma once

#include "impl/HttpRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/room-permissions/<room id>: the caller's own effective permissions in the room,
// {"roomPermissions": {"roomId", "permissions"}}. Open to every authenticated caller for any
// room, since it shows nothing but the caller's own rights: all false where the caller is no
// member or the room does not exist.
class GetRoomPermissionsJsonRequestHandler : public HttpRequestHandler
{
public:
    const HttpRoute &route() const override;
    void handleRequest(SorbelHttpRequestContext *context) override;
};

} // namespace http_request_processor_impl
