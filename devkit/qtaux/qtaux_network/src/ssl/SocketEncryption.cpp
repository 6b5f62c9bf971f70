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
