#pragma once

#include "HttpResponseStatusCode.h"

#include <QJsonObject>
#include <QMetaType>
#include <QString>

class HttpResponse;
struct QJsonParseError;

namespace client_server_protocol {
class ResponseError;
}

// One JSON answer of the REST interface: a status code, the body object and, for errors, a
// text. Sent as the indented JSON document of the body with "httpStatusCode" and, when the
// text is not empty, "errorText" added. A value; copied freely and carried by signals.
class JsonResponse
{
public:
    // 200 with an empty body.
    JsonResponse();
    JsonResponse(const HttpResponseStatusCode &httpStatusCode, const QString &errorText);
    // 200 with this body.
    explicit JsonResponse(const QJsonObject &jsonObject);
    // 400 "JSON Parse Error: " and the parser's text.
    explicit JsonResponse(const QJsonParseError &parseError);
    // 400 "Request Error: " and the error's text.
    explicit JsonResponse(const client_server_protocol::ResponseError &responseError);

    static JsonResponse badRequest(const QString &errorText);
    static JsonResponse internalServerError(const QString &errorText);
    static JsonResponse notFound(const QString &errorText);

    const HttpResponseStatusCode &httpStatusCode() const { return m_httpStatusCode; }
    const QJsonObject &jsonObject() const { return m_jsonObject; }
    const QString &errorText() const { return m_errorText; }
    // Whether the status is 200.
    bool isOk() const;

    // The document as sent: the body with "httpStatusCode" (and "errorText") added.
    QJsonObject toJsonObject() const;
    QByteArray toByteArray() const;

    // Sets the status, sends the document as the body and so finishes the response. The
    // Content-Type is the response's own (the REST dispatch sets "application/json").
    void send(HttpResponse *response) const;
    // Sends a document already written (without copying it) with this status, and so
    // finishes the response.
    static void sendDocument(
        HttpResponse *response, const HttpResponseStatusCode &httpStatusCode, const QByteArray &document);

private:
    HttpResponseStatusCode m_httpStatusCode = 200;
    QJsonObject m_jsonObject;
    QString m_errorText;
};

Q_DECLARE_METATYPE(JsonResponse)
