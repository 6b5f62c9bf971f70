/*
 * Looks an attachment up by the id in the path and answers with either its JSON form or its file.
 * The lookup is the same for both; handleResponse() tells them apart by counting the parts of the
 * path. The name in the path only has to match: the file on disk is found by the attachment's id.
 */
#include "impl/handlers/GetAttachmentJsonRequestHandler.h"

#include "AttachmentFileStorage.h"
#include "HttpResponse.h"
#include "SorbelServer.h"
#include "attachment/AttachmentsRequest.h"
#include "attachment/AttachmentsResponse.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/AttachmentDownloadHeaders.h"

#include <QFile>
#include <QUrl>

namespace http_request_processor_impl {

const HttpRoute &GetAttachmentJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/attachments/\\d+(?:/[^/]+)?$"));
    return route;
}

client_server_protocol::Request *GetAttachmentJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 attachmentId = 0;
    if (!Utils::pathId(context->request(), &attachmentId))
        return nullptr;
    return new client_server_protocol::AttachmentsRequest(
        client_server_protocol::Request::nextRequestId(), {attachmentId});
}

void GetAttachmentJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const auto &attachments
        = static_cast<const client_server_protocol::AttachmentsResponse &>(response).attachments();
    HttpResponse *httpResponse = context->response();
    if (attachments.isEmpty()) {
        JsonResponse::notFound(QString()).send(httpResponse);
        return;
    }
    const Attachment &attachment = attachments.at(0);
    const QStringList pathParts = context->request()->path().split(QLatin1Char('/'));
    // "/api/v1/attachments/7" splits into 5 parts, the first one empty because of the leading
    // slash; "/api/v1/attachments/7/a.txt" splits into 6, with the name at index 5.
    if (pathParts.size() != 6) {
        JsonResponse(attachmentToJsonObject(attachment)).send(httpResponse);
        return;
    }
    // Decoding before the split would turn a "%2F" in a name into a separator and change the
    // count.
    const QString requestedFileName = QUrl::fromPercentEncoding(pathParts.at(5).toUtf8());
    if (requestedFileName != attachment.fileName()) {
        JsonResponse::notFound(QString()).send(httpResponse);
        return;
    }
    const QString path
        = AttachmentFileStorage::instance(context->server())->attachmentFilePath(attachment.attachmentId());
    // The context is the parent, so the file outlives this method while it serves as the message
    // body.
    auto *file = new QFile(path, context);
    if (!file->open(QIODevice::ReadOnly)) {
        // The file was not handed to the response, so it is freed at once instead of staying until
        // the context goes.
        delete file;
        JsonResponse::internalServerError(QStringLiteral("Cannot open attachment File for reading"))
            .send(httpResponse);
        return;
    }
    AttachmentDownloadHeaders::setTo(&httpResponse->headers(), attachment.fileName(), attachment.fileSize());
    httpResponse->setStatusCode(200);
    httpResponse->setMessageBody(file);
}

} // namespace http_request_processor_impl
