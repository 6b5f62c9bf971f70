/*
 * Helpers with which the server's tests run real parts on loopback: an engine over a database
 * file, fixture certificates, listeners, plain and TLS client sockets, and a gate that stops a
 * thread at a chosen point. The TLS helpers and finishTurn run the calling thread's event loop
 * while they wait. The helpers on plain descriptors block in system calls instead, so whatever
 * must answer them has to run on another thread or in the kernel. ThreadHold is shared between
 * threads, and its state is read and changed under its mutex.
 */
#include "ServerCoreTestSupport.h"

#include "EngineImpl.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "listener/TcpListener.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/ThreadNice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QScopeGuard>

#include <arpa/inet.h>
#include <cerrno>
#include <linux/net_tstamp.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace server_core_test {

struct TestEngine::Private
{
    // Handed to StorageCache::create and kept here to reach the database; this struct does not
    // delete it.
    StorageImpl *storageImpl = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
};

TestEngine::TestEngine(const QString &folder)
    : d(std::make_unique<Private>())
{
    // SQLite creates a missing database file but not the folders above it.
    QDir().mkpath(folder);
    d->storageImpl = new StorageImpl(folder + QStringLiteral("/database.db"));
    // SQLite then does not wait for the disk at each commit. That makes the tests faster, and the
    // data still outlives the process, though not a power failure.
    d->storageImpl->database()->exec("PRAGMA synchronous = OFF");
    d->engine
        = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(d->storageImpl, nullptr), nullptr);
}

// Defined here because the unique_ptr needs the complete Private to delete it, and the header only
// declares that type.
TestEngine::~TestEngine() = default;

Engine *TestEngine::engine() const
{
    return d->engine.get();
}

SQLiteDatabase *TestEngine::database() const
{
    return d->storageImpl->database();
}

// Looks at the connection's transaction state while the event loop runs, for at most 30000 ms. It
// returns without a result in either case.
void TestEngine::finishTurn()
{
    test_support::runEventLoopUntil([this] { return !d->storageImpl->database()->isInTransaction(); }, 30000);
}

// Finds the fixtures beside this source file by its path at compile time, so the source tree must
// still be in place when the tests run.
QString fixturePath(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

// A file that cannot be opened gives an empty array, which fixtureCertificate turns into a null
// pair.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// For "server" it reads server_certificate.pem and server_key.pem. Just the first certificate of
// the file is used, and the key must be RSA.
SslCertificate fixtureCertificate(const QString &pairName)
{
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromData(fixtureBytes(pairName + QStringLiteral("_certificate.pem")), QSsl::Pem);
    const QSslKey key(
        fixtureBytes(pairName + QStringLiteral("_key.pem")), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    if (certificates.isEmpty() || key.isNull())
        return SslCertificate();
    return SslCertificate(certificates.first(), key);
}

void storeSelfSigned(Engine *engine, const QString &pairName)
{
    const SslCertificate pair = fixtureCertificate(pairName);
    engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
        SelfSignedSslCertificateOptions(pair.certificate().toPem(), pair.privateKey().toPem()));
}

std::unique_ptr<TestEngine> engineWithStoredCertificate(const QString &storageFolder, const QString &pairName)
{
    auto engine = std::make_unique<TestEngine>(storageFolder);
    storeSelfSigned(engine->engine(), pairName);
    engine->finishTurn();
    return engine;
}

SorbelServerConfig loopbackServerConfig(const QString &storageFolder, const SslArgs &sslArgs)
{
    return SorbelServerConfig(HostPort(QStringLiteral("127.0.0.1"), 0), sslArgs, false,
        storageFolder + QStringLiteral("/attachments"), 1800, 604800);
}

std::unique_ptr<TcpListener> loopbackListener(const TcpListenerSettings &settings)
{
    const SslCertificate certificate = fixtureCertificate(QStringLiteral("server"));
    return std::make_unique<TcpListener>(HostPort(QStringLiteral("127.0.0.1"), 0), certificate.certificate(),
        certificate.privateKey(), nullptr, settings);
}

// The caller owns the returned descriptor and has to close it.
int connectFromAddress(const QHostAddress &source, quint16 port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    // The port stays 0, so the system picks one, while bind fixes the address the server will see,
    // for example 127.0.0.2. toIPv4Address gives host byte order, hence the htonl.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source.toIPv4Address());
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
        || ::connect(descriptor, reinterpret_cast<sockaddr *>(&server), sizeof(server)) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

bool isClosedByServer(int descriptor, const QDeadlineTimer &deadline)
{
    while (true) {
        pollfd watched {descriptor, POLLIN, 0};
        // The remaining time is worked out anew in each round, so data or signals do not extend
        // the deadline. A deadline that lasts forever gives -1, with which poll waits without
        // limit.
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready == 0)
            return false;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        char byte = 0;
        // Reads and drops what the server sent before it closed, one byte a round, because the end
        // of the stream shows only behind that data. The caller cannot read those bytes
        // afterwards.
        const ssize_t read = ::recv(descriptor, &byte, 1, MSG_DONTWAIT);
        if (read == 0 || (read < 0 && errno == ECONNRESET))
            return true;
        if (read < 0 && errno != EAGAIN && errno != EINTR)
            return false;
    }
}

namespace {

// Asks the system for an entry in the socket's error queue as the peer acknowledges the last
// byte of each send (flags 0: no more entries).
bool setAcknowledgementReports(int descriptor, int flags)
{
    return ::setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof(flags)) == 0;
}

// Empties the queue until recvmsg fails with something other than an interruption. An entry left
// in it would keep POLLERR set, and the poll in sendAcknowledged would return at once each time.
void drainErrorQueue(int descriptor)
{
    char control[256];
    while (true) {
        // Set up again for each entry, since recvmsg overwrites msg_controllen. There is no data
        // buffer, as the entry's content is not used.
        msghdr message {};
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        if (::recvmsg(descriptor, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0 && errno != EINTR)
            return;
    }
}

// For TCP, SIOCOUTQ counts the bytes in the send queue that the peer has not acknowledged, sent or
// not; -1 when the call fails.
int unacknowledgedBytes(int descriptor)
{
    int waiting = 0;
    return ::ioctl(descriptor, SIOCOUTQ, &waiting) == 0 ? waiting : -1;
}

} // namespace

bool sendAcknowledged(int descriptor, const QByteArray &bytes, int idleTimeoutMillis)
{
    // Must come before the first send, as reports are made for data sent after the option is set.
    if (!setAcknowledgementReports(
            descriptor, SOF_TIMESTAMPING_TX_ACK | SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY))
        return false;
    // Runs on each return from here on, so the caller does not get the socket back with reports
    // switched on.
    const auto stopReports = qScopeGuard([descriptor] {
        setAcknowledgementReports(descriptor, 0);
        drainErrorQueue(descriptor);
    });
    // send may take part of the bytes: of 10 it may take 4, and the next round offers the other 6.
    // An interrupted call adds 0 and is repeated. MSG_NOSIGNAL turns a closed peer into an error
    // instead of a signal that ends the process.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t written
            = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR)
            return false;
        sent += written > 0 ? written : 0;
    }
    while (true) {
        // Asked before the poll, so acknowledgements that came during the sending are counted;
        // with nothing outstanding the function returns true without waiting.
        const int waiting = unacknowledgedBytes(descriptor);
        if (waiting <= 0)
            return waiting == 0;
        // Every acknowledgement report is progress: the idle time-out starts again with it.
        pollfd watched {descriptor, 0, 0};
        // No events are asked for, yet poll still reports POLLERR, POLLHUP and POLLNVAL. An entry
        // in the error queue shows as POLLERR, and that is what wakes this call.
        const int ready = ::poll(&watched, 1, idleTimeoutMillis);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || (watched.revents & (POLLHUP | POLLNVAL)) != 0)
            return false;
        int error = 0;
        socklen_t length = sizeof(error);
        // POLLERR stands for a report as well as for a real socket error; SO_ERROR tells them
        // apart, being 0 for a mere report.
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return false;
        drainErrorQueue(descriptor);
    }
}

void ThreadHold::pass()
{
    std::unique_lock<std::mutex> locker(m_mutex);
    const long threadId = test_support::currentThreadId();
    // Noted before the check, so a held thread is already in the list while it waits.
    m_passes.append(threadId);
    if (!m_isArmed)
        return;
    // Disarmed before the wait, so that threads coming later pass. The wait gives up the mutex,
    // which lets them in and lets release change the state.
    m_isArmed = false;
    m_isHolding = true;
    m_heldThreadId = threadId;
    m_changed.notify_all();
    m_changed.wait(locker, [this] { return !m_isHolding; });
}

void ThreadHold::holdNext()
{
    std::lock_guard<std::mutex> locker(m_mutex);
    m_isArmed = true;
}

void ThreadHold::release()
{
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Disarming as well keeps a hold that nobody reached from catching a later thread.
        m_isArmed = false;
        m_isHolding = false;
    }
    // Notified after the mutex is free, so the woken thread can take it at once.
    m_changed.notify_all();
}

bool ThreadHold::isHolding() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_isHolding;
}

long ThreadHold::heldThreadId() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    // Keeps its value after the release; -1 until a thread has been held.
    return m_heldThreadId;
}

QList<long> ThreadHold::passes() const
{
    std::lock_guard<std::mutex> locker(m_mutex);
    return m_passes;
}

// Returns before the connection stands; the handshake goes on while the event loop runs, for which
// waitEncrypted is there.
std::unique_ptr<QSslSocket> connectTls(quint16 port)
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket;
}

// Also stops waiting when the socket is unconnected, so a refused handshake does not use up the
// whole time-out; the second isEncrypted tells success from that case. The connection must have
// been started before the call.
bool waitEncrypted(QSslSocket *socket, int timeoutMillis)
{
    return test_support::runEventLoopUntil(
               [socket] {
                   return socket->isEncrypted() || socket->state() == QAbstractSocket::UnconnectedState;
               },
               timeoutMillis)
        && socket->isEncrypted();
}

QSslCertificate presentedCertificate(quint16 port)
{
    const std::unique_ptr<QSslSocket> client = connectTls(port);
    if (!waitEncrypted(client.get()))
        return QSslCertificate();
    return client->peerCertificate();
}

} // namespace server_core_test
