#include "impl/HttpRequestProcessorImpl.h"

#include "Engine.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "NetworkMessageProcessor.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "SslCertificateManager.h"
#include "impl/HttpRequestHandler.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelHttpServer.h"
#include "impl/UserAuthenticator.h"
#include "impl/Utils.h"
#include "impl/WebClientFileServer.h"
#include "impl/WebClientSources.h"
#include "impl/websockets/WebSocketServer.h"
#include "listener/PlainHttpRedirect.h"
#include "ssl/SocketEncryption.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

#include <algorithm>

namespace http_request_processor_impl {

namespace {

const QString &httpProcessorApiPrefix()
{
    static const QString prefix = QStringLiteral("/api/v");
    return prefix;
}

// Whether the request head announces a body. A multipart body may come without a
// Content-Length: it then runs to its closing boundary.
bool httpProcessorHasBody(const HttpRequest *request)
{
    return request->headers().contentLength() > 0
        || request->headers().hasHeader(QStringLiteral("Transfer-Encoding"))
        || request->headers().isMultipart();
}

} // namespace

HttpRequestProcessorImpl::HttpRequestProcessorImpl(SorbelServer *server,
    NetworkMessageProcessor *networkMessageProcessor, const QString &webRootDir, QObject *parent)
    : HttpRequestProcessor(parent)
    , m_networkMessageProcessor(networkMessageProcessor)
    , m_webRootDir(webRootDir)
    , m_httpServer(new SorbelHttpServer(server, networkMessageProcessor, this))
    , m_userAuthenticator(new UserAuthenticator(server, this))
    , m_webSocketServer(new WebSocketServer(server, this))
    , m_webClientSources(new WebClientSources(this))
{
    registerRequestHandlers();
    useUploadSpoolFolder(server);
    if (server != nullptr) {
        // Every plain request is redirected to TLS (onHttpRequest).
        server->setPlainHttpRedirectedToTls(true);
    }
    m_httpServer->setRequestHeadFilter(
        [this](SorbelHttpRequestContext *context) { return acceptRequestHead(context); });
    connect(m_httpServer, &HttpServer::httpRequest, this, &HttpRequestProcessorImpl::onHttpRequest);
    // WebSocket streams and HTTP answers count in one ledger of what the server holds for peers.
    m_webSocketServer->setOutputLedger(m_httpServer->outputLedger());
}

HttpRequestProcessorImpl::~HttpRequestProcessorImpl() = default;

void HttpRequestProcessorImpl::useUploadSpoolFolder(SorbelServer *server)
{
    if (server == nullptr || server->attachmentsFolder().isEmpty()) {
        return;
    }
    // Beside the attachments, in the storage folder: never the system's temporary folder,
    // which is often memory, and on the disk the uploads are copied to.
    const QString folder
        = QFileInfo(server->attachmentsFolder()).absolutePath() + QStringLiteral("/upload-spool");
    QDir spool(folder);
    if (!spool.mkpath(QStringLiteral("."))) {
        qCritical().noquote() << "Cannot create the upload spool folder" << folder;
        return;
    }
    // What a previous run left behind belongs to no request any more.
    for (const QString &name : spool.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        spool.remove(name);
    }
    HttpServerLimits limits = m_httpServer->limits();
    limits.temporaryFolder = folder;
    m_httpServer->setLimits(limits);
}

void HttpRequestProcessorImpl::handleHttpConnection(QTcpSocket *socket)
{
    if (socket != nullptr) {
        // An answer leaves in two writes (head, then body): without this the body of a
        // kept-alive connection waits for the client's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    m_httpServer->handleIncomingConnection(socket);
}

void HttpRequestProcessorImpl::setEventStreamLimits(int maxPerUser, int maxPerAddress)
{
    WebSocketServerSettings settings = m_webSocketServer->settings();
    settings.maxStreamsPerAccount = maxPerUser;
    settings.maxStreamsPerPeer = maxPerAddress;
    m_webSocketServer->setSettings(settings);
}

void HttpRequestProcessorImpl::handleWebSocketConnection(QTcpSocket *socket)
{
    // Events carry message texts: a stream opens on an encrypted connection only. A plain
    // upgrade request is answered as plain HTTP is (a redirect to HTTPS), and no stream opens.
    if (!WebSocketServer::isEncrypted(socket)) {
        handleHttpConnection(socket);
        return;
    }
    // Events are small and wanted at once, as on the frame connections.
    if (socket != nullptr)
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_webSocketServer->acceptSocket(socket);
}

void HttpRequestProcessorImpl::addRequestHandler(int order, std::unique_ptr<HttpRequestHandler> handler)
{
    const auto position
        = std::upper_bound(m_requestHandlerOrders.begin(), m_requestHandlerOrders.end(), order);
    const auto index = position - m_requestHandlerOrders.begin();
    m_requestHandlerOrders.insert(position, order);
    m_requestHandlers.insert(m_requestHandlers.begin() + index, std::move(handler));
}

HttpRequestHandler *HttpRequestProcessorImpl::findRequestHandler(const HttpRequest *request) const
{
    for (const std::unique_ptr<HttpRequestHandler> &handler : m_requestHandlers) {
        if (handler->route().matches(request)) {
            return handler.get();
        }
    }
    return nullptr;
}

void HttpRequestProcessorImpl::abortRequest(HttpRequestContext *context)
{
    QTcpSocket *socket = context != nullptr ? context->request()->socket() : nullptr;
    if (socket == nullptr) {
        qCritical() << "HttpRequestContext socket is NULL";
        return;
    }
    socket->abort();
}

void HttpRequestProcessorImpl::abortRequestLater(HttpRequestContext *context)
{
    QTcpSocket *socket = context->request()->socket();
    if (socket == nullptr) {
        qCritical() << "HttpRequestContext socket is NULL";
        return;
    }
    QTimer::singleShot(0, socket, [socket] { socket->abort(); });
}

void HttpRequestProcessorImpl::setCommonHeaders(HttpResponse *response)
{
    HttpHeaders &headers = response->headers();
    headers.setHeader(QStringLiteral("Access-Control-Allow-Headers"),
        QStringLiteral("Authorization, Origin, X-Requested-With, Content-Type, Accept, X-Filter"));
    headers.setHeader(QStringLiteral("Access-Control-Allow-Methods"),
        QStringLiteral("HEAD, GET, OPTIONS, POST, PUT, DELETE"));
    headers.setHeader(QStringLiteral("Cache-Control"),
        QStringLiteral("private, max-age=0, s-maxage=0, no-cache, no-store"));
    headers.setHeader(QStringLiteral("X-Content-Type-Options"), QStringLiteral("nosniff"));
}

bool HttpRequestProcessorImpl::isValidHost(const QString &host)
{
    return splitHost(host, nullptr);
}

bool HttpRequestProcessorImpl::splitHost(const QString &host, QString *port)
{
    return PlainHttpRedirect::isValidHost(host, port);
}

QString HttpRequestProcessorImpl::ownHostName(const QTcpSocket *socket) const
{
    // The same name as in the redirects answered where plain requests are detected.
    SorbelServer *server = m_httpServer->server();
    const QString listenHost = server != nullptr ? server->config().listenHostPort.host() : QString();
    const QSslCertificate certificate = server != nullptr && server->sslCertificateManager() != nullptr
        ? server->sslCertificateManager()->sslCertificate().certificate()
        : QSslCertificate();
    return PlainHttpRedirect::ownHostName(
        listenHost, certificate, socket != nullptr ? socket->localAddress() : QHostAddress());
}

QString HttpRequestProcessorImpl::httpsLocation(const HttpRequest *request) const
{
    // Nothing of the Host field is used: the name is the server's own, and so is the port
    // (the one it was told to listen on, else the one this connection reached).
    const QTcpSocket *socket = request->socket();
    SorbelServer *server = m_httpServer->server();
    int port = server != nullptr ? int(server->config().listenHostPort.port()) : 0;
    if (port <= 0 && socket != nullptr) {
        port = int(socket->localPort());
    }
    QString location = QStringLiteral("https://") + ownHostName(socket);
    if (port > 0 && port != 443) {
        location += QLatin1Char(':') + QString::number(port);
    }
    // Only a path may follow: a target such as "@evil.example/" would turn the server's name
    // into user information in front of another host.
    const QString target = request->uri();
    return location + (target.startsWith(QLatin1Char('/')) ? target : QStringLiteral("/"));
}

namespace {

// A request that changes state and carries no credentials of its own: a browser's cookie
// (or nothing) is what authenticates it.
bool httpProcessorIsCookieWrite(const HttpRequest *request)
{
    const HttpRequest::Method method = request->method();
    const bool changesState = method == HttpRequest::Post || method == HttpRequest::Put
        || method == HttpRequest::Delete || method == HttpRequest::Patch;
    return changesState && !request->headers().hasHeader(QStringLiteral("Authorization"));
}

} // namespace

bool HttpRequestProcessorImpl::refuseForeignOrigin(SorbelHttpRequestContext *context)
{
    HttpRequest *request = context->request();
    HttpResponse *response = context->response();
    const HttpHeaders &headers = request->headers();
    // A browser names the page's origin; programs other than browsers send none.
    if (!httpProcessorIsCookieWrite(request) || !headers.hasHeader(QStringLiteral("Origin"))) {
        return false;
    }
    const QString origin = headers.header(QStringLiteral("Origin")).trimmed();
    const QString host = headers.header(QStringLiteral("Host")).trimmed();
    if (origin.compare(QStringLiteral("https://") + host, Qt::CaseInsensitive) == 0) {
        return false;
    }
    Utils::logAboutPeer(
        context, QtWarningMsg, QStringLiteral("Refused a request from the foreign origin"), origin.left(256));
    JsonResponse(403, QStringLiteral("Origin not allowed")).send(response);
    return true;
}

bool HttpRequestProcessorImpl::refuseNonJsonBody(HttpRequest *request, HttpResponse *response)
{
    // A page of another site may post any text with a form; only a script of the same origin
    // can send a JSON type.
    const HttpHeaders &headers = request->headers();
    if (!httpProcessorIsCookieWrite(request) || headers.contentLength() <= 0 || headers.isMultipart()) {
        return false;
    }
    const QString mediaType = headers.contentType().section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    if (mediaType == QLatin1String("application/json") || mediaType.endsWith(QLatin1String("+json"))) {
        return false;
    }
    JsonResponse(415, QStringLiteral("The request body must be JSON")).send(response);
    return true;
}

WebClientOptions HttpRequestProcessorImpl::webClientOptions() const
{
    SorbelServer *server
        = m_networkMessageProcessor != nullptr ? m_networkMessageProcessor->server() : nullptr;
    Engine *engine = server != nullptr ? server->engine() : nullptr;
    return engine != nullptr ? engine->serverPropertyEngine()->webClientOptions() : WebClientOptions();
}

bool HttpRequestProcessorImpl::acceptRequestHead(SorbelHttpRequestContext *context)
{
    HttpRequest *request = context->request();
    HttpResponse *response = context->response();
    setCommonHeaders(response);
    // A request without a body is vetted once it is complete, where its connection may stay.
    if (!httpProcessorHasBody(request)) {
        return true;
    }
    const QString host = request->headers().header(QStringLiteral("Host")).trimmed();
    if (host.isEmpty() || !isValidHost(host)) {
        response->setStatusCode(400);
        return false;
    }
    if (SocketEncryption::isTlsCapable(request->socket())
        && !SocketEncryption::isEncrypted(request->socket())) {
        response->setStatusCode(301);
        response->headers().setHeader(QStringLiteral("Location"), httpsLocation(request));
        return false;
    }
    if (request->method() == HttpRequest::Options) {
        return true;
    }
    const bool isApiPath = request->path().startsWith(httpProcessorApiPrefix());
    const WebClientOptions options = webClientOptions();
    HttpRequestHandler *handler = isApiPath ? findRequestHandler(request) : nullptr;
    if (isApiPath) {
        response->setContentType(QStringLiteral("application/json"));
        if (handler == nullptr || (!options.isWebApiEnabled() && handler->isPartOfWebApi())) {
            if (!options.isWebApiEnabled()) {
                abortRequestLater(context);
                return true;
            }
            JsonResponse(400, QStringLiteral("Wrong request path")).send(response);
            return false;
        }
    } else if (!options.isWebClientEnabled()) {
        abortRequestLater(context);
        return true;
    }
    if (isApiPath && refuseForeignOrigin(context)) {
        return false;
    }
    const bool needsLogin = handler != nullptr && handler->isAuthenticationRequired();
    // Multipart uploads go to routes with a login and are bounded by the kit; everything
    // else fits one frame, so its size must be known before it is read.
    if (!(needsLogin && request->headers().isMultipart())) {
        if (request->headers().isMultipart() && request->headers().contentLength() < 0) {
            response->setContentType(QStringLiteral("application/json"));
            JsonResponse(411, QStringLiteral("The request body needs a Content-Length")).send(response);
            return false;
        }
        if (request->headers().contentLength() > MaxJsonBodySize) {
            response->setContentType(QStringLiteral("application/json"));
            JsonResponse(413, QStringLiteral("The request body is too large")).send(response);
            return false;
        }
    }
    if (needsLogin) {
        const UserAuthenticationResult result = m_userAuthenticator->authenticate(request);
        if (!result.isOk()) {
            result.sendErrorResponse(response);
            return false;
        }
        if (refuseNonJsonBody(request, response)) {
            return false;
        }
        // The body counts against the user's share of the server's budgets too.
        request->setBudgetAccount(QStringLiteral("user:") + QString::number(result.user().userId()));
        const JsonResponse refusal = handler->checkBeforeBody(context, result.user().userId());
        if (!refusal.isOk()) {
            response->setContentType(QStringLiteral("application/json"));
            refusal.send(response);
            return false;
        }
    } else if (request->headers().contentLength() > MaxUnauthenticatedBodySize) {
        // A caller nobody knows yet sends no more than a login needs.
        response->setContentType(QStringLiteral("application/json"));
        JsonResponse(413, QStringLiteral("The request body is too large")).send(response);
        return false;
    }
    if (handler != nullptr && handler->answerReservation() >= 0) {
        response->setBodyReservation(handler->answerReservation());
    }
    return true;
}

void HttpRequestProcessorImpl::onHttpRequest(HttpRequestContext *httpRequestContext)
{
    auto *context = qobject_cast<SorbelHttpRequestContext *>(httpRequestContext);
    if (context == nullptr) {
        abortRequest(httpRequestContext);
        return;
    }
    HttpRequest *request = context->request();
    HttpResponse *response = context->response();
    setCommonHeaders(response);

    const QString host = request->headers().header(QStringLiteral("Host")).trimmed();
    if (host.isEmpty() || !isValidHost(host)) {
        response->sendStatusCode(400);
        return;
    }
    if (SocketEncryption::isTlsCapable(request->socket())
        && !SocketEncryption::isEncrypted(request->socket())) {
        response->redirect(httpsLocation(request), 301);
        return;
    }
    if (request->method() == HttpRequest::Options) {
        // A preflight: the headers above are the answer.
        response->sendStatusCode(204);
        return;
    }
    const WebClientOptions options = webClientOptions();
    if (request->path().startsWith(httpProcessorApiPrefix())) {
        dispatchApiRequest(context, options);
        return;
    }
    if (options.isWebClientEnabled()) {
        serveStaticPath(context);
    } else {
        abortRequest(context);
    }
}

void HttpRequestProcessorImpl::dispatchApiRequest(
    SorbelHttpRequestContext *context, const WebClientOptions &options)
{
    HttpRequest *request = context->request();
    HttpResponse *response = context->response();
    response->setContentType(QStringLiteral("application/json"));
    HttpRequestHandler *handler = findRequestHandler(request);
    if (handler == nullptr) {
        if (options.isWebApiEnabled()) {
            JsonResponse(400, QStringLiteral("Wrong request path")).send(response);
        } else {
            abortRequest(context);
        }
        return;
    }
    if (!options.isWebApiEnabled() && handler->isPartOfWebApi()) {
        abortRequest(context);
        return;
    }
    if (refuseForeignOrigin(context)) {
        return;
    }
    if (handler->isAuthenticationRequired()) {
        const UserAuthenticationResult result = m_userAuthenticator->authenticate(request);
        if (!result.isOk()) {
            result.sendErrorResponse(response);
            return;
        }
        if (refuseNonJsonBody(request, response)) {
            return;
        }
        // A request with a body was asked this with its head already.
        if (!httpProcessorHasBody(request)) {
            const JsonResponse refusal = handler->checkBeforeBody(context, result.user().userId());
            if (!refusal.isOk()) {
                refusal.send(response);
                return;
            }
        }
        context->setAuthenticatedUser(result.user().userId(), result.userSessionId());
    }
    handler->handleRequest(context);
}

void HttpRequestProcessorImpl::serveStaticPath(SorbelHttpRequestContext *context)
{
    WebClientFileServer::setSecurityHeaders(context->response());
    if (!context->serveWebClientFile(m_webRootDir, m_webClientSources)) {
        // Not a path of the client's files (for example /about): nothing is there.
        context->response()->sendStatusCode(404);
    }
}

} // namespace http_request_processor_impl
