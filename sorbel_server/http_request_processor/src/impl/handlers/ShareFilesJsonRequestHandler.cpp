/*
 * Shares one upload, a text and files, into one or more rooms. The rooms are named in the query
 * rather than the body, which lets checkBeforeBody() judge them before the upload is taken in.
 * handleRequest() then goes over the body twice, once for the text part and once for the files,
 * and starts a routine whose signals send the answer.
 */
#include "impl/handlers/ShareFilesJsonRequestHandler.h"

#include "HttpMultipartPartDevice.h"
#include "HttpRequestBody.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/text_message/TextMessageRouteSupport.h"
#include "impl/upload/CreateTextMessagesRoutine.h"
#include "impl/upload/UploadedFile.h"
#include "text_message/create/CreateTextMessageRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QUrl>

namespace http_request_processor_impl {

const HttpRoute &ShareFilesJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Post, QStringLiteral("^/api/v1/share-files$"));
    return route;
}

// Reads the room ids from the query of the URI, in the order they are named. Values that are not
// decimal numbers are dropped silently, so the list may be empty, and both callers have to allow
// for that.
QList<qint64> ShareFilesJsonRequestHandler::roomIds(const HttpRequest *request)
{
    const QString target = request->uri();
    const qsizetype queryStart = target.indexOf(QLatin1Char('?'));
    if (queryStart < 0)
        return {};
    QStringList roomIdValues;
    QStringList ridValues;
    const QString query = target.mid(queryStart + 1);
    for (const QString &item : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        // Without "=" the index is -1, and left(-1) gives the whole item: "roomId" alone is a name
        // with an empty value, which is dropped below as no number.
        const QString name = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        const QString value
            = equals < 0 ? QString() : QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        if (name == QLatin1String("roomId"))
            roomIdValues.append(value);
        else if (name == QLatin1String("rid"))
            ridValues.append(value);
    }
    // Each room once: a room named again would get every file again, so one upload could fill
    // the disk as often as the query repeats the room.
    QList<qint64> ids;
    QSet<qint64> seen;
    // "rid" counts only when there is no "roomId" at all, not even an unusable one:
    // "roomId=5&rid=7&roomId=5" gives 5, and "roomId=x&rid=7" gives nothing.
    for (const QString &value : roomIdValues.isEmpty() ? ridValues : roomIdValues) {
        bool isNumber = false;
        const qint64 id = value.toLongLong(&isNumber, 10);
        if (isNumber && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

// Returns the "content" string of the first JSON part that has no file name. An empty result with
// error untouched means that there is no text, which is allowed; a failure sets error, so the
// caller must test that and not the string.
QString ShareFilesJsonRequestHandler::text(const HttpRequest *request, JsonResponse *error)
{
    HttpRequestBody *body = request->body();
    if (body == nullptr)
        return QString();
    for (int index = 0;; ++index) {
        const std::unique_ptr<HttpMultipartPartDevice> part = body->part(index);
        if (part == nullptr)
            return QString();
        if (!partFileName(part.get()).isEmpty())
            continue;
        // A prefix test, so "application/json; charset=utf-8" is accepted too.
        if (!part->headers().contentType().startsWith(QLatin1String("application/json"), Qt::CaseInsensitive))
            continue;
        if (part->size() == 0)
            return QString();
        // Tested before the read, which would otherwise cut a longer part at the limit and leave
        // broken JSON.
        if (part->size() > maxTextPartSize) {
            *error = JsonResponse::badRequest(QStringLiteral("Text message part too large"));
            return QString();
        }
        if (!part->open(QIODevice::ReadOnly)) {
            *error
                = JsonResponse::internalServerError(QStringLiteral("Failed to open HttpMultipartPartDevice"));
            return QString();
        }
        const QByteArray content = part->read(maxTextPartSize);
        // The size was above 0, so this is a part whose bytes could not be read, not one without
        // text.
        if (content.isEmpty()) {
            *error = JsonResponse::badRequest(QStringLiteral("Empty text message part"));
            return QString();
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            *error = JsonResponse(parseError);
            return QString();
        }
        // JSON that is not an object, or has no "content" string, gives an empty text and no
        // error.
        return document.object().value(QStringLiteral("content")).toString();
    }
}

void ShareFilesJsonRequestHandler::handleRequest(SorbelHttpRequestContext *context)
{
    HttpResponse *response = context->response();
    const QList<qint64> ids = roomIds(context->request());
    if (ids.isEmpty()) {
        JsonResponse::badRequest(QStringLiteral("Room ID required")).send(response);
        return;
    }
    JsonResponse error;
    const QString messageText = text(context->request(), &error);
    // Tested before the files are collected, because the same object takes the errors of both
    // steps.
    if (!error.isOk()) {
        error.send(response);
        return;
    }
    const UploadedFileList files = collectUploadedFiles(context->request()->body(), &error);
    if (!error.isOk()) {
        error.send(response);
        return;
    }
    auto *routine = new CreateTextMessagesRoutine(this, context, ids, messageText, files);
    // Both signals are connected before start(), so an early failure still gets its answer.
    QObject::connect(routine, &CreateEntityRoutine::errorOccured, context,
        [context](const JsonResponse &reply) { reply.send(context->response()); });
    QObject::connect(routine, &CreateEntityRoutine::finished, context,
        [context] { JsonResponse().send(context->response()); });
    routine->start();
}

JsonResponse ShareFilesJsonRequestHandler::checkBeforeBody(
    SorbelHttpRequestContext *context, qint64 userId) const
{
    // Each room gets a message of its own first: a room that does not exist for the caller,
    // or where the caller may not post, refuses the share before any file is spooled.
    for (const qint64 roomId : roomIds(context->request())) {
        const JsonResponse refusal = TextMessageRouteSupport::postRefusal(context, roomId, 0, userId,
            QStringLiteral("Room not found"), TextMessageRouteSupport::PostKind::Files);
        // The first refusal ends the check, so one forbidden room refuses the share for all the
        // rooms named.
        if (!refusal.isOk()) {
            return refusal;
        }
    }
    // Also reached when the query names no usable room; handleRequest() then answers "Room ID
    // required".
    return JsonResponse();
}

} // namespace http_request_processor_impl
