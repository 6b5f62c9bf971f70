#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>

class NetworkMessageProcessor;
class SorbelServer;

// The web front end of the server: takes over the sockets that the server core recognises as
// HTTP or as a WebSocket upgrade, serves the REST interface under "/api/v" (authenticating the
// caller where a route needs it and carrying most calls out as client-protocol requests) and
// the browser client's files, and streams events to browsers over WebSocket. Created once by
// the application, as a child of the server. Main thread only.
class HttpRequestProcessor : public QObject
{
    Q_OBJECT

public:
    explicit HttpRequestProcessor(QObject *parent = nullptr);
    ~HttpRequestProcessor() override;

    // The implementation over the server and its request processor; webRootDir is the folder
    // of the browser client's files (empty: the files built into the program).
    static HttpRequestProcessor *create(SorbelServer *server,
        NetworkMessageProcessor *networkMessageProcessor, const QString &webRootDir, QObject *parent);

    // The event streams that one user, and one peer address (an IPv6 /64), may hold open: a
    // user's new stream beyond the bound closes that user's oldest one, a peer's new stream
    // beyond it is refused. Applies to streams opened from now on.
    static constexpr int DefaultMaxEventStreamsPerUser = 8;
    static constexpr int DefaultMaxEventStreamsPerAddress = 256;
    virtual void setEventStreamLimits(int maxPerUser, int maxPerAddress) = 0;

public slots:
    // Take a connected socket over, with its ownership; its first bytes are still unread.
    virtual void handleHttpConnection(QTcpSocket *socket) = 0;
    virtual void handleWebSocketConnection(QTcpSocket *socket) = 0;
};
