#pragma once

#include "HttpServerLimits.h"
#include "peers/PeerKey.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

class PeerLogLimiter;
class HttpRequest;
class HttpRequestContext;
class HttpSession;
class QTcpSocket;

namespace http_server_core_impl {
class HttpServerBudget;
class HttpSessionPool;
} // namespace http_server_core_impl
class PeerOutputLedger;

// The HTTP/1.1 server kit. It runs connections handed to it (plain or TLS, already
// accepted), reads their requests, announces each complete request through httpRequest,
// and writes the responses in request order. It also keeps cookie sessions. Applications
// derive from it to create their own contexts and sessions and to vet request heads.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(QObject *parent = nullptr);
    HttpServer(const HttpServerLimits &limits, QObject *parent = nullptr);
    ~HttpServer() override;

    // Limits of connections handed over from now on.
    const HttpServerLimits &limits() const { return m_limits; }
    void setLimits(const HttpServerLimits &limits);
    // The clock of the sessions, UTC milliseconds since the epoch.
    void setClock(const std::function<qint64()> &clock);
    qint64 currentTime() const;

    virtual HttpRequestContext *createHttpRequestContext(HttpRequest *request);
    virtual HttpSession *createHttpSession(HttpRequestContext *context);
    // Called for every request as soon as its head has been read, before any byte of its
    // body is read or a "100 Continue" is sent. Returning false refuses the request: the
    // context's response, as the application has set it, is sent and the connection closes.
    virtual bool acceptRequestHead(HttpRequestContext *context);
    // Called when the kit refuses a request that it could not read (malformed, over a limit,
    // or an upload the server cannot take now), with the refusal's status already set on the
    // context's response, before that response is sent and the connection closes. An
    // application gives the answer its own form here; the default sends it without a body.
    virtual void prepareRefusal(HttpRequestContext *context);

    // The session named by the request's "SessionId" cookie, or a new one announced to the
    // client with a "Set-Cookie" field.
    HttpSession *findOrCreateHttpSession(HttpRequestContext *context);

    int connectionCount() const { return m_connectionCount; }
    // Bytes of request bodies in memory and of uploaded parts on disk that the requests of
    // all connections hold now.
    qint64 bodyMemoryInUse() const;
    qint64 spoolBytesInUse() const;
    // Bytes of answers that the connections hold and their peers have not taken yet, and of
    // whatever else the server's output ledger counts (WebSocket streams that share it).
    qint64 unsentAnswerBytes() const;
    // The ledger of the bytes that the server holds for its peers: other holders of output
    // (WebSocket streams) report into it, so that one bound covers them all.
    const std::shared_ptr<PeerOutputLedger> &outputLedger() const { return m_outputLedger; }
    int sessionCount() const;
    // Bounds the lines that peers make this server log about their own behaviour: the
    // process's table (PeerLogLimiter::processWide), shared with the other parts of the
    // process, unless another is set (tests).
    PeerLogLimiter *peerLogLimiter() const { return m_peerLogLimiter.get(); }
    void setPeerLogLimiter(std::shared_ptr<PeerLogLimiter> limiter);

signals:
    // One complete request. The application fills the context's response and makes it
    // emit responseReady exactly once.
    void httpRequest(HttpRequestContext *context);

public slots:
    // Takes the connected socket over (it becomes a child of the connection's handler). A
    // connection beyond the caps (in total, or from the socket's peer address) is closed at
    // once and the socket deleted.
    void handleIncomingConnection(QTcpSocket *socket);

private:
    HttpServerLimits m_limits;
    std::function<qint64()> m_clock;
    http_server_core_impl::HttpSessionPool *m_sessionPool;
    std::shared_ptr<http_server_core_impl::HttpServerBudget> m_budget;
    std::shared_ptr<PeerOutputLedger> m_outputLedger;
    std::shared_ptr<PeerLogLimiter> m_peerLogLimiter;
    int m_connectionCount = 0;
    // Only peers with connections have an entry: it is bounded by the connections.
    QHash<PeerKey, int> m_connectionsPerPeer;
};
