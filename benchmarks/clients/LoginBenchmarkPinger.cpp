/*
 * Logs one user in over TLS, then keeps a single ping in flight: its answer is timed and starts
 * the one-shot pause, whose timeout sends the next ping. The socket work runs on the pinger's
 * thread while other threads collect the results, so the sample lists and the totals of other
 * frames share one mutex. m_loggedIn also marks the phase: set while the login is pending, empty
 * once its outcome is reported.
 */
#include "LoginBenchmarkPinger.h"

#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "core/NetworkMessage.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"

#include <QDateTime>

#include <memory>
#include <utility>

using client_server_protocol::NetworkMessageType;

// Call it once, on the pinger's own thread, where the socket lives. loggedIn runs on that thread
// too.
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
    // The exchange empties m_loggedIn before the call, so the outcome is reported once and an
    // error after the login reports nothing.
    QObject::connect(&m_socket, &QSslSocket::errorOccurred, this, [this] {
        if (m_loggedIn)
            std::exchange(m_loggedIn, nullptr)(false);
    });
    // The source address has to be chosen before connecting.
    if (!localAddress.isNull())
        m_socket.bind(localAddress);
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
}

std::vector<qint64> LoginBenchmarkPinger::takeRoundTrips(
    std::vector<qint64> *sentNs, std::vector<qint64> *toServerMs, std::vector<qint64> *framesBetween)
{
    const std::lock_guard lock(m_mutex);
    // All four lists are emptied under one lock, even those the caller does not want; otherwise
    // their indexes would no longer match at the next call.
    std::vector<qint64> sent = std::exchange(m_sentNsOfRoundTrips, {});
    std::vector<qint64> toServer = std::exchange(m_toServerMsOfRoundTrips, {});
    std::vector<qint64> between = std::exchange(m_framesBetweenOfRoundTrips, {});
    if (framesBetween != nullptr)
        *framesBetween = std::move(between);
    if (sentNs != nullptr)
        *sentNs = std::move(sent);
    if (toServerMs != nullptr)
        *toServerMs = std::move(toServer);
    return std::exchange(m_roundTrips, {});
}

LoginBenchmarkPinger::OtherFrames LoginBenchmarkPinger::otherFrames()
{
    const std::lock_guard lock(m_mutex);
    return m_otherFrames;
}

void LoginBenchmarkPinger::onReadyRead()
{
    m_buffer += m_socket.readAll();
    bool isLoggedIn = false;
    QList<QByteArray> payloads;
    const QList<NetworkMessageType> types = login_bench_client::takeFrameTypes(
        &m_buffer, &isLoggedIn, DataFrame::DefaultMaxDataLength, &payloads);
    for (qsizetype index = 0; index < types.size(); ++index) {
        const NetworkMessageType type = types[index];
        if (type == NetworkMessageType::LoginResponse && m_loggedIn) {
            std::exchange(m_loggedIn, nullptr)(isLoggedIn);
            if (isLoggedIn)
                ping();
        } else if (type == NetworkMessageType::TcpPingResponse) {
            {
                const std::lock_guard lock(m_mutex);
                // With one ping in flight, m_sentNs belongs to this answer.
                m_roundTrips.push_back(benchmark_support::nowNs() - m_sentNs);
                m_sentNsOfRoundTrips.push_back(m_sentNs);
                m_framesBetweenOfRoundTrips.push_back(m_framesSinceSent);
                const std::unique_ptr<client_server_protocol::NetworkMessage> message(
                    client_server_protocol::NetworkMessage::createFromByteArray(payloads[index]));
                const auto *response
                    = dynamic_cast<const client_server_protocol::TcpPingResponse *>(message.get());
                // Wall-clock times: sent at 1000 and stamped 1003 gives 3. An answer that does not
                // decode still adds an entry, -1, to keep the lists aligned.
                m_toServerMsOfRoundTrips.push_back(
                    response == nullptr ? -1 : response->serverTimestampUtcInMillis() - m_sentUtcMs);
            }
            m_pause.start(1);
        } else if (!m_loggedIn) {
            // Frames before the login answer are not counted. One that arrives during the pause
            // counts in the totals, but ping() resets m_framesSinceSent, so it falls between no
            // ping and its answer.
            const std::lock_guard lock(m_mutex);
            ++m_otherFrames.count;
            ++m_framesSinceSent;
            if (type == NetworkMessageType::PresenceStatusChangedEvent)
                ++m_otherFrames.presenceChanges;
            m_otherFrames.lastNs = benchmark_support::nowNs();
            // 0 stands for "none yet", so the first frame sets firstNs and later ones leave it.
            if (m_otherFrames.firstNs == 0)
                m_otherFrames.firstNs = m_otherFrames.lastNs;
        }
    }
}

void LoginBenchmarkPinger::ping()
{
    // The steady time measures the round trip; the system time below is kept to compare with the
    // server's timestamp.
    m_sentNs = benchmark_support::nowNs();
    m_framesSinceSent = 0;
    m_sentUtcMs = QDateTime::currentMSecsSinceEpoch();
    m_socket.write(login_bench_client::frameOf(client_server_protocol::TcpPingRequest(++m_requestId, 0, 0)));
}
