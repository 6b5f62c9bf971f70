#include "impl/handlers/PostAttachFileJsonRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/upload/CreateAttachmentsRoutine.h"
#include "impl/upload/UploadedFile.h"

namespace http_request_processor_impl {

const HttpRoute &PostAttachFileJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/messages/\\d+/attachments$"));
    return route;
}

void PostAttachFileJsonRequestHandler::handleRequest(SorbelHttpRequestContext *context)
{
    HttpResponse *response = context->response();
    qint64 textMessageId = 0;
    if (!Utils::pathId(context->request(), &textMessageId)) {
        JsonResponse::badRequest(QStringLiteral("Message ID required")).send(response);
        return;
    }
    JsonResponse error;
    const UploadedFileList files = collectUploadedFiles(context->request()->body(), &error);
    if (!error.isOk()) {
        error.send(response);
        return;
    }
    if (files.isEmpty()) {
        JsonResponse::badRequest(QStringLiteral("At least one attachment required")).send(response);
        return;
    }
    const TextMessage textMessage
        = context->server()->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        JsonResponse::badRequest(QStringLiteral("Invalid message ID")).send(response);
        return;
    }
    auto *routine = new CreateAttachmentsRoutine(this, context, textMessage.roomId(), textMessageId, files);
    QObject::connect(routine, &CreateEntityRoutine::errorOccured, context,
        [context](const JsonResponse &reply) { reply.send(context->response()); });
    QObject::connect(routine, &CreateEntityRoutine::finished, context,
        [context] { JsonResponse().send(context->response()); });
    routine->start();
}

} // namespace http_request_processor_impl
