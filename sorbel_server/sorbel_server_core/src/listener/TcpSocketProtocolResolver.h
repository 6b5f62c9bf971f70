#pragma once

#include "listener/TcpSocketProtocol.h"

#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

// Finds the protocol of one accepted connection from its first bytes, without consuming them.
// While it holds the socket it owns it: a resolver that is deleted with its socket (after the
// time limit, a disconnect, or with the listener) deletes the socket too.
class TcpSocketProtocolResolver : public QObject
{
    Q_OBJECT

public:
    // Request heads longer than this, without their end, are not HTTP.
    static constexpr qint64 MaxHttpHeadSize = 32768;
    // The read buffer of a socket in detection: the longest head plus one byte tells them apart.
    static constexpr qint64 DetectionReadBufferSize = MaxHttpHeadSize + 1;

    TcpSocketProtocolResolver(QTcpSocket *socket, QObject *parent, qint64 timeoutMillis = 10000);
    ~TcpSocketProtocolResolver() override;

    TcpSocketProtocol protocol() const { return m_protocol; }
    // Some bytes have come, whether or not they tell the protocol (see partlyShown).
    bool hasPartlyShown() const { return m_hasPartlyShown; }
    // Hands the socket out; afterwards the resolver holds and deletes nothing.
    QTcpSocket *takeSocket();

    // The bytes that tell the protocol apart (an HTTP request's head is read further).
    static constexpr qsizetype HeadSize = 8;

    // The two classification steps; they only peek.
    static TcpSocketProtocol resolveProtocol(QTcpSocket *socket);
    // The first step on the first HeadSize bytes: Http for any request (a GET may still turn
    // out to be a WebSocket upgrade, see resolveHttpOrWebSocket). Fewer bytes are Undefined
    // while they may still begin a protocol and Unknown as soon as they cannot: the first byte
    // alone rules most junk out.
    static TcpSocketProtocol resolveHead(QByteArrayView head);
    // A plain socket's TLS record that starts with a ClientHello is taken as such once the
    // whole record has come (its length is in its header): only then is its handshake under
    // way. A header that announces more than a record may hold is left to the TLS layer to
    // refuse.
    static TcpSocketProtocol resolveClientHello(QTcpSocket *socket);
    // The same on the first bytes of the record (its header at least) and the count of bytes
    // that have come.
    static TcpSocketProtocol resolveClientHello(QByteArrayView head, qint64 available);
    // A TLS record's header, and the most a plain record may carry (the read buffer of a socket
    // in detection holds it).
    static constexpr qsizetype TlsRecordHeaderSize = 5;
    static constexpr qsizetype MaxTlsRecordLength = 16384;

    // What an accepted descriptor shows before any socket is made of it (its bytes stay
    // there): nothing yet, some bytes that are or may be the start of a protocol, junk (bytes
    // that begin no protocol, however few), the peer's end without a byte (Gone), or an error
    // (Failed: a connection its peer reset reads so once, and then as Gone).
    enum class FirstLook { NothingYet, BytesShown, Junk, Gone, Failed };
    static FirstLook lookAtFirstBytes(qintptr descriptor);
    // Whether the first bytes of an accepted descriptor are a whole TLS record that begins
    // with a ClientHello (no longer than a record may be): its handshake may begin as soon as a
    // handshake thread takes it, and its place counts as one whose handshake is under way.
    static bool showsWholeClientHello(qintptr descriptor);
    static TcpSocketProtocol resolveHttpOrWebSocket(QTcpSocket *socket);

signals:
    // The protocol is known; emitted from the event loop, never from the constructor.
    void resolved();
    // The first bytes have come and may begin a protocol; emitted once, before resolved() when
    // they tell the protocol. Nobody receives it from the constructor (see hasPartlyShown).
    void partlyShown();

private slots:
    // True when the resolver is finished (resolved or given up), false while it waits.
    bool tryResolveProtocol();

private:
    QPointer<QTcpSocket> m_socket;
    TcpSocketProtocol m_protocol = TcpSocketProtocol::Undefined;
    bool m_hasPartlyShown = false;
};
