#pragma once

#include "TcpConnectionSettings.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

class QThread;
class TcpConnection;
class TcpConnectionPool;

// Settings for tests that are not about silence: no connection is dropped for it (the ping
// time-out is an hour), however long a busy machine takes over a test.
TcpConnectionSettings tcpTestSettings();

// The server side of the tests' TLS: a self-signed P-256 certificate for 127.0.0.1.
QSslConfiguration tcpTestServerTlsConfiguration();

// Accepts TLS connections on 127.0.0.1 and hands every encrypted socket to the pool, as the
// server's listener does once it has seen the frame signature.
class TcpTestListener
{
public:
    // sendBufferSize > 0 shrinks the system's send buffer of every accepted socket.
    // handOverAfterBytes > 0 hands a socket over only once it holds that many decrypted bytes
    // (otherwise as its handshake ends).
    explicit TcpTestListener(TcpConnectionPool *pool, int sendBufferSize = 0, qint64 handOverAfterBytes = 0);
    ~TcpTestListener();
    quint16 port() const;
    // The most bytes one write handed to any of its sockets (their workers write on their own
    // threads).
    qint64 largestSocketWrite() const;

private:
    std::shared_ptr<std::atomic<qint64>> m_largestSocketWrite;
    std::unique_ptr<QTcpServer> m_server;
};

// The type code a received frame payload carries and whether it came compressed.
struct TcpTestPayloadType
{
    qint16 type = 0;
    bool isCompressed = false;
};
TcpTestPayloadType tcpTestPayloadType(const QByteArray &payload);

// The frame of a message as a client sends it.
QByteArray tcpTestFrameOf(const client_server_protocol::NetworkMessage &message, bool compressed = false);
// The frame of raw payload bytes.
QByteArray tcpTestFrameOfPayload(const QByteArray &payload);

// A frame-protocol client over TLS on the test's thread.
class TcpTestClient
{
public:
    explicit TcpTestClient(quint16 port);

    bool isConnected() const;
    void send(const client_server_protocol::NetworkMessage &message, bool compressed = false);
    void sendBytes(const QByteArray &bytes);
    // The payloads of the frames received so far, in order.
    const QList<QByteArray> &receivedPayloads() const { return m_payloads; }
    // As long as payloads keep coming: fails once none has come for the idle time-out.
    bool waitForPayloads(int count, int idleTimeoutMs = 30000);
    bool waitDisconnected(int timeoutMs = 30000);
    // Waits until the server's system has taken (acknowledged) every byte written so far.
    bool waitAllTaken(int timeoutMs = 30000);
    // Ends the client's side of the stream (FIN after its bytes); it could still read.
    void closeWriting();
    // Resets the connection (RST), dropping what the system has not sent yet.
    void reset();
    QSslSocket *socket() const { return m_socket.get(); }

private:
    void collect();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_payloads;
};

// Takes every whole frame off the buffer: the id of each answer in the "<request id>:" form (a
// ServerErrorEvent whose text starts with the id) and, when types is given, the type of each
// message, in order. An undecodable frame fails the test.
void tcpTestTakeAnswers(QByteArray *buffer, QList<int> *answerIds,
    QList<client_server_protocol::NetworkMessageType> *types = nullptr);

// A TLS client on the test's thread, from the given local address, that takes nothing from its
// socket until it is told to: the server's output piles up in the system's buffers and then in
// the server. Once reading, it notes the type of every message and the id of every answer in
// the "<request id>:" form (a ServerErrorEvent whose text starts with the id).
class TcpTestHeldReader
{
public:
    TcpTestHeldReader(quint16 port, const QString &localAddress);

    void send(const client_server_protocol::NetworkMessage &message);
    void sendBytes(const QByteArray &bytes);
    void startReading();

    // The ids of the answers received so far, in order.
    const QList<int> &answerIds() const { return m_answerIds; }
    // The types of the messages received so far, in order.
    const QList<client_server_protocol::NetworkMessageType> &types() const { return m_types; }
    qint64 bytesReceived() const { return m_bytesReceived; }
    bool isConnected() const;

private:
    void collect();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    qint64 m_bytesReceived = 0;
    QList<int> m_answerIds;
    QList<client_server_protocol::NetworkMessageType> m_types;
};

// Lets every reader read and waits, as long as bytes arrive, until each has as many answers as
// its entry of expectedCounts.
bool tcpTestReadAllAnswers(
    const std::vector<std::unique_ptr<TcpTestHeldReader>> &readers, const QList<int> &expectedCounts);

// A TLS client on a thread of its own that, once connected, never takes a byte from its
// socket: the server's output piles up in the system's buffers and then in the server.
class TcpTestStalledClient
{
public:
    explicit TcpTestStalledClient(quint16 port);
    ~TcpTestStalledClient();
    // Waits (turning the test thread's event loop, so the server can answer the handshake)
    // until the client is connected.
    bool waitConnected(int timeoutMs = 30000);

private:
    std::thread m_thread;
    std::atomic<int> m_state {0};
    std::promise<void> m_release;
};

// One message as the main thread saw it.
struct TcpTestReceivedMessage
{
    client_server_protocol::NetworkMessageType type;
    qint32 requestId = 0;
    TcpConnection *connection = nullptr;
    QThread *thread = nullptr;
};

// Takes the pool's messages on the main thread as request processing does: records each,
// answers a handshake (storing the client's version) and a ping.
class TcpTestReceiver : public QObject
{
public:
    explicit TcpTestReceiver(TcpConnectionPool *pool);

    const QList<TcpTestReceivedMessage> &messages() const { return m_messages; }
    QList<qint32> requestIdsOf(TcpConnection *connection) const;
    // As long as messages keep coming: fails once none has come for the idle time-out.
    bool waitForCount(int count, int idleTimeoutMs = 30000) const;
    // Called for every message before it is answered (a slow main thread, a check); a
    // connection that goes meanwhile (the check ran an event loop) is not answered.
    std::function<void(const client_server_protocol::NetworkMessage &, TcpConnection *)> onMessage;

private:
    void onNetworkMessage(const client_server_protocol::NetworkMessage &message, TcpConnection *connection);

    QList<TcpTestReceivedMessage> m_messages;
};
