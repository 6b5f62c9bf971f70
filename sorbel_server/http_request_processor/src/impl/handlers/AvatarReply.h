#pragma once

#include <QByteArray>

class HttpResponse;

namespace http_request_processor_impl {

// The answer with a user's or room's picture: the JPEG bytes as "avatar.jpg", status 200;
// no bytes give a "Content-Length" of 0 and no body.
class AvatarReply
{
public:
    static void send(HttpResponse *response, const QByteArray &jpegBytes);
};

} // namespace http_request_processor_impl
