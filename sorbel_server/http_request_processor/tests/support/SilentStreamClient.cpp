/*
 * Runs a TLS client on a worker thread that connects, sends one upgrade request and then blocks on
 * a condition variable, so nothing is read from its socket until the mode changes. The mode,
 * guarded by the mutex, is how the caller's thread steers the worker, while two atomic flags
 * report back that the request was sent or failed and that the worker is done. The caller waits
 * for the upgrade first, then may ask for reading, and the destructor stops and joins the thread.
 */
#include "support/SilentStreamClient.h"

#include "test_support/EventLoopWaiter.h"

#include <QSslSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace stream_test {

namespace {
// The blocking waits of the client's own thread; the server runs on the caller's thread.
constexpr int ConnectTimeoutMillis = 600000;
constexpr int ReadSliceMillis = 20;
} // namespace

SilentStreamClient::SilentStreamClient(quint16 port, const QByteArray &upgradeRequest)
{
    m_thread.reset(QThread::create([this, port, upgradeRequest] { run(port, upgradeRequest); }));
    m_thread->start();
}

bool SilentStreamClient::waitUpgradeSent()
{
    return test_support::runEventLoopUntil([this] { return m_isStarted.load(); }) && m_localPort != 0;
}

SilentStreamClient::~SilentStreamClient()
{
    setMode(Mode::Stopping);
    m_thread->wait();
}

void SilentStreamClient::setMode(Mode mode)
{
    {
        const std::lock_guard lock(m_mutex);
        m_mode = mode;
    }
    m_modeChanged.notify_all();
}

bool SilentStreamClient::isEstablished() const
{
    // Asks the kernel rather than the QSslSocket, which belongs to the worker thread and notices
    // nothing while that thread is blocked.
    tcp_info info {};
    socklen_t size = sizeof(info);
    return m_descriptor >= 0 && ::getsockopt(m_descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
        && info.tcpi_state == TCP_ESTABLISHED;
}

bool SilentStreamClient::waitDisconnected()
{
    setMode(Mode::Reading);
    return test_support::runEventLoopUntil([this] { return m_isDisconnected.load(); });
}

void SilentStreamClient::run(quint16 port, const QByteArray &upgradeRequest)
{
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    const bool isSent = socket.waitForEncrypted(ConnectTimeoutMillis)
        && socket.write(upgradeRequest) == upgradeRequest.size()
        && socket.waitForBytesWritten(ConnectTimeoutMillis);
    {
        const std::lock_guard lock(m_mutex);
        m_localPort = isSent ? socket.localPort() : 0;
        m_descriptor = isSent ? int(socket.socketDescriptor()) : -1;
    }
    // Set after the port and descriptor are stored, so a caller that sees the flag also sees their
    // final values.
    m_isStarted = true;

    std::unique_lock lock(m_mutex);
    m_modeChanged.wait(lock, [this] { return m_mode != Mode::Silent; });
    // The mutex is released during each read so that setMode() can get in; a switch to Stopping is
    // noticed after one slice of about 20 ms at the latest.
    while (isSent && m_mode == Mode::Reading && socket.state() != QAbstractSocket::UnconnectedState) {
        lock.unlock();
        socket.waitForReadyRead(ReadSliceMillis);
        socket.readAll();
        lock.lock();
    }
    m_isDisconnected = true;
}

} // namespace stream_test
