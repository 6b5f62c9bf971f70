#pragma once

#include <QJsonObject>
#include <QtGlobal>

class HttpRequest;
class HttpResponse;
class JsonResponse;
class NetworkMessageProcessor;
class RequestHandler;

namespace client_server_protocol {
class Request;
}

namespace http_request_processor_impl {

class SorbelHttpRequestContext;

// What the REST handlers share.
class Utils
{
public:
    // The protocol handler for a request built from a REST call, not started yet (the caller
    // connects RequestHandler::responseCreated, then calls startAndDeleteLater). Without an
    // authenticated user (the login route) the pre-login factory makes it, with no
    // permission check; otherwise the user's permission is asked first. Null, with a Critical
    // log line, when the permission is denied or no handler serves the type; *refusal (when
    // given) is then the reply to send (see deniedReply).
    static RequestHandler *tryCreateSorbelRequestHandler(SorbelHttpRequestContext *context,
        const client_server_protocol::Request *request, JsonResponse *refusal = nullptr);

    // Whether the user may send the request, asked before anything is made for it: the
    // refusal (deniedReply) when it is denied, else OK.
    static JsonResponse permissionRefusal(
        SorbelHttpRequestContext *context, const client_server_protocol::Request &request, qint64 userId);

    // The reply to a denied request: 403 "Permission denied for " + the type name for
    // what posts, attaches or shares (text messages and attachments); 500 "Cannot create
    // RequestHandler for " + the type name for every other type.
    static JsonResponse deniedReply(const client_server_protocol::Request &request);

    // 404 "Room not found" when the room does not exist for the user (there is no such room,
    // or the user is not a member of it), else OK.
    static JsonResponse roomRefusal(SorbelHttpRequestContext *context, qint64 roomId, qint64 userId);

    // Logs a line about the caller's behaviour, within the caller's address's share of the
    // log (first lines as they are, then one summary a minute).
    static void logAboutPeer(
        SorbelHttpRequestContext *context, QtMsgType type, const QString &line, const QString &details);

    // The id in the path of routes such as /api/v1/rooms/42/messages: the fourth non-empty
    // segment as a decimal 64-bit number; false when it does not fit.
    static bool pathId(const HttpRequest *request, qint64 *out);
};

// The request body as a JSON object. A body that does not parse (an empty one included) sets
// reply to the JSON parse error and gives an empty object; a document that is not an object
// gives an empty object and leaves reply alone.
QJsonObject readJsonObject(HttpRequest *request, JsonResponse &reply);

} // namespace http_request_processor_impl
