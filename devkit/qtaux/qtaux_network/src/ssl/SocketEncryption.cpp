/*
 * Answers questions about a connection's TLS state and buffers by testing the device's runtime
 * class with qobject_cast, so callers need no branches of their own. Devices of other classes
 * count as unencrypted. A null device gives false or 0 where only casts are used, but
 * heldOutputBytes and peek dereference it.
 */
#include "ssl/SocketEncryption.h"

#include "ssl/TlsServerSocket.h"

#include <QSslSocket>

bool SocketEncryption::isTlsCapable(const QIODevice *device)
{
    return qobject_cast<const TlsServerSocket *>(device) != nullptr
        || qobject_cast<const QSslSocket *>(device) != nullptr;
}

bool SocketEncryption::isEncrypted(const QIODevice *device)
{
    if (const auto *serverSocket = qobject_cast<const TlsServerSocket *>(device)) {
        return serverSocket->isEncrypted();
    }
    const auto *sslSocket = qobject_cast<const QSslSocket *>(device);
    return sslSocket != nullptr && sslSocket->isEncrypted();
}

qint64 SocketEncryption::encryptedBytesToWrite(const QIODevice *device)
{
    // The server's own socket counts every pending byte in bytesToWrite.
    const auto *sslSocket = qobject_cast<const QSslSocket *>(device);
    return sslSocket != nullptr ? sslSocket->encryptedBytesToWrite() : 0;
}

qint64 SocketEncryption::heldOutputBytes(const QIODevice *device)
{
    if (const auto *serverSocket = qobject_cast<const TlsServerSocket *>(device)) {
        return serverSocket->heldOutputBytes();
    }
    // QSslSocket counts plain and encrypted pending bytes separately, hence the sum; for a plain
    // device the second term is 0.
    return device->bytesToWrite() + encryptedBytesToWrite(device);
}

qint64 SocketEncryption::peek(QIODevice *device, char *data, qint64 maxSize)
{
    if (const auto *serverSocket = qobject_cast<const TlsServerSocket *>(device)) {
        return serverSocket->peekInput(data, maxSize);
    }
    return device->peek(data, maxSize);
}

QByteArray SocketEncryption::peek(QIODevice *device, qint64 maxSize)
{
    // Sized by what is available, so a maxSize of 4096 with 100 bytes waiting allocates 100.
    QByteArray bytes(qMin(maxSize, device->bytesAvailable()), Qt::Uninitialized);
    const qint64 count = peek(device, bytes.data(), bytes.size());
    // A failed peek returns -1, which becomes an empty array.
    bytes.resize(qMax<qint64>(0, count));
    return bytes;
}

bool SocketEncryption::flush(QIODevice *device)
{
    if (auto *serverSocket = qobject_cast<TlsServerSocket *>(device)) {
        return serverSocket->flush();
    }
    auto *socket = qobject_cast<QAbstractSocket *>(device);
    return socket != nullptr && socket->flush();
}
