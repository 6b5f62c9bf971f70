/*
 * Connects two loopback sockets inside one thread and passes bytes from client to server in chosen
 * pieces. The constructor counts the server's readyRead signals in m_arrivals, and writePiece
 * waits for that count to rise, so feed can pace its pieces by it. Both need a running Qt
 * application, as the waits turn the event loop.
 */
#include "SocketPair.h"

#include "test_support/EventLoopWaiter.h"

#include <QRandomGenerator>

SocketPair::SocketPair()
    : m_client(std::make_unique<QTcpSocket>())
{
    if (!m_listener.listen(QHostAddress::LocalHost, 0)) {
        // m_server stays null here, which isConnected() reports as false.
        return;
    }
    m_client->connectToHost(QHostAddress::LocalHost, m_listener.serverPort());
    // The client can be connected before the listener has seen the connection, so both sides are
    // awaited.
    test_support::runEventLoopUntil([this] {
        return m_listener.hasPendingConnections() && m_client->state() == QAbstractSocket::ConnectedState;
    });
    m_server = m_listener.nextPendingConnection();
    if (m_server != nullptr) {
        // The server side is owned by whoever takes it; until then by the listener.
        QObject::connect(m_server, &QTcpSocket::readyRead, m_server, [this] { ++m_arrivals; });
    }
}

SocketPair::~SocketPair()
{
    m_client->abort();
}

bool SocketPair::isConnected() const
{
    return m_server != nullptr && m_client->state() == QAbstractSocket::ConnectedState;
}

void SocketPair::writePiece(const QByteArray &bytes)
{
    // Taken before the write, so that only a later readyRead ends the wait. After 30 seconds the
    // method returns without reporting a failure.
    const int before = m_arrivals;
    m_client->write(bytes);
    m_client->flush();
    test_support::runEventLoopUntil([this, before] { return m_arrivals > before; }, 30000);
}

void SocketPair::feed(const QByteArray &bytes, Split split, quint32 seed)
{
    switch (split) {
    case Split::AllAtOnce:
        writePiece(bytes);
        break;
    case Split::ByteByByte:
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            writePiece(bytes.mid(i, 1));
        }
        break;
    case Split::RandomCuts: {
        QRandomGenerator random(seed);
        qsizetype position = 0;
        // Pieces run from 1 byte to an eighth of the input: up to 500 for 4000 bytes. For 5 bytes
        // the division gives 0, and qMax keeps the range at 1.
        const qsizetype maxPiece = qMax<qsizetype>(1, bytes.size() / 8);
        while (position < bytes.size()) {
            const qsizetype piece = 1 + qsizetype(random.bounded(quint32(maxPiece)));
            writePiece(bytes.mid(position, piece));
            position += piece;
        }
        break;
    }
    }
}

QList<SocketPair::Split> SocketPair::allSplits(qint64 size)
{
    // Byte by byte costs one loopback round per byte: kept for inputs of a few KiB.
    if (size <= 4096) {
        return {Split::AllAtOnce, Split::ByteByByte, Split::RandomCuts};
    }
    return {Split::AllAtOnce, Split::RandomCuts};
}

const char *SocketPair::splitName(Split split)
{
    switch (split) {
    case Split::AllAtOnce:
        return "all at once";
    case Split::ByteByByte:
        return "byte by byte";
    case Split::RandomCuts:
        return "random cuts";
    }
    return "";
}
