#pragma once

#include "SorbelServerConfig.h"
#include "ssl/SslCertificate.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslSocket>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

class Engine;
class QHostAddress;
class SQLiteDatabase;
class TcpListener;

namespace server_core_test {

// The engine over a real SQLite storage in the given folder, as the server runs it. Deleting
// the holder commits and closes the storage; a new holder on the same folder reads it back.
class TestEngine
{
public:
    explicit TestEngine(const QString &folder);
    ~TestEngine();

    Engine *engine() const;
    // The storage's connection to the database file.
    SQLiteDatabase *database() const;
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A file of tests/fixtures.
QString fixturePath(const QString &name);
QByteArray fixtureBytes(const QString &name);
// "server" (CN=localhost) or "other": the certificate and unencrypted key of that pair.
SslCertificate fixtureCertificate(const QString &pairName);
// Stores the pair as the server's self-signed certificate, so that no key is made.
void storeSelfSigned(Engine *engine, const QString &pairName);

// A test engine in storageFolder with the pair stored as its self-signed certificate, its turn
// committed: a server started on it makes no key.
std::unique_ptr<TestEngine> engineWithStoredCertificate(
    const QString &storageFolder, const QString &pairName);
// A server on 127.0.0.1 at a port the system chooses, its attachments in
// storageFolder/attachments, sessions of 1800 s (web) and 604800 s (mobile).
SorbelServerConfig loopbackServerConfig(const QString &storageFolder, const SslArgs &sslArgs = SslArgs());

// A listener on 127.0.0.1 at a port the system chooses, with the "server" pair's certificate.
std::unique_ptr<TcpListener> loopbackListener(const TcpListenerSettings &settings);

// A blocking client socket from the source address (a loopback address), connected to the port
// on 127.0.0.1; -1 when it could not connect. The system completes the connection whether or
// not the server has accepted it.
int connectFromAddress(const QHostAddress &source, quint16 port);
// Whether the server ends the client's connection (end of stream or reset) before the deadline,
// without the calling thread's event loop.
bool isClosedByServer(int descriptor, const QDeadlineTimer &deadline);

// Sends the bytes on the client socket and waits until the peer has acknowledged all of them
// (they are in the peer's receive queue, accepted or not), on the system's acknowledgement
// reports; false when a send fails, the connection ends, or no report comes for the idle
// time-out.
bool sendAcknowledged(int descriptor, const QByteArray &bytes, int idleTimeoutMillis = 30000);

// Holds a thread of the listener in one of its test hooks (see TcpListenerSettings): once
// armed, the next thread that passes waits there until released; the others pass. Any thread.
class ThreadHold
{
public:
    // On the listener's thread, in the hook.
    void pass();
    // The next pass waits (until release).
    void holdNext();
    // Lets the held thread go, or disarms the hold when nobody is held yet.
    void release();
    // Whether a thread waits in the hook now; the kernel's id of the last one held.
    bool isHolding() const;
    long heldThreadId() const;
    // The kernel's ids of the threads that passed, in order.
    QList<long> passes() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_isArmed = false;
    bool m_isHolding = false;
    long m_heldThreadId = -1;
    QList<long> m_passes;
};

// A TLS client on loopback that trusts whatever the server shows.
std::unique_ptr<QSslSocket> connectTls(quint16 port);
// Waits until the client's handshake is done; false on failure or disconnect.
bool waitEncrypted(QSslSocket *socket, int timeoutMillis = 60000);
// The certificate the server at port shows a TLS client on loopback; null when the handshake
// fails.
QSslCertificate presentedCertificate(quint16 port);

} // namespace server_core_test
