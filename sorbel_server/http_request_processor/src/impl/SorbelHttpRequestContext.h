#pragma once

#include "HttpRequestContext.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class NetworkMessageProcessor;
class SorbelServer;

namespace http_request_processor_impl {

class SorbelHttpServer;
class WebClientSources;

// One request of the web front end with its response, as the REST handlers see it: the
// caller's user as authentication found it for this very request, the server and the
// request processor.
//
// Every answer leaves through the server's commit release gate: a response finished while
// the engine's turn is not committed reaches the socket after that COMMIT, and a success
// whose COMMIT failed is answered 500 "The change could not be stored." instead.
class SorbelHttpRequestContext : public HttpRequestContext
{
    Q_OBJECT

public:
    SorbelHttpRequestContext(SorbelHttpServer *httpServer, HttpRequest *request);
    ~SorbelHttpRequestContext() override;

    // The authenticated user, -1 for a request without authentication (the login route).
    qint64 userId() const { return m_userId; }
    // The user session that authenticated the request; empty for Basic credentials, a web
    // API access token, and without authentication.
    const QByteArray &userSessionId() const { return m_userSessionId; }
    // Set by the REST dispatch after a successful authentication; also mirrored into the
    // browser's HTTP session.
    void setAuthenticatedUser(qint64 userId, const QByteArray &userSessionId);

    SorbelServer *server() const;
    NetworkMessageProcessor *networkMessageProcessor() const;
    SorbelHttpServer *sorbelHttpServer() const { return m_httpServer; }

    // Answers the request with a file of the browser client (from the web root folder when
    // one is given, else from the embedded archive), a 404 or a 500, and returns true; returns
    // false, sending nothing, when the path is not a file path (WebClientFileServer).
    bool serveWebClientFile(const QString &webRootDir, WebClientSources *sources);

private slots:
    void onResponseReady();

private:
    SorbelHttpServer *m_httpServer;
    qint64 m_userId = -1;
    QByteArray m_userSessionId;
    bool m_isResponseReleased = false;
};

} // namespace http_request_processor_impl
