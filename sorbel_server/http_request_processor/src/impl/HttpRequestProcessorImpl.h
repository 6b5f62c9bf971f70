#pragma once

#include "HttpRequestProcessor.h"
#include "WebClientOptions.h"

#include <QString>

#include <memory>
#include <vector>

class HttpRequest;
class HttpRequestContext;
class HttpResponse;
class QTcpSocket;

namespace http_request_processor_impl {

class HttpRequestHandler;
class SorbelHttpRequestContext;
class SorbelHttpServer;
class UserAuthenticator;
class WebClientSources;
class WebSocketServer;

// The web front end: runs HTTP connections through the kit, routes each complete request to
// its REST handler (first matching row of the route table) or to the browser client's files,
// authenticates callers of routes that need a login (from the request head, before any body
// byte is read), and puts the CORS, no-store and nosniff headers on every answer.
class HttpRequestProcessorImpl : public HttpRequestProcessor
{
    Q_OBJECT

public:
    // The largest body that a request may send unless it is a multipart upload to a route
    // that needs a login: one frame of the client protocol.
    static constexpr qint64 MaxJsonBodySize = 8388608;
    // The largest body of a caller that is not authenticated (the login, a static path).
    static constexpr qint64 MaxUnauthenticatedBodySize = 65536;

    HttpRequestProcessorImpl(SorbelServer *server, NetworkMessageProcessor *networkMessageProcessor,
        const QString &webRootDir, QObject *parent = nullptr);
    ~HttpRequestProcessorImpl() override;

    void handleHttpConnection(QTcpSocket *socket) override;
    void handleWebSocketConnection(QTcpSocket *socket) override;
    void setEventStreamLimits(int maxPerUser, int maxPerAddress) override;

    SorbelHttpServer *httpServer() const { return m_httpServer; }
    UserAuthenticator *userAuthenticator() const { return m_userAuthenticator; }
    WebSocketServer *webSocketServer() const { return m_webSocketServer; }
    WebClientSources *webClientSources() const { return m_webClientSources; }
    const QString &webRootDir() const { return m_webRootDir; }
    // The route table, in its order.
    const std::vector<std::unique_ptr<HttpRequestHandler>> &requestHandlers() const
    {
        return m_requestHandlers;
    }
    // The first handler whose route matches the request; null when none does.
    HttpRequestHandler *findRequestHandler(const HttpRequest *request) const;

    // Drops the request's connection at once, without an answer.
    static void abortRequest(HttpRequestContext *context);
    // The headers of every answer: CORS, no-store, nosniff.
    static void setCommonHeaders(HttpResponse *response);
    // Whether a Host value is a host name, an IPv4 address or a bracketed IPv6 address, with
    // an optional port.
    static bool isValidHost(const QString &host);
    // The same test; on success stores the port text (empty without one).
    static bool splitHost(const QString &host, QString *port);

private:
    // Fills the route table (its own file, one row per route).
    void registerRequestHandlers();
    // Uploaded parts are spooled to "upload-spool" beside the attachments folder, emptied
    // of what an earlier run left.
    void useUploadSpoolFolder(SorbelServer *server);
    // Adds a row; rows are kept sorted by their order number.
    void addRequestHandler(int order, std::unique_ptr<HttpRequestHandler> handler);

    WebClientOptions webClientOptions() const;
    void onHttpRequest(HttpRequestContext *context);
    void dispatchApiRequest(SorbelHttpRequestContext *context, const WebClientOptions &options);
    // A path outside "/api/v" while the web client is enabled.
    void serveStaticPath(SorbelHttpRequestContext *context);
    // Vets a request head before its body is read; false refuses it with the response set.
    bool acceptRequestHead(SorbelHttpRequestContext *context);
    // Aborts the connection on the next turn (nothing may be torn down while the kit is
    // vetting the head).
    static void abortRequestLater(HttpRequestContext *context);
    // The server's own name for links to itself: the listen address unless it is every
    // address, else the name of its certificate, else the address the connection reached.
    QString ownHostName(const QTcpSocket *socket) const;
    // Where a plain-text request is sent: the same target over TLS at the server's own name
    // and port (never the Host field's).
    QString httpsLocation(const HttpRequest *request) const;
    // A request that changes state without credentials of its own (a browser's cookie, or
    // none) must come from a page of this server (an Origin equal to its own, or none) and,
    // once its cookie has authenticated it, bring JSON as JSON. Each answers 403 or 415 and
    // returns true otherwise.
    static bool refuseForeignOrigin(SorbelHttpRequestContext *context);
    static bool refuseNonJsonBody(HttpRequest *request, HttpResponse *response);

    NetworkMessageProcessor *m_networkMessageProcessor;
    QString m_webRootDir;
    SorbelHttpServer *m_httpServer;
    UserAuthenticator *m_userAuthenticator;
    WebSocketServer *m_webSocketServer;
    WebClientSources *m_webClientSources;
    std::vector<std::unique_ptr<HttpRequestHandler>> m_requestHandlers;
    std::vector<int> m_requestHandlerOrders;
};

} // namespace http_request_processor_impl
