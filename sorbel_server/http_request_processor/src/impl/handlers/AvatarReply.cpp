/*
 * Writes a complete image answer into a response: the length is taken from the byte array itself,
 * and the headers and status are set before the body, so a caller adds nothing afterwards.
 */
#include "impl/handlers/AvatarReply.h"

#include "HttpResponse.h"

namespace http_request_processor_impl {

void AvatarReply::send(HttpResponse *response, const QByteArray &jpegBytes)
{
    HttpHeaders &headers = response->headers();
    headers.setHeader(QStringLiteral("Content-Length"), QString::number(jpegBytes.size()));
    headers.setHeader(QStringLiteral("Content-Type"), QStringLiteral("image/jpeg"));
    headers.setHeader(
        QStringLiteral("Content-Disposition"), QStringLiteral("inline; filename=\"avatar.jpg\""));
    response->setStatusCode(200);
    response->sendMessageBody(jpegBytes);
}

} // namespace http_request_processor_impl
