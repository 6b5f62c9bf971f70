#pragma once

#include "BenchmarkServerWorld.h"

#include <QSslConfiguration>
#include <QThread>

#include <atomic>

// The servers of the login benchmarks: the whole server with a self-signed RSA-4096
// certificate, and bare TLS echo servers with the same certificate.
namespace benchmark_support {

// How long the servers wait for what a loaded machine does slowly (handshakes, detection).
constexpr int LoginStormTimeoutMs = 600000;

// The self-signed RSA-4096 certificate and key, made by openssl once per process; both the
// server (as its certificate files) and the bare echo servers use it. Its certificate is null
// when openssl failed.
const QSslConfiguration &loginStormRsaConfiguration();

// The server over SQLite storage with the users "member1" to "member<count>", each with the
// password "pw<id>", in no room: a login brings no presence to anyone. It listens on 127.0.0.1.
struct LoginStormWorld : BenchmarkServerWorld
{
    explicit LoginStormWorld(int userCount);

    quint16 port() const;

    // Handshakes that resumed a session, counted as the listener hands the connections over.
    int resumedHandshakes = 0;
};

// A TLS echo server of bare sockets on a thread of its own, with the certificate of the
// storm: Qt's QSslServer, or our TlsServerSocket over the shared context the listener uses.
class LoginStormEchoThread : public QThread
{
public:
    enum class Kind {
        QtSslServer,
        TlsServerSocket,
        // The first bytes are looked at with peek() before they are read, as protocol
        // detection looks at them.
        TlsServerSocketPeeked,
    };

    explicit LoginStormEchoThread(Kind kind);
    ~LoginStormEchoThread() override;

    quint16 port() const { return quint16(m_port.load()); }
    int connectionCount() const { return m_connectionCount; }

protected:
    void run() override;

private:
    const Kind m_kind;
    std::atomic<int> m_port {0};
    std::atomic<int> m_connectionCount {0};
};

} // namespace benchmark_support
