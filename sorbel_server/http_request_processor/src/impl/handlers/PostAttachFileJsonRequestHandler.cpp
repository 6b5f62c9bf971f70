/*
 * Takes uploaded files and attaches them to an existing text message. checkBeforeBody() can refuse
 * from the path and headers alone; handleRequest() works on the body, repeats the message and room
 * check, and passes the files to a routine. That routine's two signals send the final answer,
 * either the error or a default JsonResponse.
 */
#include "impl/handlers/PostAttachFileJsonRequestHandler.h"

#include "Engine.h"
#include "HttpRequest.h"
#include "NetworkMessageProcessor.h"
#include "SorbelServer.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "attachment/create/CreateAttachmentRequest.h"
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
    // The collector reports trouble through error, so this test has to come before the list is
    // used; otherwise a failed upload could pass for one without files.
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
    // The message can vanish, or the caller can lose the room, while the body arrives, so the
    // check made before the body does not stand in for this one.
    if (textMessage.isNull()
        || !Utils::roomRefusal(context, textMessage.roomId(), context->userId()).isOk()) {
        JsonResponse::notFound(QStringLiteral("Message not found")).send(response);
        return;
    }
    auto *routine = new CreateAttachmentsRoutine(this, context, textMessage.roomId(), textMessageId, files);
    // Connected before start(), so a signal sent from within it is not missed. With context as the
    // receiver, Qt drops both connections when the context is destroyed, and the lambdas do not
    // run on a dead pointer.
    QObject::connect(routine, &CreateEntityRoutine::errorOccured, context,
        [context](const JsonResponse &reply) { reply.send(context->response()); });
    QObject::connect(routine, &CreateEntityRoutine::finished, context,
        [context] { JsonResponse().send(context->response()); });
    routine->start();
}

JsonResponse PostAttachFileJsonRequestHandler::checkBeforeBody(
    SorbelHttpRequestContext *context, qint64 userId) const
{
    qint64 textMessageId = 0;
    if (!Utils::pathId(context->request(), &textMessageId)) {
        // The handler gives its own answer once the body is in.
        return JsonResponse();
    }
    const TextMessage textMessage
        = context->server()->engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    // A message of a room the caller is not in does not exist for the caller.
    if (textMessage.isNull() || !Utils::roomRefusal(context, textMessage.roomId(), userId).isOk()) {
        return JsonResponse::notFound(QStringLiteral("Message not found"));
    }
    // The request the upload turns into, its file not known yet.
    const client_server_protocol::CreateAttachmentRequest attachment(
        client_server_protocol::Request::nextRequestId(), textMessage.roomId(), textMessageId, QString(),
        qMax<qint64>(0, context->request()->headers().contentLength()));
    // The length passed above is that of the whole multipart body, boundaries and part headers
    // included, so it is above the size of the file itself; qMax() turns a negative length into 0.
    return Utils::permissionRefusal(context, attachment, userId);
}

} // namespace http_request_processor_impl
