/*
 * Builds REST answers from a status, a body object and an error text, and turns them into bytes
 * only when they are sent. The constructors and the named error factories just fill these fields;
 * toJsonObject merges them, toByteArray serialises the result and send hands it to the response.
 * sendDocument bypasses that path for bytes that are already JSON, so nothing is added to them.
 * Both ways set the status before the body, because handing over the body finishes the response.
 */
#include "impl/JsonResponse.h"

#include "HttpResponse.h"
#include "core/ResponseError.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonParseError>

JsonResponse::JsonResponse() = default;

JsonResponse::JsonResponse(const HttpResponseStatusCode &httpStatusCode, const QString &errorText)
    : m_httpStatusCode(httpStatusCode)
    , m_errorText(errorText)
{ }

JsonResponse::JsonResponse(const QJsonObject &jsonObject)
    : m_jsonObject(jsonObject)
{ }

JsonResponse::JsonResponse(const QJsonParseError &parseError)
    : m_httpStatusCode(400)
    , m_errorText(QStringLiteral("JSON Parse Error: ") + parseError.errorString())
{ }

JsonResponse::JsonResponse(const client_server_protocol::ResponseError &responseError)
    : m_httpStatusCode(400)
    , m_errorText(QStringLiteral("Request Error: ") + responseError.errorText())
{ }

JsonResponse JsonResponse::badRequest(const QString &errorText)
{
    return JsonResponse(400, errorText);
}

JsonResponse JsonResponse::internalServerError(const QString &errorText)
{
    return JsonResponse(500, errorText);
}

JsonResponse JsonResponse::notFound(const QString &errorText)
{
    return JsonResponse(404, errorText);
}

bool JsonResponse::isOk() const
{
    return m_httpStatusCode.value() == 200;
}

QJsonObject JsonResponse::toJsonObject() const
{
    QJsonObject object = m_jsonObject;
    // Inserting replaces an existing value, so a body with its own "httpStatusCode" key shows the
    // real status instead. The stored body stays unchanged, since this works on a copy.
    object.insert(QStringLiteral("httpStatusCode"), m_httpStatusCode.value());
    if (!m_errorText.isEmpty()) {
        object.insert(QStringLiteral("errorText"), m_errorText);
    }
    return object;
}

QByteArray JsonResponse::toByteArray() const
{
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Indented);
}

void JsonResponse::send(HttpResponse *response) const
{
    if (response == nullptr) {
        return;
    }
    response->setStatusCode(m_httpStatusCode);
    response->sendMessageBody(toByteArray());
}

void JsonResponse::sendDocument(
    HttpResponse *response, const HttpResponseStatusCode &httpStatusCode, const QByteArray &document)
{
    if (response == nullptr) {
        return;
    }
    response->setStatusCode(httpStatusCode);
    // The response takes the buffer as its child; the buffer shares the document's bytes.
    auto *buffer = new QBuffer(response);
    // QBuffer ignores setData while it is open, so the bytes go in first.
    buffer->setData(document);
    buffer->open(QIODevice::ReadOnly);
    response->setMessageBody(buffer);
}
