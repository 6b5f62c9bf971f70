#include "listener/TcpListener.h"

#include <QDeadlineTimer>

#include "listener/AcceptStandby.h"
#include "listener/HandshakeThreadLoad.h"
#include "listener/SilentConnectionWatch.h"
#include "listener/TcpAcceptThread.h"
#include "listener/TcpHandshakeThread.h"
#include "listener/TcpSocketProtocolResolver.h"
#include "listener/UndecidedSocketBound.h"
#include "listener/UndecidedSocketCounter.h"
#include "ssl/Ipv4Util.h"
#include "ssl/TlsServerContext.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMetaMethod>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstring>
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

// How often a retired listener looks whether its last connections have gone.
constexpr int ListenerDrainCheckMillis = 100;

int handshakeThreadCountOf(const TcpListenerSettings &settings)
{
    return settings.handshakeThreadCount > 0 ? settings.handshakeThreadCount
                                             : qMax(1, QThread::idealThreadCount());
}

int acceptThreadCountOf(const TcpListenerSettings &settings)
{
    return settings.acceptThreadCount > 0
        ? settings.acceptThreadCount
        : qBound(1, QThread::idealThreadCount(), TcpListenerSettings::DefaultMaxAcceptThreads);
}

// The settings with the bound of sockets in detection that applies.
TcpListenerSettings withUndecidedSocketBound(TcpListenerSettings settings)
{
    if (settings.maxUndecidedSockets == TcpListenerSettings::AutomaticMaxUndecidedSockets) {
        settings.maxUndecidedSockets = UndecidedSocketBound::ofThisMachine(settings.descriptorReserve,
            UndecidedSocketBound::listenerDescriptors(
                handshakeThreadCountOf(settings), acceptThreadCountOf(settings)));
    }
    return settings;
}

} // namespace

TcpListener::TcpListener(const HostPort &hostPort, const QSslCertificate &certificate,
    const QSslKey &privateKey, QObject *parent, const TcpListenerSettings &settings,
    qintptr listeningDescriptor)
    : QTcpServer(parent)
    , m_certificate(certificate)
    , m_privateKey(privateKey)
    , m_settings(withUndecidedSocketBound(settings))
    , m_handshakeLoad(std::make_shared<HandshakeThreadLoad>(handshakeThreadCountOf(settings)))
    , m_undecidedSockets(std::make_shared<UndecidedSocketCounter>(m_settings.maxUndecidedSockets,
          settings.maxUndecidedSocketsPerAddress, settings.detectionClock,
          [load = m_handshakeLoad] { return load->isEveryThreadBusy(); }))
    , m_limitWarnings(settings.peerLogLimiter, PeerLogLimiter::Lines {1, PeerLogLimiter::LeftOut::Dropped})
    , m_peerFaultLines(
          settings.peerLogLimiter, PeerLogLimiter::Lines {1, PeerLogLimiter::LeftOut::Summarised})
    // One peer holds at most an eighth of the queue, beyond it its newest is closed; once the
    // queue is full, a newcomer of a peer that holds less takes the place of the oldest socket
    // of the peer that holds the most.
    , m_classified(settings.maxClassifiedSocketsWaiting, ClassifiedTable::ShareDivisor)
    , m_queueLines(settings.limitWarningIntervalMillis)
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
    setup.plainHttpRedirect = m_settings.plainHttpRedirect;
    setup.beforeAdoption = m_settings.beforeAdoption;
    setup.holdsHandshakeStart = m_settings.holdsHandshakeStart;
    for (int i = 0; i < m_handshakeLoad->threadCount(); ++i) {
        m_handshakeThreads.push_back(std::make_unique<TcpHandshakeThread>(setup, i, m_handshakeLoad));
    }

    setListenBacklogSize(m_settings.listenBacklogSize);
    if (listeningDescriptor >= 0 && !setSocketDescriptor(listeningDescriptor)) {
        qWarning().nospace().noquote()
            << "TcpListener cannot take over the listening socket at " << hostPort.toAddressString() << ": "
            << errorString() << "; binding it again";
        ::close(static_cast<int>(listeningDescriptor));
    }
    // A host that names no address is refused: it never becomes the any-address.
    QHostAddress address;
    if (!isListening() && !hostPort.toHostAddress(&address, HostPort::NameLookup::Allowed)) {
        qCritical().nospace().noquote()
            << "Error in TcpListener, address: " << hostPort.toAddressString()
            << ", error: the host is no IP address and no host name that resolves";
    } else if (isListening() || listen(address, hostPort.port())) {
        qDebug().nospace().noquote() << "TcpListener is waiting for incoming connections, address: "
                                     << serverAddress().toString() << ":" << serverPort() << "...";
        qDebug().nospace() << "Connections in protocol detection at once: at most "
                           << m_settings.maxUndecidedSockets;
        startAccepting();
    } else {
        qCritical().nospace().noquote() << "Error in TcpListener, address: " << hostPort.toAddressString()
                                        << ", error: " << errorString();
    }
}

TcpListener::~TcpListener()
{
    stopAccepting();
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

void TcpListener::startAccepting()
{
    // The framework's own notifier stays off: its accept loop runs on this thread, and neither
    // tells a failure for want of descriptors nor paces it.
    pauseAccepting();
    int threadCount = acceptThreadCountOf(m_settings);
    const auto pauseLines = std::make_shared<IntervalLogGate>(m_settings.limitWarningIntervalMillis);
    const auto tally = std::make_shared<TcpAcceptThread::Tally>();
    std::shared_ptr<AcceptStandby> standby;
    if (threadCount > 1) {
        standby = std::make_shared<AcceptStandby>(
            static_cast<int>(socketDescriptor()), m_settings.acceptStandbyLookMillis);
        if (!standby->isValid()) {
            qWarning().nospace().noquote()
                << "Cannot make the timer of the accept threads: " << strerror(errno)
                << "; one thread accepts";
            standby.reset();
            threadCount = 1;
        }
    }
    for (int i = 0; i < threadCount; ++i) {
        TcpAcceptThread::Setup setup;
        setup.listeningDescriptor = static_cast<int>(socketDescriptor());
        setup.standby = standby;
        setup.role = i == 0 ? TcpAcceptThread::Role::Leader : TcpAcceptThread::Role::Standby;
        // What the system has queued is taken in one turn, up to a slice of time: a flood that
        // fills the queue faster than a small batch a turn empties it would keep it full, and
        // every other peer's connection would wait for its place there (its SYN dropped and sent
        // again a second later) before its handshake could even start. A connection over a
        // limit costs little to close there. After the slice the thread looks whether it is to
        // end, and the rest waits for the next turn.
        setup.sliceMillis = m_settings.acceptSliceMillis;
        setup.descriptorReserve = m_settings.descriptorReserve;
        setup.backOffMillis = m_settings.acceptBackOffMillis;
        setup.openFileLimitLookMillis = m_settings.openFileLimitLookMillis;
        setup.warningIntervalMillis = m_settings.limitWarningIntervalMillis;
        setup.pauseLines = pauseLines;
        setup.tally = tally;
        setup.tellsReserve = i == 0;
        setup.beforeTurn = m_settings.beforeAcceptTurn;
        // Connections that have sent nothing yet wait for their first bytes on the thread that
        // accepted them.
        SilentConnectionWatch::Setup watchSetup;
        watchSetup.undecidedSockets = m_undecidedSockets;
        watchSetup.detectionTimeoutMillis = m_settings.detectionTimeoutMillis;
        watchSetup.watch = [this, i](int descriptor, quint32 tag) {
            return m_acceptThreads[size_t(i)]->watch(descriptor, tag);
        };
        watchSetup.unwatch = [this, i](int descriptor) { m_acceptThreads[size_t(i)]->unwatch(descriptor); };
        // A place given way to a connection another thread admitted is closed by its own
        // thread, which is woken for it.
        watchSetup.wake = [this, i] { m_acceptThreads[size_t(i)]->wake(); };
        watchSetup.onShown = [this](int descriptor, const QHostAddress &peer,
                                 std::shared_ptr<UndecidedSocketCounter::Place> place) {
            startDetection(descriptor, peer, std::move(place));
        };
        watchSetup.onJunk = [this](const QHostAddress &peer) { logUnknownProtocol(peer); };
        auto watch = std::make_unique<SilentConnectionWatch>(std::move(watchSetup));
        SilentConnectionWatch *silentConnections = watch.get();
        m_silentConnections.push_back(std::move(watch));
        // Not through the virtual call: an accept thread may take its first connection before
        // this constructor has returned.
        setup.onAccepted = [this, silentConnections](qintptr descriptor, const QHostAddress &peer) {
            admitAccepted(descriptor, peer, silentConnections);
        };
        setup.onReadable = [silentConnections](int descriptor, quint32 tag, bool hasEnded) {
            silentConnections->onReadable(descriptor, tag, hasEnded);
        };
        setup.onTimer
            = [silentConnections](qint64 nowMillis) { return silentConnections->onTimer(nowMillis); };
        // A retired listener's connections go on to detection; a deleted one's are closed there
        // as its handshake threads end.
        setup.onEnd = [silentConnections] { silentConnections->handAllOn(); };
        m_acceptThreads.push_back(std::make_unique<TcpAcceptThread>(std::move(setup)));
    }
    // Started once they are all there: their functions use them.
    for (const auto &thread : m_acceptThreads)
        thread->start();
}

void TcpListener::stopAccepting()
{
    // Before the listening descriptor closes: all are told at once, then waited for.
    if (m_acceptThreads.empty())
        return;
    for (const auto &thread : m_acceptThreads)
        thread->requestStop();
    if (m_settings.onAcceptingEnds)
        m_settings.onAcceptingEnds();
    for (const auto &thread : m_acceptThreads)
        thread->stop();
}

qint64 TcpListener::acceptAttempts() const
{
    qint64 attempts = 0;
    for (const auto &thread : m_acceptThreads)
        attempts += thread->acceptAttempts();
    return attempts;
}

qint64 TcpListener::acceptTurns() const
{
    qint64 turns = 0;
    for (const auto &thread : m_acceptThreads)
        turns += thread->turns();
    return turns;
}

qint64 TcpListener::acceptedConnections() const
{
    qint64 accepted = 0;
    for (const auto &thread : m_acceptThreads)
        accepted += thread->acceptedConnections();
    return accepted;
}

int TcpListener::acceptBackOffs() const
{
    int backOffs = 0;
    for (const auto &thread : m_acceptThreads)
        backOffs += thread->backOffs();
    return backOffs;
}

bool TcpListener::isAcceptingPaused() const
{
    return std::any_of(m_acceptThreads.cbegin(), m_acceptThreads.cend(),
        [](const auto &thread) { return thread->isPaused(); });
}

bool TcpListener::waitForAcceptedConnections(qint64 count, int timeoutMillis) const
{
    // They share one tally.
    return !m_acceptThreads.empty()
        && m_acceptThreads.front()->waitForAcceptedConnections(count, timeoutMillis);
}

void TcpListener::retire()
{
    if (m_isRetiring)
        return;
    m_isRetiring = true;
    stopAccepting();
    close();
    m_drainTimer = new QTimer(this);
    m_drainTimer->setInterval(ListenerDrainCheckMillis);
    connect(m_drainTimer, &QTimer::timeout, this, &TcpListener::checkDrained);
    m_drainTimer->start();
    checkDrained();
}

void TcpListener::checkDrained()
{
    if (!isIdle())
        return;
    m_drainTimer->stop();
    emit drained();
}

bool TcpListener::isIdle() const
{
    // In this order: a detector reserves its place among the classified sockets before it
    // gives back its place among the undecided ones.
    if (m_undecidedSockets->count() != 0)
        return false;
    return classifiedSocketCount() == 0;
}

int TcpListener::classifiedSocketCount() const
{
    QMutexLocker locker(&m_offeredMutex);
    return m_classified.size();
}

quint64 TcpListener::reserveClassifiedPlace(const QHostAddress &peer)
{
    const PeerKey key(peer);
    ClassifiedTable::Id place = 0;
    ClassifiedTable::Outcome outcome = ClassifiedTable::Outcome::Inserted;
    {
        ClassifiedSocket entry;
        entry.peer = key;
        QMutexLocker locker(&m_offeredMutex);
        outcome = m_classified.insert(
            key, std::move(entry), ClassifiedTable::WhenNoOtherGivesWay::Refuse,
            [this](const PeerKey &, ClassifiedSocket &entry) { onClassifiedSocketEvicted(entry); }, &place);
    }
    if (outcome == ClassifiedTable::Outcome::Inserted)
        return place;
    ++m_classifiedSocketsRefused;
    if (m_queueLines.admit()) {
        qWarning().nospace().noquote()
            << "Too many classified connections waiting to be handed over ("
            << m_settings.maxClassifiedSocketsWaiting << "); closing the newest, of " << peer.toString();
    }
    return 0;
}

void TcpListener::withdrawClassifiedPlace(quint64 place)
{
    QMutexLocker locker(&m_offeredMutex);
    // Not offered yet: nothing else refers to it.
    m_classified.remove(place);
}

void TcpListener::onClassifiedSocketEvicted(ClassifiedSocket &entry)
{
    ++m_classifiedSocketsEvicted;
    // One on its way is closed when it is offered.
    if (entry.socket == nullptr)
        return;
    --m_offeredCount;
    const auto offers = m_offeredByPeer.find(entry.peer);
    offers->second.places.erase(entry.inOrder);
    if (offers->second.places.empty()) {
        m_offerTurns.erase(offers->second.inTurns);
        m_offeredByPeer.erase(offers);
    }
    closeOnItsThread(entry.socket);
}

void TcpListener::closeOnItsThread(QTcpSocket *socket)
{
    QMetaObject::invokeMethod(
        socket,
        [socket] {
            socket->abort();
            socket->deleteLater();
        },
        Qt::QueuedConnection);
}

void TcpListener::offerClassifiedSocket(quint64 place, QTcpSocket *socket, TcpSocketProtocol protocol)
{
    QMutexLocker locker(&m_offeredMutex);
    ClassifiedSocket *entry = m_classified.find(place);
    if (entry == nullptr) {
        // Its place gave way to another peer's socket while it was on its way.
        locker.unlock();
        closeOnItsThread(socket);
        return;
    }
    entry->socket = socket;
    entry->protocol = protocol;
    PeerOffers &offers = m_offeredByPeer[entry->peer];
    if (offers.places.empty()) {
        m_offerTurns.push_back(entry->peer);
        offers.inTurns = std::prev(m_offerTurns.end());
    }
    offers.places.push_back(place);
    entry->inOrder = std::prev(offers.places.end());
    ++m_offeredCount;
    m_offeredChanged.wakeAll();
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
            if (m_offerTurns.empty()) {
                m_isTakeScheduled = false;
                return;
            }
            if (slice.elapsed() >= TakeSliceMillis) {
                // After a turn of the event loop, timers included.
                m_takeTimer->start();
                return;
            }
            // The peer whose turn it is gives its oldest, and goes to the end of the turns.
            const auto offers = m_offeredByPeer.find(m_offerTurns.front());
            const quint64 place = offers->second.places.front();
            offers->second.places.pop_front();
            --m_offeredCount;
            if (offers->second.places.empty()) {
                m_offerTurns.pop_front();
                m_offeredByPeer.erase(offers);
            } else {
                m_offerTurns.splice(m_offerTurns.end(), m_offerTurns, m_offerTurns.begin());
            }
            m_classified.remove(place, &next);
        }
        takeClassifiedSocket(next.socket, next.protocol);
    }
}

void TcpListener::dropOfferedSockets()
{
    std::vector<QTcpSocket *> offered;
    {
        QMutexLocker locker(&m_offeredMutex);
        m_classified.forEach([&offered](const PeerKey &, ClassifiedSocket &entry) {
            if (entry.socket != nullptr)
                offered.push_back(entry.socket);
        });
        m_classified.clear();
        m_offeredByPeer.clear();
        m_offeredCount = 0;
        m_offerTurns.clear();
    }
    for (QTcpSocket *socket : offered) {
        socket->abort();
        delete socket;
    }
}

int TcpListener::undecidedSocketCount() const
{
    return m_undecidedSockets->count();
}

int TcpListener::undecidedSocketCountAt(UndecidedSocketCounter::Progress progress) const
{
    return m_undecidedSockets->countAt(progress);
}

int TcpListener::handshakesWaiting() const
{
    return m_handshakeLoad->waiting();
}

bool TcpListener::hasStanding(const QHostAddress &peer) const
{
    return m_undecidedSockets->hasStanding(peer);
}

bool TcpListener::waitForUndecidedSocketCount(int count, int timeoutMillis) const
{
    return m_undecidedSockets->waitForCount(count, timeoutMillis);
}

bool TcpListener::waitForOfferedClassifiedSocketCount(int count, int timeoutMillis) const
{
    QDeadlineTimer deadline(timeoutMillis);
    QMutexLocker locker(&m_offeredMutex);
    while (m_offeredCount != count) {
        if (!m_offeredChanged.wait(&m_offeredMutex, deadline))
            return false;
    }
    return true;
}

void TcpListener::incomingConnection(qintptr socketDescriptor)
{
    admitAccepted(socketDescriptor, QHostAddress(), nullptr);
}

void TcpListener::closePeerGone(qintptr socketDescriptor)
{
    static const QString line
        = QStringLiteral("Cannot take over an accepted TCP connection whose peer has gone");
    if (admitPeerFaultLine(QHostAddress(), line)) {
        qCritical() << "Cannot take over an accepted TCP connection whose peer has gone, socket descriptor:"
                    << socketDescriptor;
    }
    ::close(int(socketDescriptor));
}

void TcpListener::admitAccepted(
    qintptr socketDescriptor, const QHostAddress &acceptedPeer, SilentConnectionWatch *silentConnections)
{
    QHostAddress peer = acceptedPeer;
    if (peer.isNull() && !peerOfDescriptor(socketDescriptor, &peer)) {
        // The peer reset its connection before it was taken.
        closePeerGone(socketDescriptor);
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
    // A first look at what has come: junk, or a peer gone, is closed here at once, and a socket
    // that has shown bytes is no silent one that a newcomer may push out.
    TcpSocketProtocolResolver::FirstLook look = TcpSocketProtocolResolver::lookAtFirstBytes(socketDescriptor);
    switch (look) {
    case TcpSocketProtocolResolver::FirstLook::Junk:
        logUnknownProtocol(peer);
        ::close(int(socketDescriptor));
        return;
    case TcpSocketProtocolResolver::FirstLook::Gone:
        ::close(int(socketDescriptor));
        return;
    case TcpSocketProtocolResolver::FirstLook::Failed:
        // Accept gives the address of a connection its peer has reset too, and reading it
        // fails: the descriptor tells whether the peer is gone. Another failure the socket
        // tells again later.
        if (!peerOfDescriptor(socketDescriptor, &peer)) {
            closePeerGone(socketDescriptor);
            return;
        }
        look = TcpSocketProtocolResolver::FirstLook::NothingYet;
        break;
    case TcpSocketProtocolResolver::FirstLook::NothingYet:
        break;
    case TcpSocketProtocolResolver::FirstLook::BytesShown:
        break;
    }
    std::shared_ptr<UndecidedSocketCounter::Place> place;
    // A whole ClientHello that has come while the connection waited in the system's queue waits
    // for the server's answer: its peer owes nothing until a handshake thread has answered it,
    // so a flood of newcomers does not push it out before a busy thread has taken it.
    UndecidedSocketCounter::Progress progress = UndecidedSocketCounter::Progress::Silent;
    if (look == TcpSocketProtocolResolver::FirstLook::BytesShown) {
        progress = TcpSocketProtocolResolver::showsWholeClientHello(socketDescriptor)
            ? UndecidedSocketCounter::Progress::Handshake
            : UndecidedSocketCounter::Progress::PartlyShown;
    }
    const UndecidedSocketCounter::Admission admission = m_undecidedSockets->tryAdmit(peer, &place, progress);
    if (admission != UndecidedSocketCounter::Admission::Admitted) {
        static const QString overAllLimit = QStringLiteral("Too many connections in protocol detection");
        static const QString overPeerLimit
            = QStringLiteral("Too many connections of one address in protocol detection");
        const QString &line
            = admission == UndecidedSocketCounter::Admission::OverAllLimit ? overAllLimit : overPeerLimit;
        if (m_limitWarnings.admit(peer, line)) {
            qWarning().noquote().nospace() << line << "; closing new connections of " << peer.toString();
        }
        ::close(int(socketDescriptor));
        if (silentConnections != nullptr)
            silentConnections->closeGivenWay();
        return;
    }
    // Places give way to a newcomer only here: those of connections still waiting for their
    // first bytes are closed at once (those of another accept thread's by that thread).
    if (silentConnections != nullptr)
        silentConnections->closeGivenWay();
    // One that has sent nothing yet waits for its first bytes here.
    if (look == TcpSocketProtocolResolver::FirstLook::NothingYet && silentConnections != nullptr
        && silentConnections->keep(int(socketDescriptor), peer, place)) {
        return;
    }
    startDetection(socketDescriptor, peer, std::move(place));
}

void TcpListener::startDetection(
    qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place)
{
    ++m_connectionsHandedToDetection;
    // Every thread serves every peer, each in its turn (see HandshakeQueue): no kind of peer has
    // a thread of its own that a flood could join and fill.
    TcpHandshakeThread *thread
        = m_handshakeThreads[m_nextHandshakeThread.fetch_add(1, std::memory_order_relaxed)
            % m_handshakeThreads.size()]
              .get();
    thread->adopt(descriptor, peer, std::move(place));
}

bool TcpListener::admitPeerFaultLine(const QHostAddress &peer, const QString &kind)
{
    return m_peerFaultLines.admit(peer, kind);
}

void TcpListener::logUnknownProtocol(const QHostAddress &peer)
{
    static const QString unknownLine = QStringLiteral("Unknown protocol on");
    if (admitPeerFaultLine(peer, unknownLine))
        qCritical().noquote() << unknownLine + QLatin1Char(' ') + peer.toString();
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
