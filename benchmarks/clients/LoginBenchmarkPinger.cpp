#include "LoginBenchmarkPinger.h"

#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "diagnostics/TcpPingRequest.h"

#include <utility>

using client_server_protocol::NetworkMessageType;

void LoginBenchmarkPinger::start(quint16 port, int userId, const QSslConfiguration &tls,
    const QHostAddress &localAddress, std::function<void(bool)> loggedIn)
{
    m_loggedIn = std::move(loggedIn);
    m_socket.setSslConfiguration(tls);
    m_pause.setSingleShot(true);
    m_pause.setTimerType(Qt::PreciseTimer);
    m_pause.callOnTimeout(this, [this] { ping(); });
    QObject::connect(&m_socket, &QSslSocket::encrypted, this,
        [this, userId] { m_socket.write(login_bench_client::loginBytes(userId)); });
    QObject::connect(&m_socket, &QSslSocket::readyRead, this, [this] { onReadyRead(); });
    QObject::connect(&m_socket, &QSslSocket::errorOccurred, this, [this] {
        if (m_loggedIn)
            std::exchange(m_loggedIn, nullptr)(false);
    });
    if (!localAddress.isNull())
        m_socket.bind(localAddress);
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
}

std::vector<qint64> LoginBenchmarkPinger::takeRoundTrips()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_roundTrips, {});
}

void LoginBenchmarkPinger::onReadyRead()
{
    m_buffer += m_socket.readAll();
    bool isLoggedIn = false;
    for (const NetworkMessageType type : login_bench_client::takeFrameTypes(&m_buffer, &isLoggedIn)) {
        if (type == NetworkMessageType::LoginResponse && m_loggedIn) {
            std::exchange(m_loggedIn, nullptr)(isLoggedIn);
            if (isLoggedIn)
                ping();
        } else if (type == NetworkMessageType::TcpPingResponse) {
            {
                const std::lock_guard lock(m_mutex);
                m_roundTrips.push_back(benchmark_support::nowNs() - m_sentNs);
            }
            m_pause.start(1);
        }
    }
}

void LoginBenchmarkPinger::ping()
{
    m_sentNs = benchmark_support::nowNs();
    m_socket.write(login_bench_client::frameOf(client_server_protocol::TcpPingRequest(++m_requestId, 0, 0)));
}
