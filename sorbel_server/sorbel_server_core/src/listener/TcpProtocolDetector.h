#pragma once

#include "listener/PlainHttpRedirect.h"
#include "listener/TcpSocketProtocol.h"
#include "listener/UndecidedSocketCounter.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <memory>

class TcpListener;
class TlsServerContext;
class TcpSocketProtocolResolver;
class TlsServerSocket;

// The protocol detection and TLS handshakes of a listener's connections, on one of its
// handshake threads. Each connection is classified by its first bytes; a TLS ClientHello
// starts the handshake with the listener's context and the decrypted stream is classified
// again. A classified connection is moved to the listener's thread and handed to it; anything
// else is closed here. The sockets in detection are the detector's children: they go with it.
class TcpProtocolDetector : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        // Outlives the handshake threads.
        TcpListener *listener = nullptr;
        QThread *listenerThread = nullptr;
        // Null when the listener has no usable certificate.
        std::shared_ptr<TlsServerContext> context;
        std::shared_ptr<UndecidedSocketCounter> undecidedSockets;
        qint64 detectionTimeoutMillis = 10000;
        // Answers the plain requests whose answer is only the redirect to TLS; null: every
        // HTTP request is handed over.
        std::shared_ptr<const PlainHttpRedirect> plainHttpRedirect;
    };

    explicit TcpProtocolDetector(const Setup &setup, QObject *parent = nullptr);

    // Takes over an accepted descriptor whose place among the undecided sockets is taken;
    // on failure, or when the place has given way to another peer's socket meanwhile, the
    // descriptor is closed and the place given back.
    void adopt(
        qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place);

private:
    void startResolver(TlsServerSocket *socket);
    void onResolved(TcpSocketProtocolResolver *resolver);
    void handOver(TlsServerSocket *socket, TcpSocketProtocol protocol);
    void closeSocket(TlsServerSocket *socket);

    const Setup m_setup;
};
