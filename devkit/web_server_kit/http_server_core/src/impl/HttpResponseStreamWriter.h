#pragma once

#include <QObject>
#include <QPointer>

class HttpRequestContext;
class QTcpSocket;

namespace http_server_core_impl {

class HttpResponseBodyReader;
class HttpResponseHeadersReader;

// Writes one response at a time to the socket: the head in pieces of at most 2048 bytes,
// the body in pieces of at most 16384, no body piece while 8192 or more bytes wait in the
// socket. Writing is paced by the socket's written-bytes notifications.
class HttpResponseStreamWriter : public QObject
{
    Q_OBJECT

public:
    HttpResponseStreamWriter(QTcpSocket *socket, QObject *parent);
    ~HttpResponseStreamWriter() override;

    // Takes the context over and starts writing its response; false when it cannot start.
    bool writeResponse(HttpRequestContext *context);
    bool isBusy() const { return !m_context.isNull(); }
    // What the peer has not taken yet: bytes waiting in the socket, and what the response
    // being written still holds in memory.
    qint64 unsentBytes() const;

signals:
    // The whole response has left the socket's buffer; whether the connection stays open.
    void finished(bool keepAliveConnection);
    void error();
    // Some bytes of the response have left the socket.
    void progressed();

public slots:
    qint64 write();
    void onBytesWritten(qint64 bytes);

private:
    void reset();
    qint64 bytesWaitingInSocket() const;

    QPointer<HttpRequestContext> m_context;
    QPointer<QTcpSocket> m_socket;
    HttpResponseHeadersReader *m_headReader = nullptr;
    HttpResponseBodyReader *m_bodyReader = nullptr;
    bool m_keepAlive = false;
    bool m_isHeadOnly = false;
};

} // namespace http_server_core_impl
