#pragma once

#include <QObject>
#include <QPointer>

class HttpRequest;
class HttpResponse;
class HttpServer;
class HttpSession;

// One request with the response the application fills for it. The kit owns the context:
// it is deleted after its response has been written or when its connection goes away, so
// code that answers in a later event-loop turn must guard the pointer (QPointer).
class HttpRequestContext : public QObject
{
    Q_OBJECT

public:
    // Takes the request as a child and creates the response.
    HttpRequestContext(HttpServer *server, HttpRequest *request);

    HttpServer *server() const { return m_server; }
    HttpRequest *request() const { return m_request; }
    HttpResponse *response() const { return m_response; }
    // The caller's cookie session, found or created (with its "Set-Cookie") on first use.
    // The pool may delete a session at any time (its sweep, its cap): a deleted session
    // reads as null here, never as a dangling pointer.
    HttpSession *session();
    // Whether the request came over TLS.
    bool isSecure() const;

signals:
    void responseReady();

private:
    HttpServer *m_server;
    HttpRequest *m_request;
    HttpResponse *m_response;
    QPointer<HttpSession> m_session;
    bool m_isSessionLookedUp = false;
};
