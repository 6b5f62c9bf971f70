#include "listener/TcpListener.h"

#include "listener/TcpHandshakeThread.h"
#include "listener/UndecidedSocketCounter.h"
#include "ssl/Ipv4Util.h"
#include "ssl/TlsServerContext.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaMethod>
#include <QTcpSocket>

#include <algorithm>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The peer of an accepted descriptor; false when it has none.
bool peerOfDescriptor(qintptr descriptor, QHostAddress *peer)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return false;
    }
    *peer = QHostAddress(reinterpret_cast<const sockaddr *>(&address));
    return true;
}

} // namespace

TcpListener::TcpListener(const HostPort &hostPort, const QSslCertificate &certificate,
    const QSslKey &privateKey, QObject *parent, const TcpListenerSettings &settings,
    qintptr listeningDescriptor)
    : QTcpServer(parent)
    , m_certificate(certificate)
    , m_privateKey(privateKey)
    , m_settings(settings)
    , m_undecidedSockets(std::make_shared<UndecidedSocketCounter>(
          settings.maxUndecidedSockets, settings.maxUndecidedSocketsPerAddress))
    , m_warnings(settings.limitWarningIntervalMillis)
    , m_peerFaultLines(settings.limitWarningIntervalMillis)
{
    qDebug().nospace().noquote() << "Preparing TcpListener, address: " << hostPort.toAddressString() << "...";
    if (!m_certificate.isNull() && !m_privateKey.isNull()) {
        m_tlsContext = TlsServerContext::create(m_certificate, m_privateKey);
        if (m_tlsContext->isNull()) {
            qCritical().noquote() << "Cannot use the server certificate for TLS:"
                                  << m_tlsContext->errorString();
            m_tlsContext.reset();
        }
    }
    m_takeTimer = new QTimer(this);
    m_takeTimer->setSingleShot(true);
    m_takeTimer->setInterval(0);
    connect(m_takeTimer, &QTimer::timeout, this, &TcpListener::takeOfferedSockets);

    TcpProtocolDetector::Setup setup;
    setup.listener = this;
    setup.listenerThread = thread();
    setup.context = m_tlsContext;
    setup.undecidedSockets = m_undecidedSockets;
    setup.detectionTimeoutMillis = m_settings.detectionTimeoutMillis;
    const int threadCount = m_settings.handshakeThreadCount > 0 ? m_settings.handshakeThreadCount
                                                                : qMax(1, QThread::idealThreadCount());
    for (int i = 0; i < threadCount; ++i) {
        m_handshakeThreads.push_back(std::make_unique<TcpHandshakeThread>(setup));
    }

    setListenBacklogSize(m_settings.listenBacklogSize);
    if (listeningDescriptor >= 0 && !setSocketDescriptor(listeningDescriptor)) {
        qWarning().nospace().noquote()
            << "TcpListener cannot take over the listening socket at " << hostPort.toAddressString() << ": "
            << errorString() << "; binding it again";
        ::close(static_cast<int>(listeningDescriptor));
    }
    if (isListening() || listen(QHostAddress(hostPort.host()), hostPort.port())) {
        qDebug().nospace().noquote() << "TcpListener is waiting for incoming connections, address: "
                                     << serverAddress().toString() << ":" << serverPort() << "...";
    } else {
        qCritical().nospace().noquote() << "Error in TcpListener, address: " << hostPort.toAddressString()
                                        << ", error: " << errorString();
    }
}

TcpListener::~TcpListener()
{
    close();
    // Each thread closes the connections still in detection as it ends.
    for (const auto &thread : m_handshakeThreads) {
        thread->quit();
    }
    m_handshakeThreads.clear();
    dropOfferedSockets();
}

qintptr TcpListener::duplicateListeningDescriptor() const
{
    if (!isListening())
        return -1;
    return ::fcntl(static_cast<int>(socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

void TcpListener::offerClassifiedSocket(QTcpSocket *socket, TcpSocketProtocol protocol)
{
    QMutexLocker locker(&m_offeredMutex);
    m_offered.push_back(ClassifiedSocket {socket, protocol});
    if (!m_isTakeScheduled) {
        m_isTakeScheduled = true;
        QMetaObject::invokeMethod(this, &TcpListener::takeOfferedSockets, Qt::QueuedConnection);
    }
}

void TcpListener::takeOfferedSockets()
{
    QElapsedTimer slice;
    slice.start();
    while (true) {
        ClassifiedSocket next;
        {
            QMutexLocker locker(&m_offeredMutex);
            if (m_offered.empty()) {
                m_isTakeScheduled = false;
                return;
            }
            if (slice.elapsed() >= TakeSliceMillis) {
                // After a turn of the event loop, timers included.
                m_takeTimer->start();
                return;
            }
            next = m_offered.front();
            m_offered.pop_front();
        }
        takeClassifiedSocket(next.socket, next.protocol);
    }
}

void TcpListener::dropOfferedSockets()
{
    std::deque<ClassifiedSocket> offered;
    {
        QMutexLocker locker(&m_offeredMutex);
        offered.swap(m_offered);
    }
    for (const ClassifiedSocket &entry : offered) {
        entry.socket->abort();
        delete entry.socket;
    }
}

int TcpListener::undecidedSocketCount() const
{
    return m_undecidedSockets->count();
}

void TcpListener::incomingConnection(qintptr socketDescriptor)
{
    QHostAddress peer;
    if (!peerOfDescriptor(socketDescriptor, &peer)) {
        // The peer reset its connection before it was taken.
        if (admitPeerFaultLine(QHostAddress())) {
            qCritical()
                << "Cannot take over an accepted TCP connection whose peer has gone, socket descriptor:"
                << socketDescriptor;
        }
        ::close(int(socketDescriptor));
        return;
    }
    bool isIpv4 = false;
    quint32 address = peer.toIPv4Address(&isIpv4);
    if (!isIpv4)
        address = 0;
    if (isBlocked(address)) {
        qDebug().noquote() << "Blocked:" << Ipv4Util::toString(address);
        ::close(int(socketDescriptor));
        return;
    }
    std::shared_ptr<UndecidedSocketCounter::Place> place;
    const UndecidedSocketCounter::Admission admission = m_undecidedSockets->tryAdmit(peer, &place);
    if (admission != UndecidedSocketCounter::Admission::Admitted) {
        if (m_warnings.admit(peer)) {
            qWarning().noquote().nospace() << (admission == UndecidedSocketCounter::Admission::OverAllLimit
                    ? QStringLiteral("Too many connections in protocol detection")
                    : QStringLiteral("Too many connections of one address in protocol detection"))
                                           << "; closing new connections of " << peer.toString();
        }
        ::close(int(socketDescriptor));
        return;
    }
    TcpHandshakeThread *thread = m_handshakeThreads[m_nextHandshakeThread].get();
    m_nextHandshakeThread = (m_nextHandshakeThread + 1) % m_handshakeThreads.size();
    thread->adopt(socketDescriptor, peer, std::move(place));
}

bool TcpListener::admitPeerFaultLine(const QHostAddress &peer)
{
    const QMutexLocker locker(&m_peerFaultLinesMutex);
    return m_peerFaultLines.admit(peer);
}

bool TcpListener::isBlocked(quint32 ipv4Address) const
{
    return std::binary_search(
        m_settings.blockedIpv4Addresses.cbegin(), m_settings.blockedIpv4Addresses.cend(), ipv4Address);
}

void TcpListener::takeClassifiedSocket(QTcpSocket *socket, TcpSocketProtocol protocol)
{
    switch (protocol) {
    case TcpSocketProtocol::DataFrame:
        handOver(&TcpListener::newDataFrameConnection, socket);
        return;
    case TcpSocketProtocol::Http:
        handOver(&TcpListener::newHttpConnection, socket);
        return;
    case TcpSocketProtocol::WebSocket:
        handOver(&TcpListener::newWebSocketConnection, socket);
        return;
    default:
        break;
    }
    socket->abort();
    socket->deleteLater();
}

void TcpListener::handOver(void (TcpListener::*signal)(QTcpSocket *), QTcpSocket *socket)
{
    // The receiver reads at its own pace from here on.
    socket->setReadBufferSize(0);
    if (!isSignalConnected(QMetaMethod::fromSignal(signal))) {
        qDebug().noquote() << "No receiver for the connection of" << socket->peerAddress().toString()
                           << "; closing it";
        socket->abort();
        socket->deleteLater();
        return;
    }
    emit(this->*signal)(socket);
}
