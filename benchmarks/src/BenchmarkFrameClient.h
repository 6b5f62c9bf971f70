#pragma once

#include <QSslSocket>

#include <functional>
#include <memory>

class SorbelServer;
class TcpConnection;
class UserSession;

namespace benchmark_support {

// A TLS frame client of the server on loopback, bound to a new session of its user as a login
// binds it.
struct BenchmarkFrameClient
{
    // What becomes of the bytes the server sends.
    enum class Incoming {
        // The caller reads them; what came while binding (the ping's answer) is dropped.
        ReadByCaller,
        // Every byte is read and dropped as it arrives.
        Dropped,
    };

    std::unique_ptr<QSslSocket> socket;
    TcpConnection *connection = nullptr;
    UserSession *session = nullptr;
};

// Connects, sends a ping so the server makes the frame connection, and binds it to a new
// session of the user (protocol version 21); prepareSession, when given, sees the session first.
BenchmarkFrameClient connectFrameClient(SorbelServer *server, qint64 userId,
    BenchmarkFrameClient::Incoming incoming,
    const std::function<void(UserSession *)> &prepareSession = nullptr);

} // namespace benchmark_support
