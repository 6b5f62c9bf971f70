#include "impl/Utils.h"

#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "core/Request.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

namespace http_request_processor_impl {

RequestHandler *Utils::tryCreateSorbelRequestHandler(
    SorbelHttpRequestContext *context, const client_server_protocol::Request *request)
{
    if (context == nullptr || request == nullptr || context->networkMessageProcessor() == nullptr) {
        return nullptr;
    }
    NetworkMessageProcessor *processor = context->networkMessageProcessor();
    const qint64 userId = context->userId();
    if (userId == -1) {
        return processor->createPreLoginRequestHandler(*request);
    }
    const Permission permission = processor->checkPermission(*request, userId);
    if (!permission.isGranted()) {
        qCritical().noquote() << "Permission denied for" << request->type().name() << ";"
                              << permission.explanation();
        return nullptr;
    }
    RequestHandler *handler = processor->createRequestHandler(*request, userId, context->userSessionId());
    if (handler == nullptr) {
        qCritical().noquote() << "Cannot create RequestHandler for" << request->type().name();
    }
    return handler;
}

JsonResponse Utils::permissionRefusal(
    NetworkMessageProcessor *processor, const client_server_protocol::Request &request, qint64 userId)
{
    const Permission permission = processor->checkPermission(request, userId);
    if (permission.isGranted()) {
        return JsonResponse();
    }
    qCritical().noquote() << "Permission denied for" << request.type().name() << ";"
                          << permission.explanation();
    return JsonResponse::internalServerError(
        QStringLiteral("Cannot create RequestHandler for ") + request.type().name());
}

bool Utils::pathId(const HttpRequest *request, qint64 *out)
{
    return request != nullptr && request->pathSegmentToInt64(3, out);
}

QJsonObject readJsonObject(HttpRequest *request, JsonResponse &reply)
{
    const QByteArray data
        = request != nullptr && request->body() != nullptr ? request->body()->data() : QByteArray();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reply = JsonResponse(parseError);
        return QJsonObject();
    }
    return document.object();
}

} // namespace http_request_processor_impl
