#pragma once

#include "HttpCookie.h"
#include "HttpHeaders.h"
#include "HttpResponseStatusCode.h"

#include <QByteArray>
#include <QObject>

class QIODevice;

// The answer to one request, filled by the application: status, header fields and a body
// from bytes or from a device. The application makes it emit responseReady exactly once,
// after everything else is set, through one of the sending operations.
class HttpResponse : public QObject
{
    Q_OBJECT

public:
    explicit HttpResponse(QObject *parent = nullptr);

    void setStatusCode(const HttpResponseStatusCode &statusCode) { m_statusCode = statusCode; }
    HttpResponseStatusCode statusCode() const { return m_statusCode; }
    HttpHeaders &headers() { return m_headers; }
    const HttpHeaders &headers() const { return m_headers; }
    void setContentType(const QString &contentType);
    // One "Set-Cookie" field per cookie.
    void addCookie(const HttpCookie &cookie);

    // The body becomes a copy of the bytes; nothing is sent yet.
    void setMessageBody(const QByteArray &bytes);
    // Takes an open device as body (the response becomes its parent) and sends the
    // response. A file body of type "application/octet-stream" gets an "ETag" from its name
    // and modification time. A null device changes and sends nothing.
    void setMessageBody(QIODevice *device);
    QIODevice *messageBody() const { return m_body; }

    void sendMessageBody(const QByteArray &bytes);
    void sendStatusCode(const HttpResponseStatusCode &statusCode);
    // A code outside 300 to 399 becomes 303.
    void redirect(const QString &location, const HttpResponseStatusCode &statusCode = 303);

    // "HTTP/1.1 <code> <phrase>" without line end.
    QByteArray statusLine() const;

    // The most bytes that the body may take once it is made, when the application knows it
    // before making it (negative: not known). The server counts it against its bounds for
    // what it holds for peers while the answer is being made; the body replaces it when the
    // response is sent. It may change (a route knows more once it has read its data).
    void setBodyReservation(qint64 bytes);
    qint64 bodyReservation() const { return m_bodyReservation; }

signals:
    void responseReady();
    void bodyReservationChanged();

private:
    void dropBody();

    HttpResponseStatusCode m_statusCode = 200;
    HttpHeaders m_headers;
    QIODevice *m_body = nullptr;
    qint64 m_bodyReservation = -1;
};
