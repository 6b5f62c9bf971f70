/*
 * Holds the steps that REST handlers share between receiving a call and running a protocol request
 * for it. tryCreateSorbelRequestHandler asks permissionRefusal first, which logs a denial through
 * logAboutPeer and takes its reply from deniedReply, and only then has the processor make the
 * handler. Refusals travel as JsonResponse values, where a default-constructed one means that
 * nothing was refused. The functions keep no state of their own; what they need comes from the
 * context or the request.
 */
#include "impl/Utils.h"

#include "Engine.h"
#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "diagnostics/PeerLogLimiter.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelHttpServer.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTcpSocket>

namespace http_request_processor_impl {

// When the context, request or processor is null, or when the pre-login factory gives null,
// *refusal is left as it was. Callers must therefore test the returned pointer and not rely on
// *refusal alone.
RequestHandler *Utils::tryCreateSorbelRequestHandler(
    SorbelHttpRequestContext *context, const client_server_protocol::Request *request, JsonResponse *refusal)
{
    if (context == nullptr || request == nullptr || context->networkMessageProcessor() == nullptr) {
        return nullptr;
    }
    NetworkMessageProcessor *processor = context->networkMessageProcessor();
    const qint64 userId = context->userId();
    if (userId == -1) {
        return processor->createPreLoginRequestHandler(*request);
    }
    // Permission is settled before createRequestHandler, so a denied request never gets a handler
    // that would have to be disposed of.
    const JsonResponse denial = permissionRefusal(context, *request, userId);
    if (!denial.isOk()) {
        if (refusal != nullptr) {
            *refusal = denial;
        }
        return nullptr;
    }
    RequestHandler *handler = processor->createRequestHandler(*request, userId, context->userSessionId());
    if (handler == nullptr) {
        qCritical().noquote() << "Cannot create RequestHandler for" << request->type().name();
        if (refusal != nullptr) {
            *refusal = JsonResponse::internalServerError(
                QStringLiteral("Cannot create RequestHandler for ") + request->type().name());
        }
    }
    return handler;
}

JsonResponse Utils::permissionRefusal(
    SorbelHttpRequestContext *context, const client_server_protocol::Request &request, qint64 userId)
{
    NetworkMessageProcessor *processor = context != nullptr ? context->networkMessageProcessor() : nullptr;
    if (processor == nullptr) {
        return JsonResponse::internalServerError(
            QStringLiteral("Cannot create RequestHandler for ") + request.type().name());
    }
    const Permission permission = processor->checkPermission(request, userId);
    if (permission.isGranted()) {
        return JsonResponse();
    }
    // The fixed text is passed as the line and the changing part as details, because logAboutPeer
    // hands only the line to the limiter.
    logAboutPeer(context, QtCriticalMsg, QStringLiteral("Permission denied for"),
        request.type().name() + QStringLiteral(" ; ") + permission.explanation());
    return deniedReply(request);
}

JsonResponse Utils::deniedReply(const client_server_protocol::Request &request)
{
    using client_server_protocol::NetworkMessageType;
    const NetworkMessageType type = request.type();
    if (type == NetworkMessageType::CreateTextMessageRequest
        || type == NetworkMessageType::CreateAttachmentRequest) {
        return JsonResponse(403, QStringLiteral("Permission denied for ") + type.name());
    }
    // The same status and text as when no handler could be made, so the client cannot tell the two
    // cases apart; the log can.
    return JsonResponse::internalServerError(
        QStringLiteral("Cannot create RequestHandler for ") + type.name());
}

JsonResponse Utils::roomRefusal(SorbelHttpRequestContext *context, qint64 roomId, qint64 userId)
{
    SorbelServer *server = context != nullptr ? context->server() : nullptr;
    Engine *engine = server != nullptr ? server->engine() : nullptr;
    if (engine == nullptr) {
        return JsonResponse();
    }
    // One membership lookup, not the list of the room's members: a room may hold the whole
    // organisation.
    if (engine->roomEngine()->roomByRoomId(roomId).isNull()
        || engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(userId, roomId).isNull()) {
        // One reply serves both cases, so a user who is not a member does not learn from it that
        // the room exists.
        return JsonResponse::notFound(QStringLiteral("Room not found"));
    }
    return JsonResponse();
}

// Asks the limiter of the HTTP server before writing. Without a context or HTTP server there is no
// limiter, and the line is logged unconditionally.
void Utils::logAboutPeer(
    SorbelHttpRequestContext *context, QtMsgType type, const QString &line, const QString &details)
{
    const QTcpSocket *socket = context != nullptr ? context->request()->socket() : nullptr;
    SorbelHttpServer *httpServer = context != nullptr ? context->sorbelHttpServer() : nullptr;
    // Callers without a socket are passed as a null address. The details are not given to the
    // limiter, so text that varies from call to call belongs there and not in the line.
    if (httpServer != nullptr
        && !httpServer->peerLogLimiter()->admit(
            socket != nullptr ? socket->peerAddress() : QHostAddress(), line)) {
        return;
    }
    switch (type) {
    case QtCriticalMsg:
        qCritical().noquote() << line << details;
        break;
    case QtWarningMsg:
        qWarning().noquote() << line << details;
        break;
    // Other types, QtFatalMsg included, are written as debug lines, so this function does not
    // abort the program.
    default:
        qDebug().noquote() << line << details;
        break;
    }
}

// Segments count from 0: in /api/v1/rooms/42/messages, 0 is "api", 1 "v1", 2 "rooms" and 3 "42".
bool Utils::pathId(const HttpRequest *request, qint64 *out)
{
    return request != nullptr && request->pathSegmentToInt64(3, out);
}

// reply is written only on a parse error, so the caller should pass one that is OK and test it
// afterwards; the returned object alone does not show a failure.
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
    // A body such as "[1,2]" parses without error, and object() then gives an empty object, just
    // as "{}" does. Callers must check for the fields they need.
    return document.object();
}

} // namespace http_request_processor_impl
