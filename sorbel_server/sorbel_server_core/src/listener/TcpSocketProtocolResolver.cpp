/*
 * Classifies a connection by peeking at its first bytes, so that whoever takes the socket next
 * still finds them all. Construction tries at once and, while undecided, tries again on each read
 * and at the peer's end of stream, within a time limit. A decision is announced through the queued
 * resolved(), whose receiver must call takeSocket(): a socket still held when the resolver is
 * deleted goes with it. The rules about bytes keep no state between calls, and some work on a bare
 * descriptor without a socket object.
 */
#include "listener/TcpSocketProtocolResolver.h"

#include "ssl/SocketEncryption.h"

#include "timers/GreenTimer.h"

#include <QByteArray>
#include <QTimer>

#include <array>
#include <cerrno>

#include <sys/ioctl.h>
#include <sys/socket.h>

TcpSocketProtocolResolver::TcpSocketProtocolResolver(
    QTcpSocket *socket, QObject *parent, qint64 timeoutMillis)
    : QObject(parent)
    , m_socket(socket)
{
    // A partlyShown() emitted during this first try reaches nobody, as no one can be connected
    // yet; adopt() therefore asks hasPartlyShown() afterwards.
    if (tryResolveProtocol())
        return;

    connect(socket, &QObject::destroyed, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, &TcpSocketProtocolResolver::tryResolveProtocol);
    // After the peer's end of stream the bytes are all there: no decision now, none ever.
    connect(socket, &QIODevice::readChannelFinished, this, [this] {
        if (!tryResolveProtocol())
            deleteLater();
    });

    auto *timer = new GreenTimer(this);
    // Running out of time deletes the resolver, and its destructor then deletes the untaken
    // socket, which closes the connection.
    connect(timer, &GreenTimer::timeout, this, &QObject::deleteLater);
    connect(timer, &GreenTimer::timeout, timer, &QObject::deleteLater);
    timer->setSingleShot(true);
    timer->setInterval(timeoutMillis);
    timer->start();
}

TcpSocketProtocolResolver::~TcpSocketProtocolResolver()
{
    if (m_socket.isNull())
        return;
    QTcpSocket *socket = m_socket.data();
    // Cleared and disconnected before the delete: signals the socket emits while it goes would
    // otherwise call back into a resolver that is itself being destroyed.
    m_socket.clear();
    socket->disconnect(this);
    delete socket;
}

// Passes ownership to the caller, so that the destructor leaves the socket alone; null when the
// socket has already gone or been taken.
QTcpSocket *TcpSocketProtocolResolver::takeSocket()
{
    QTcpSocket *socket = m_socket.data();
    if (socket != nullptr)
        socket->disconnect(this);
    m_socket.clear();
    return socket;
}

// False means that more bytes are needed. True means decided or given up, so it alone does not
// promise a protocol.
bool TcpSocketProtocolResolver::tryResolveProtocol()
{
    if (m_protocol != TcpSocketProtocol::Undefined)
        return true;
    if (m_socket.isNull() || m_socket->state() != QAbstractSocket::ConnectedState) {
        deleteLater();
        return true;
    }
    m_protocol = resolveProtocol(m_socket.data());
    // Junk is no progress: it is closed at once.
    if (!m_hasPartlyShown && m_protocol != TcpSocketProtocol::Unknown && m_socket->bytesAvailable() > 0) {
        // Before the queued resolved() below: from here on the socket is no silent one.
        m_hasPartlyShown = true;
        emit partlyShown();
        // A receiver of partlyShown() can run inside the emit and delete the socket.
        if (m_socket.isNull())
            return true;
    }
    if (m_protocol == TcpSocketProtocol::Undefined)
        return false;

    // From here on a disconnect or end of stream no longer deletes the resolver, so a peer that
    // leaves before resolved() is delivered does not take the decision with it.
    m_socket->disconnect(this);
    // Through the event loop, so that a connection made after the constructor still receives it.
    QTimer::singleShot(0, this, &TcpSocketProtocolResolver::resolved);
    return true;
}

// The short head decides most cases. Only a GET, which may be a WebSocket upgrade, and a
// ClientHello outside TLS, which must have arrived whole, need a look at more bytes.
TcpSocketProtocol TcpSocketProtocolResolver::resolveProtocol(QTcpSocket *socket)
{
    const QByteArray head = SocketEncryption::peek(socket, HeadSize);
    const TcpSocketProtocol protocol = resolveHead(head);
    if (protocol == TcpSocketProtocol::Http && head.startsWith("GET"))
        return resolveHttpOrWebSocket(socket);
    // One inside TLS is refused as it is.
    if (protocol == TcpSocketProtocol::SslClientHello && !SocketEncryption::isEncrypted(socket))
        return resolveClientHello(socket);
    return protocol;
}

TcpSocketProtocol TcpSocketProtocolResolver::resolveHead(QByteArrayView head)
{
    static constexpr QByteArrayView frameMagic("REDODED:");
    static constexpr std::array<QByteArrayView, 9> methods = {QByteArrayView("GET"), QByteArrayView("HEAD"),
        QByteArrayView("POST"), QByteArrayView("PUT"), QByteArrayView("DELETE"), QByteArrayView("CONNECT"),
        QByteArrayView("OPTIONS"), QByteArrayView("TRACE"), QByteArrayView("PATCH")};
    const bool isTlsHandshake = !head.isEmpty() && static_cast<quint8>(head.at(0)) == 0x16;

    if (head.size() < HeadSize) {
        // Undecided only while the bytes may still begin one of the protocols below.
        if (head.isEmpty() || frameMagic.startsWith(head))
            return TcpSocketProtocol::Undefined;
        // Byte 0 is the TLS record type and byte 5 the handshake message type, 1 being
        // ClientHello. Five bytes starting with 0x16 stay undecided; a sixth byte of 2 makes them
        // Unknown, since no method starts with 0x16 either.
        if (isTlsHandshake && (head.size() <= 5 || static_cast<quint8>(head.at(5)) == 1))
            return TcpSocketProtocol::Undefined;
        for (const QByteArrayView &method : methods) {
            // Both directions are needed: "PO" may still become POST, while "GET /" already
            // contains its method but is shorter than HeadSize.
            if (method.startsWith(head) || head.startsWith(method))
                return TcpSocketProtocol::Undefined;
        }
        return TcpSocketProtocol::Unknown;
    }
    if (isTlsHandshake && static_cast<quint8>(head.at(5)) == 1)
        return TcpSocketProtocol::SslClientHello;
    // This can match only while HeadSize equals the magic's eight characters.
    if (head.first(HeadSize) == frameMagic)
        return TcpSocketProtocol::DataFrame;
    for (const QByteArrayView &method : methods) {
        if (head.startsWith(method))
            return TcpSocketProtocol::Http;
    }
    return TcpSocketProtocol::Unknown;
}

TcpSocketProtocol TcpSocketProtocolResolver::resolveClientHello(QTcpSocket *socket)
{
    return resolveClientHello(SocketEncryption::peek(socket, TlsRecordHeaderSize), socket->bytesAvailable());
}

TcpSocketProtocol TcpSocketProtocolResolver::resolveClientHello(QByteArrayView head, qint64 available)
{
    if (head.size() < TlsRecordHeaderSize)
        return TcpSocketProtocol::Undefined;
    // The record length is big-endian: bytes 0x02 0x00 give 2 * 256 + 0 = 512, so the header plus
    // 512 bytes must be available before the hello counts as whole.
    const qsizetype length
        = qsizetype(static_cast<quint8>(head.at(3))) << 8 | qsizetype(static_cast<quint8>(head.at(4)));
    // An overlong record is not waited for: it passes as a ClientHello at once, whereas
    // showsWholeClientHello() answers false for it.
    if (length > MaxTlsRecordLength)
        return TcpSocketProtocol::SslClientHello;
    return available < TlsRecordHeaderSize + length ? TcpSocketProtocol::Undefined
                                                    : TcpSocketProtocol::SslClientHello;
}

TcpSocketProtocolResolver::FirstLook TcpSocketProtocolResolver::lookAtFirstBytes(qintptr descriptor)
{
    char head[HeadSize];
    // Peeking leaves the bytes for the socket made later, and MSG_DONTWAIT keeps a silent peer
    // from blocking the thread.
    const ssize_t peeked = ::recv(int(descriptor), head, sizeof(head), MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0)
        return FirstLook::Gone;
    // No data yet and an interrupted call are no faults of the connection; other errors are
    // reported as Failed, with which adopt() still goes on to make a socket.
    if (peeked < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? FirstLook::NothingYet
                                                                         : FirstLook::Failed;
    if (resolveHead(QByteArrayView(head, peeked)) == TcpSocketProtocol::Unknown)
        return FirstLook::Junk;
    return FirstLook::BytesShown;
}

// Asks the kernel alone, so the answer holds only while nothing has been read from the descriptor.
// A failed recv gives -1, which is below HeadSize and so yields false.
bool TcpSocketProtocolResolver::showsWholeClientHello(qintptr descriptor)
{
    char head[HeadSize];
    const ssize_t peeked = ::recv(int(descriptor), head, sizeof(head), MSG_PEEK | MSG_DONTWAIT);
    if (peeked < ssize_t(HeadSize)
        || resolveHead(QByteArrayView(head, peeked)) != TcpSocketProtocol::SslClientHello)
        return false;
    const qsizetype length
        = qsizetype(static_cast<quint8>(head[3])) << 8 | qsizetype(static_cast<quint8>(head[4]));
    // FIONREAD reports how many bytes wait in the receive queue, so the record's body need not be
    // copied to know that it is complete.
    int available = 0;
    return length <= MaxTlsRecordLength && ::ioctl(int(descriptor), FIONREAD, &available) == 0
        && available >= TlsRecordHeaderSize + length;
}

// Scans from the start on each call. Both upgrade headers give WebSocket, a blank line without
// them gives Http, and a head with neither stays Undefined until it outgrows MaxHttpHeadSize.
TcpSocketProtocol TcpSocketProtocolResolver::resolveHttpOrWebSocket(QTcpSocket *socket)
{
    const QByteArray data = SocketEncryption::peek(socket, DetectionReadBufferSize);
    // The peek returns at most DetectionReadBufferSize bytes, so that size must exceed
    // MaxHttpHeadSize for the limit to act.
    const bool overLimit = data.size() > MaxHttpHeadSize;
    if (data.indexOf('\n') < 0)
        // A head without any line end is bounded like one with lines.
        return overLimit ? TcpSocketProtocol::Unknown : TcpSocketProtocol::Undefined;

    // Field names and the tokens looked for are case-insensitive; Connection is a
    // comma-separated list ("keep-alive, Upgrade" from some browsers).
    const auto isOptionalWhitespace = [](char c) { return c == ' ' || c == '\t'; };
    const auto trimmed = [&isOptionalWhitespace](QByteArrayView text) {
        while (!text.isEmpty() && isOptionalWhitespace(text.front()))
            text = text.sliced(1);
        while (!text.isEmpty() && isOptionalWhitespace(text.back()))
            text.chop(1);
        return text;
    };
    const auto equalsIgnoringCase = [](QByteArrayView text, QByteArrayView lowerCase) {
        return text.size() == lowerCase.size() && text.compare(lowerCase, Qt::CaseInsensitive) == 0;
    };
    const auto hasToken = [&](QByteArrayView list, QByteArrayView lowerCaseToken) {
        while (true) {
            const qsizetype comma = list.indexOf(',');
            if (equalsIgnoringCase(trimmed(comma < 0 ? list : list.first(comma)), lowerCaseToken))
                return true;
            if (comma < 0)
                return false;
            // Each round cuts the list behind its comma, so the loop ends; after a trailing comma
            // an empty view is left, which matches no token.
            list = list.sliced(comma + 1);
        }
    };

    bool upgradeSeen = false;
    bool connectionSeen = false;
    qsizetype position = 0;
    while (position < data.size()) {
        const qsizetype lineEnd = data.indexOf('\n', position);
        // An unfinished last line is not judged, because its name or value may be cut short; a
        // later call sees it whole.
        if (lineEnd < 0)
            break;
        QByteArrayView line(data.constData() + position, lineEnd - position);
        position = lineEnd + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            return TcpSocketProtocol::Http;
        const qsizetype colon = line.indexOf(':');
        // Skips the request line: "GET /chat HTTP/1.1" has no colon. A target with a colon gives a
        // name such as "GET http", which matches neither header.
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1);
        if (equalsIgnoringCase(name, "upgrade")) {
            // Once seen, a header stays seen: a repeated one with another value does not undo it.
            upgradeSeen = upgradeSeen || equalsIgnoringCase(trimmed(value), "websocket");
        } else if (equalsIgnoringCase(name, "connection")) {
            connectionSeen = connectionSeen || hasToken(value, "upgrade");
        }
        // Decided without waiting for the blank line; the rest of the head may still be on its
        // way.
        if (upgradeSeen && connectionSeen)
            return TcpSocketProtocol::WebSocket;
    }
    return overLimit ? TcpSocketProtocol::Unknown : TcpSocketProtocol::Undefined;
}
