#pragma once

#include <QtGlobal>

class QIODevice;

// What a reader or writer of a connection needs to know of its TLS, whichever class
// carries it (a QSslSocket, or the server's own TlsServerSocket).
class SocketEncryption
{
public:
    // The device is a socket that carries TLS or could (a QSslSocket, a TlsServerSocket).
    static bool isTlsCapable(const QIODevice *device);
    // The device is a socket whose TLS handshake has completed.
    static bool isEncrypted(const QIODevice *device);
    // Encrypted bytes that wait to be sent beyond the device's bytesToWrite.
    static qint64 encryptedBytesToWrite(const QIODevice *device);
    // What the device keeps in memory of its output not sent yet, plain and encrypted: at
    // least its bytesToWrite() and encryptedBytesToWrite().
    static qint64 heldOutputBytes(const QIODevice *device);
    // QIODevice::peek without its side effect on the server's own socket (a buffer of 16 KiB
    // that QIODevice keeps for the rest of the connection).
    static qint64 peek(QIODevice *device, char *data, qint64 maxSize);
    static QByteArray peek(QIODevice *device, qint64 maxSize);
    // Hands a socket's pending output to the system now.
    static bool flush(QIODevice *device);
};
