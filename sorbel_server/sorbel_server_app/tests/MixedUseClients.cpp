/*
 * Plays clients that load one server over TLS in random ways: one kind speaks the framed protocol,
 * the other HTTP and WebSocket. Each draws its behaviour from a generator seeded by the number in
 * its name, so an added or moved draw changes the later ones of the same seed. Socket signals
 * carry the conversation forward, while tick() has to be called repeatedly for what depends on
 * time: resuming reads, resets after the last write, and finding stalls. Clients share the tally
 * and the counts of session endings through MixedUseWorld. A failure is reported once per client,
 * with its last steps, and finish() marks the client as done.
 */
#include "MixedUseClients.h"

#include "ServerErrorEvent.h"
#include "core/Request.h"
#include "core/Response.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "serialization/DataFrame.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

#include <sys/socket.h>

namespace mixed_use {

namespace csp = client_server_protocol;

namespace {

// Far above the frame bound: the client reads whatever the server sends.
constexpr int MixedUseReadFrameBound = 64 * 1024 * 1024;

// A text of up to 200 characters stays whole; a longer one becomes its first 200 and an ellipsis.
QString shortened(const QString &text)
{
    return text.size() <= 200 ? text : text.left(200) + QStringLiteral("…");
}

QHostAddress drawLocalAddress(std::mt19937 &random)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + random() % 8));
}

} // namespace

// Keeps the newest Kept lines: one more pushes out the oldest, so a long run does not grow the
// history.
void MixedUseHistory::add(const QString &line)
{
    m_lines.append(shortened(line));
    if (m_lines.size() > Kept)
        m_lines.removeFirst();
}

QString MixedUseHistory::text() const
{
    return m_name + QStringLiteral(", its last steps:\n  ") + m_lines.join(QStringLiteral("\n  "));
}

MixedUseClient::MixedUseClient(QString name, const MixedUseWorld &world, quint32 seed, FailureSink fail)
    : m_world(world)
    , m_random(seed)
    , m_history(std::move(name))
    , m_fail(std::move(fail))
{ }

// Has to run before the connect, since bind() fixes the source address. The server's certificate
// is accepted unchecked. A failed bind is reported, but the caller still goes on to connect.
void MixedUseClient::prepareSocket(QSslSocket *socket, const QHostAddress &localAddress)
{
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    if (!socket->bind(localAddress))
        fail(QStringLiteral("cannot bind %1: %2").arg(localAddress.toString(), socket->errorString()));
}

// Ends the connection with a TCP reset instead of an orderly close. Linger switched on with a time
// of zero makes the close drop unsent data, so whatever should still reach the server has to be
// written out before. abort() may emit disconnected, so onDisconnected() can run inside this call.
void MixedUseClient::resetConnection(QSslSocket *socket)
{
    ++m_world.tally->resets;
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor >= 0) {
        const linger resetOnClose {1, 0};
        ::setsockopt(int(descriptor), SOL_SOCKET, SO_LINGER, &resetOnClose, sizeof(resetOnClose));
    }
    socket->abort();
}

void MixedUseClient::fail(const QString &what)
{
    // Later failures are mostly consequences of the first, so they are dropped. The client is not
    // finished by this.
    if (m_failed)
        return;
    m_failed = true;
    m_fail(what + QStringLiteral("; ") + m_history.text());
}

MixedFrameClient::MixedFrameClient(int number, const MixedUseWorld &world, quint32 seed, FailureSink fail)
    : MixedUseClient(
        QStringLiteral("frame client %1 (seed %2)").arg(number).arg(seed), world, seed, std::move(fail))
    , m_socket(std::make_unique<QSslSocket>())
{
    m_clock.start();
    m_sinceProgress.start();
    // Taken before the connect: onDisconnected() compares it with the current count to tell
    // whether sessions were ended during this client's life.
    m_sessionEndingsAtStart = *m_world.sessionEndings;
    const QHostAddress localAddress = drawLocalAddress(m_random);
    // Of the ten values, 0 leaves the name empty and skips the login, 1 to 4 give admin, 5 and 6
    // bob, 7 and 8 alice, and 9 the unknown user.
    const int login = int(m_random() % 10);
    if (login >= 1 && login <= 4) {
        m_userName = QStringLiteral("admin");
        m_password = m_world.adminPassword;
    } else if (login >= 5 && login <= 6) {
        m_userName = QStringLiteral("bob");
        m_password = QStringLiteral("jzq");
    } else if (login >= 7 && login <= 8) {
        m_userName = QStringLiteral("alice");
        m_password = QStringLiteral("wemky");
    } else if (login == 9) {
        // No such user: failed logins of a real one would lock it for a while.
        m_userName = QStringLiteral("mallory");
        m_password = QStringLiteral("guess");
    }
    m_announcesCompression = m_random() % 2 == 0;
    m_burstsLeft = int(1 + m_random() % 8);
    // Half of the clients close in order (0 to 4), two in ten reset after a request (5, 6), two in
    // ten inside a frame (7, 8) and one in ten around the TLS handshake (9).
    const int end = int(m_random() % 10);
    m_end = end < 5 ? End::Close
        : end < 7   ? End::AbortAfterRequest
        : end < 9   ? End::AbortMidFrame
                    : End::AbortInTls;
    m_history.add(QStringLiteral("from %1 as '%2', compression %3, %4 bursts, end %5")
                      .arg(localAddress.toString(), m_userName)
                      .arg(m_announcesCompression)
                      .arg(m_burstsLeft)
                      .arg(int(m_end)));

    QSslSocket *socket = m_socket.get();
    prepareSocket(socket, localAddress);
    QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { onEncrypted(); });
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this] { onReadyRead(); });
    QObject::connect(socket, &QSslSocket::disconnected, socket, [this] { onDisconnected(); });
    // A connect that fails reports an error without disconnected, so it is led to the same
    // handler. If both signals come, the second finds m_finished set.
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    if (m_end == End::AbortInTls) {
        const int delay = int(m_random() % 20);
        // connected comes when TCP is up and TLS is still to be done. The delay of 0 to 19 ms lets
        // the reset fall at different points of the handshake, or after it. m_ending is set before
        // the reset so that the resulting disconnect is not taken for a failure.
        QObject::connect(socket, &QSslSocket::connected, socket, [this, socket, delay] {
            QTimer::singleShot(delay, socket, [this] {
                m_history.add(QStringLiteral("reset during the TLS handshake"));
                m_ending = true;
                resetConnection(m_socket.get());
                finish();
            });
        });
    }
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_world.port);
}

MixedFrameClient::~MixedFrameClient()
{
    // This cuts the signal connections, not the network one: closing the socket during destruction
    // must not call handlers of an object that is going away.
    if (m_socket)
        m_socket->disconnect();
}

// The handshake goes out before anything else. Without a user name the bursts start at once;
// otherwise they wait until take() sees the answer to the login.
void MixedFrameClient::onEncrypted()
{
    if (m_ending)
        return;
    QList<qint16> types {1, 3};
    if (m_announcesCompression)
        types.append(qint16(0x7F00));
    send(QSharedPointer<csp::NetworkMessage>(new csp::HandshakeRequest(
        m_nextRequestId, 21, HostPort(QStringLiteral("127.0.0.1"), m_world.port), types)));
    if (m_userName.isEmpty()) {
        nextBurst();
        return;
    }
    // Read before send() advances the counter, so it is the very id that the login carries.
    m_loginRequestId = m_nextRequestId;
    send(QSharedPointer<csp::NetworkMessage>(new csp::LoginRequest(
        m_loginRequestId, m_userName, m_password, ClientType::LinuxDesktop, QString(), false)));
}

void MixedFrameClient::onReadyRead()
{
    // While reads are paused the bytes are left in the socket; tick() calls this method again when
    // the pause is over.
    if (m_paused || m_finished)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_buffer += bytes;
    // One read may hold several frames or part of one; the rest stays in m_buffer for the next
    // call.
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_buffer, MixedUseReadFrameBound);
        if (frame.isNull())
            return;
        const std::unique_ptr<csp::NetworkMessage> message(
            csp::NetworkMessage::createFromByteArray(frame.data()));
        if (message == nullptr) {
            fail(QStringLiteral("the server sent a frame that does not decode"));
            return;
        }
        take(*message);
        // Handling a message can start a burst or the end of the client, so the loop checks before
        // it takes another frame.
        if (m_finished)
            return;
    }
}

// Finds the open request that a message settles. A response carries its id; a ServerErrorEvent has
// only a text, which is tried in three ways, from the most to the least exact: a quoted id, a type
// code, the printed request.
void MixedFrameClient::take(const csp::NetworkMessage &message)
{
    if (message.isResponse()) {
        const qint32 requestId = static_cast<const csp::Response &>(message).requestId();
        answered(requestId);
        // 0 means that no login is waited for. Any response with the login's id starts the bursts,
        // whatever its result, so a client whose login was refused sends requests too.
        if (requestId == m_loginRequestId && m_loginRequestId != 0) {
            m_loginRequestId = 0;
            m_history.add(QStringLiteral("login answered: ") + message.toString());
            nextBurst();
        }
        return;
    }
    if (message.type() != csp::NetworkMessageType::ServerErrorEvent)
        return;
    // A refusal before the login quotes the request; a denial of a request without an error
    // response does not, and answers the oldest such request.
    const QString explanation = static_cast<const csp::ServerErrorEvent &>(message).explanation();
    static const QRegularExpression quotedId(QStringLiteral("requestId\\(\\)=(\\d+)[,\\]]"));
    // For example, a text with "requestId()=12," settles request 12, provided that it is still
    // open.
    const QRegularExpressionMatch match = quotedId.match(explanation);
    if (match.hasMatch() && m_open.contains(match.captured(1).toInt())) {
        answered(match.captured(1).toInt());
        return;
    }
    // A type that the server does not handle is named by its code.
    static const QRegularExpression unhandledType(QStringLiteral("^Unhandled case: (\\d+)$"));
    const QRegularExpressionMatch unhandled = unhandledType.match(explanation);
    // Without a match the condition is false from the start and the loop is skipped. With
    // "Unhandled case: 140" the first open request of type 140 is settled.
    for (auto it = m_open.cbegin(); unhandled.hasMatch() && it != m_open.cend(); ++it) {
        if (it->type == unhandled.captured(1).toInt()) {
            answered(it.key());
            return;
        }
    }
    // The oldest open request that it quotes (a request may print without its id). A denial
    // of a type without an error response names no request: such types are not waited for.
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        if (explanation.endsWith(it->text)) {
            answered(it.key());
            return;
        }
    }
    // An event that fits no open request settles nothing; it is only noted.
    m_history.add(QStringLiteral("event: ") + explanation);
}

// Settles one id in both sets; an id that is in neither changes nothing. Only an answer to an open
// request counts as progress for the stall check.
void MixedFrameClient::answered(qint32 requestId)
{
    // Answers are not kept in the history: what was sent, and what stays open, tells more.
    if (m_open.remove(requestId) > 0) {
        m_sinceProgress.restart();
        ++m_world.tally->answersWaitedFor;
    }
    // The ending moves from in flight to done. Both counts are shared, and other clients read them
    // when their connection closes.
    if (m_sessionEndingsOpen.remove(requestId)) {
        ++*m_world.sessionEndings;
        --*m_world.sessionEndingsInFlight;
    }
}

// The message must have been built with the current m_nextRequestId, because the id is taken from
// the counter here and not from the message. kind is null for messages that do not come from the
// table.
void MixedFrameClient::send(const QSharedPointer<csp::NetworkMessage> &message, const FrameRequestKind *kind)
{
    if (message.isNull()) {
        fail(QStringLiteral("a request of the table did not build"));
        return;
    }
    const qint32 requestId = m_nextRequestId++;
    const bool isSentPlain = kind != nullptr && kind->isSentPlain;
    const bool compressed = m_announcesCompression && !isSentPlain && m_random() % 2 == 0;
    const QByteArray frame = DataFrame(message->toByteArray(compressed)).toByteArray();
    ++m_world.tally->frameRequests;
    // Looks at the bytes really sent, as asking for compression only permits it: 00 7F at offsets
    // 16 and 17 is 0x7F00 in little-endian order, the type that the handshake announced.
    m_world.tally->compressedFrames += frame.at(8 + 8) == char(0x00) && frame.at(8 + 9) == char(0x7F) ? 1 : 0;
    // Counts frames of more than 8388592 bytes, which is 8 MiB less 16.
    m_world.tally->framesAtTheBound += frame.size() > 8 * 1024 * 1024 - 16 ? 1 : 0;
    // With nothing open there was nothing to wait for, so the quiet time before this request must
    // not count towards a stall.
    if (m_open.isEmpty())
        m_sinceProgress.restart();
    m_socket->write(frame);
    m_history.add(QStringLiteral("sent #%1 (%2 frame bytes%3): %4")
                      .arg(requestId)
                      .arg(frame.size())
                      .arg(compressed ? QStringLiteral(", may go compressed") : QString())
                      .arg(message->toString()));
    // A frame over the bound is junk to the server; after a logout the session goes with its
    // connections once the answers before it are out.
    if ((kind != nullptr && kind->isOversized) || mayEndOwnSession(message->type()))
        m_mayBeClosed = true;
    // Requests that end sessions are tracked apart from m_open, so the stall check does not wait
    // for them. The count in flight is raised now because another client may lose its session
    // before the answer arrives here.
    if (endsSessions(message->type())) {
        ++*m_world.sessionEndings;
        ++*m_world.sessionEndingsInFlight;
        m_sessionEndingsOpen.insert(requestId);
    } else if (kind != nullptr && (kind->isOversized || kind->isRefused)) {
        // Never reaches a handler.
    } else if (isAnsweredType(message->type()) && !isDeniedByEvent(*message))
        m_open.insert(requestId, {message->toString(), m_clock.elapsed(), message->type().value()});
    m_lastSentAt = m_clock.elapsed();
}

// Draws evenly, then keeps a kind of rarity n with a chance of one in n: one of rarity 4 is kept
// once in four draws, and otherwise the whole table is drawn from again. A kind of rarity 1 is
// taken at once.
const FrameRequestKind &MixedFrameClient::drawKind()
{
    const QList<FrameRequestKind> &kinds = frameRequestKinds();
    const FrameRequestKind *kind = &kinds.at(qsizetype(m_random() % quint32(kinds.size())));
    while (kind->rarity > 1 && m_random() % quint32(kind->rarity) != 0)
        kind = &kinds.at(qsizetype(m_random() % quint32(kinds.size())));
    return *kind;
}

// Sends one burst, or starts the end when none are left. It is called when the login is answered
// or skipped, and then by tick() whenever nothing is open.
void MixedFrameClient::nextBurst()
{
    if (m_ending || m_finished)
        return;
    if (m_burstsLeft == 0) {
        startEnd();
        return;
    }
    --m_burstsLeft;
    // One burst in five is large, with 8 to 47 requests; the others have 1 to 6.
    const int count = m_random() % 5 == 0 ? int(8 + m_random() % 40) : int(1 + m_random() % 6);
    if (m_random() % 4 == 0) {
        // Reads stop while the answers back up, until the server waits for memory.
        m_paused = true;
        // Once 16 KiB are buffered, Qt stops reading from the system, whose own buffers then fill
        // up and hold back the sender.
        m_socket->setReadBufferSize(16 * 1024);
        // The pause lasts 300 to 3299 ms and is ended by tick().
        m_pauseEndsAt = m_clock.elapsed() + qint64(300 + m_random() % 3000);
        m_history.add(QStringLiteral("reads paused"));
        ++m_world.tally->pausedReads;
    }
    for (int i = 0; i < count && !m_finished; ++i) {
        const FrameRequestKind &kind = drawKind();
        send(kind.make(m_nextRequestId, m_random, m_world), &kind);
    }
    // Ends early after one burst in three, while requests of this burst may still be open. If that
    // never happens, the end comes when the bursts run out.
    if (m_end == End::AbortAfterRequest && m_random() % 3 == 0)
        startEnd();
}

void MixedFrameClient::startEnd()
{
    // Set first, so that the disconnect that follows is not reported as the server's doing.
    m_ending = true;
    switch (m_end) {
    case End::Close:
        m_history.add(QStringLiteral("closing"));
        m_socket->disconnectFromHost();
        break;
    // The reset itself is left to tick(), which waits until the bytes have been handed over.
    case End::AbortAfterRequest:
        m_history.add(QStringLiteral("reset right after a request"));
        m_abortWhenWritten = true;
        break;
    case End::AbortMidFrame:
    // AbortInTls comes here when the bursts ran out before its timer fired.
    case End::AbortInTls: {
        const QByteArray frame
            = DataFrame(drawKind().make(m_nextRequestId, m_random, m_world)->toByteArray(false))
                  .toByteArray();
        // Leaves at least one byte sent and one missing: for a frame of 100 bytes, cut is 1 to 99.
        const qsizetype cut = 1 + qsizetype(m_random() % quint32(frame.size() - 1));
        // Written past send(), so no id is used up and no answer is expected for the cut frame.
        m_socket->write(frame.left(cut));
        m_history.add(QStringLiteral("reset after %1 of %2 bytes of a frame").arg(cut).arg(frame.size()));
        m_abortWhenWritten = true;
        break;
    }
    }
}

void MixedFrameClient::tick()
{
    if (m_finished)
        return;
    if (m_paused && m_clock.elapsed() >= m_pauseEndsAt) {
        m_paused = false;
        // 0 removes the limit on the buffer. The progress clock starts again because the silence
        // was this client's own choice.
        m_socket->setReadBufferSize(0);
        m_sinceProgress.restart();
        m_history.add(QStringLiteral("reads resumed"));
        // Bytes that are already buffered may not raise readyRead again, so they are read here.
        // m_paused has to be false by now, or the call would return at once.
        onReadyRead();
        if (m_finished)
            return;
    }
    // Both counts must be 0: the first is plain data that TLS has not taken yet, the second
    // encrypted data not yet given to the system. A reset before that would discard the bytes that
    // the server is meant to see.
    if (m_abortWhenWritten && m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0) {
        resetConnection(m_socket.get());
        finish();
        return;
    }
    // Everything waited for is answered, so the next burst may go. This also moves on after a
    // burst whose requests expect no answer, for which no response would trigger it.
    if (!m_ending && m_loginRequestId == 0 && m_open.isEmpty() && !m_paused && m_socket->isEncrypted()) {
        nextBurst();
        return;
    }
    if (m_paused || m_ending || m_open.isEmpty())
        return;
    // While it waits, the client pings as clients do, so that the server keeps the connection
    // (it drops one that is silent for 45 s) and answers after the open requests.
    if (m_clock.elapsed() - m_lastSentAt > KeepAliveMillis)
        send(QSharedPointer<csp::NetworkMessage>(
            new csp::TcpPingRequest(m_nextRequestId, QDateTime::currentMSecsSinceEpoch(), 0)));
    // Ids only grow, so the first entry is the oldest request. If it is over the limit while
    // another was answered within the limit, a single answer is missing; if nothing was answered
    // for that long either, the whole connection is stuck. The two get different messages.
    const qint64 oldest = m_clock.elapsed() - m_open.first().sentAt;
    if (oldest > MixedUseStallMillis && m_sinceProgress.elapsed() < MixedUseStallMillis)
        fail(QStringLiteral(
            "no answer for %1 ms while the connection stays open and others are answered; open: %2")
                 .arg(oldest)
                 .arg(openRequests()));
    else if (oldest > MixedUseStallMillis)
        fail(QStringLiteral("no answer at all for %1 ms while the connection stays open; open: %2")
                 .arg(m_sinceProgress.elapsed())
                 .arg(openRequests()));
}

void MixedFrameClient::onDisconnected()
{
    if (m_finished)
        return;
    // A request of another client may have ended this one's session.
    const bool sessionsEnded
        = *m_world.sessionEndings != m_sessionEndingsAtStart || *m_world.sessionEndingsInFlight > 0;
    // A close counts as a failure only if requests were open and nothing explains it: not this
    // client's own end, not a request of its own that allows a close, and no session ending by any
    // client.
    if (!m_ending && !m_open.isEmpty() && !m_mayBeClosed && !sessionsEnded)
        fail(QStringLiteral("the server closed the connection (%1) with requests open: %2")
                 .arg(m_socket->errorString(), openRequests()));
    finish();
}

QString MixedFrameClient::openRequests() const
{
    QStringList texts;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it)
        texts.append(QStringLiteral("#%1 %2").arg(it.key()).arg(shortened(it->text)));
    return texts.join(QStringLiteral("; "));
}

void MixedFrameClient::finish()
{
    m_finished = true;
    // Endings whose answer did not arrive may still have taken effect, so they count as one
    // change. They must leave the shared count in flight, or it would stay above 0 and excuse
    // every later close.
    if (!m_sessionEndingsOpen.isEmpty()) {
        ++*m_world.sessionEndings;
        *m_world.sessionEndingsInFlight -= int(m_sessionEndingsOpen.size());
        m_sessionEndingsOpen.clear();
    }
    // After its own end the client expects no answers; otherwise the open requests stay visible in
    // openRequests().
    if (m_ending)
        m_open.clear();
}

MixedWebClient::MixedWebClient(int number, const MixedUseWorld &world, quint32 seed, FailureSink fail)
    : MixedUseClient(
        QStringLiteral("web client %1 (seed %2)").arg(number).arg(seed), world, seed, std::move(fail))
{
    m_clock.start();
    m_sinceProgress.start();
    m_localAddress = drawLocalAddress(m_random);
    // One client in three opens an event stream and makes no REST calls; the others make 1 to 10.
    m_isStream = m_random() % 3 == 0;
    m_callsLeft = m_isStream ? 0 : int(1 + m_random() % 10);
    m_abortAtEnd = m_random() % 2 == 0;
    m_history.add(QStringLiteral("from %1, %2")
                      .arg(m_localAddress.toString(),
                          m_isStream ? QStringLiteral("event stream")
                                     : QStringLiteral("%1 REST calls").arg(m_callsLeft)));
    connectSocket();
}

MixedWebClient::~MixedWebClient()
{
    if (m_socket)
        m_socket->disconnect();
}

// Replaces the socket and starts a new connection from the same local address. The call can come
// from a signal of the old socket, which therefore is released and deleted later instead of at
// once, with its signals cut so that its close goes unnoticed.
void MixedWebClient::connectSocket()
{
    if (m_socket) {
        m_socket->disconnect();
        m_socket.release()->deleteLater();
    }
    m_socket = std::make_unique<QSslSocket>();
    m_buffer.clear();
    QSslSocket *socket = m_socket.get();
    prepareSocket(socket, m_localAddress);
    QObject::connect(socket, &QSslSocket::encrypted, socket, [this] { onEncrypted(); });
    QObject::connect(socket, &QSslSocket::readyRead, socket, [this] { onReadyRead(); });
    QObject::connect(socket, &QSslSocket::disconnected, socket, [this] { onDisconnected(); });
    QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    });
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_world.port);
}

void MixedWebClient::onEncrypted()
{
    sendNext();
}

// A text in m_openRequest means that an answer is due. One request is open at a time, so a single
// text is enough.
void MixedWebClient::sendRaw(const QByteArray &bytes, const QString &text)
{
    m_openRequest = text;
    m_sinceProgress.restart();
    m_socket->write(bytes);
    m_history.add(QStringLiteral("sent %1 (%2 bytes)").arg(text).arg(bytes.size()));
}

// Chooses the step from the state: a stream without a cookie logs in, a stream with one asks for
// the upgrade, and other clients make the next REST call.
void MixedWebClient::sendNext()
{
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(m_world.port) + "\r\n";
    if (m_isStream && m_cookie.isEmpty()) {
        const QByteArray body = R"({"userName": "alice", "password": "wemky"})";
        sendRaw("POST /api/v1/login HTTP/1.1\r\n" + host
                + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\n\r\n" + body,
            QStringLiteral("POST /api/v1/login for the event stream"));
        return;
    }
    if (m_isStream) {
        // The key can be a constant because onReadyRead() checks only the status line of the
        // answer.
        sendRaw("GET / HTTP/1.1\r\n" + host
                + "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                  "dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\nCookie: SorbelUserSessionId="
                + m_cookie + "\r\n\r\n",
            QStringLiteral("WebSocket upgrade"));
        return;
    }
    const QList<RestCallKind> &kinds = restCallKinds();
    const RestCallKind &kind = kinds.at(qsizetype(m_random() % quint32(kinds.size())));
    const RestCall call = kind.make(m_random, m_world);
    QByteArray request = call.method + " " + call.path + " HTTP/1.1\r\n" + host;
    if (m_random() % 4 != 0)
        request += "Connection: keep-alive\r\n";
    if (call.isAuthenticated)
        request += "Authorization: Basic " + QByteArray("bob:jzq").toBase64() + "\r\n";
    // A request other than GET gets its length even when the body is empty, so the server is told
    // "Content-Length: 0".
    if (!call.body.isEmpty() || call.method != "GET")
        request += "Content-Type: " + call.contentType
            + "\r\nContent-Length: " + QByteArray::number(call.body.size()) + "\r\n";
    request += "\r\n" + call.body;
    // Counted down before sending, so from here on m_callsLeft is the number of calls after this
    // one.
    --m_callsLeft;
    if (m_callsLeft == 0 && m_abortAtEnd && m_random() % 2 == 0) {
        // Reset in the middle of the request.
        const qsizetype cut = 1 + qsizetype(m_random() % quint32(request.size() - 1));
        // m_openRequest stays empty, so the disconnect caused by the reset is not reported as a
        // missing answer.
        m_socket->write(request.left(cut));
        m_history.add(
            QStringLiteral("reset after %1 of %2 bytes of %3").arg(cut).arg(request.size()).arg(kind.name));
        m_abortWhenWritten = true;
        return;
    }
    sendRaw(request, kind.name);
}

void MixedWebClient::onReadyRead()
{
    if (m_finished)
        return;
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_sinceProgress.restart();
    // Events of an open stream are read and dropped; they only show that the connection lives.
    if (m_streaming)
        return;
    m_buffer += bytes;
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0 || m_openRequest.isEmpty())
        return;
    // Keeps the line end of the last header, which the patterns below need to match a header in
    // that place.
    const QByteArray head = m_buffer.left(headEnd + 2);
    // With a cookie at hand the open request is the upgrade: any status other than 101 is a
    // failure.
    if (m_isStream && !m_cookie.isEmpty()) {
        m_openRequest.clear();
        if (!head.startsWith("HTTP/1.1 101")) {
            fail(QStringLiteral("the upgrade was refused: ") + QString::fromLatin1(head.left(200)));
            return;
        }
        m_history.add(QStringLiteral("event stream open"));
        ++m_world.tally->eventStreams;
        m_streaming = true;
        m_streamEndsAt = m_clock.elapsed() + qint64(200 + m_random() % 4000);
        return;
    }
    static const QRegularExpression lengthLine(
        QStringLiteral("\r\ncontent-length: *(\\d+)\r\n"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch length = lengthLine.match(QString::fromLatin1(head));
    // The blank line takes 4 bytes: with headEnd 80 and a length of 25 the answer is complete at
    // 109 bytes. Without a length header the body counts as empty.
    const qsizetype total = headEnd + 4 + (length.hasMatch() ? length.captured(1).toLongLong() : 0);
    if (m_buffer.size() < total)
        return;
    m_history.add(QStringLiteral("answered: ") + QString::fromLatin1(head.left(head.indexOf("\r\n"))));
    ++m_world.tally->restAnswers;
    if (m_isStream) {
        static const QRegularExpression cookieLine(QStringLiteral("SorbelUserSessionId=([0-9a-f]+)"));
        const QRegularExpressionMatch cookie = cookieLine.match(QString::fromLatin1(head));
        if (!cookie.hasMatch()) {
            fail(QStringLiteral("the login gave no session cookie: ") + QString::fromLatin1(head.left(300)));
            return;
        }
        // Having the cookie makes the next sendNext() ask for the upgrade instead of logging in
        // again.
        m_cookie = cookie.captured(1).toLatin1();
        m_openRequest.clear();
        // The stream is a connection of its own.
        connectSocket();
        return;
    }
    m_buffer.remove(0, total);
    m_openRequest.clear();
    static const QRegularExpression closeLine(
        QStringLiteral("\r\nconnection: *close\r\n"), QRegularExpression::CaseInsensitiveOption);
    // Only matters while calls are left; after the last answer the client ends the connection
    // itself, by reset or in order.
    if (m_callsLeft > 0 && closeLine.match(QString::fromLatin1(head)).hasMatch()) {
        // The server ends this connection: the next call takes a new one.
        connectSocket();
    } else if (m_callsLeft > 0) {
        sendNext();
    } else if (m_abortAtEnd) {
        m_history.add(QStringLiteral("reset"));
        resetConnection(m_socket.get());
        finish();
    } else {
        m_history.add(QStringLiteral("closing"));
        m_socket->disconnectFromHost();
    }
}

void MixedWebClient::onDisconnected()
{
    if (m_finished)
        return;
    // An open request makes the close a failure. Without one, a REST client with calls left
    // reconnects, and any other client is finished.
    if (!m_openRequest.isEmpty()) {
        fail(QStringLiteral("the server closed the connection (%1) without answering %2")
                 .arg(m_socket->errorString(), m_openRequest));
    } else if (!m_streaming && m_callsLeft > 0) {
        // The server ended the connection after an answer: the next call takes a new one.
        m_history.add(QStringLiteral("closed by the server; reconnecting"));
        // Put off to the event loop so that the old socket gets through its signal first. With
        // that socket as context, the call is dropped if the socket is destroyed before.
        QTimer::singleShot(0, m_socket.get(), [this] { connectSocket(); });
        return;
    }
    finish();
}

void MixedWebClient::tick()
{
    if (m_finished)
        return;
    if (m_abortWhenWritten && m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0) {
        resetConnection(m_socket.get());
        finish();
        return;
    }
    if (m_streaming && m_clock.elapsed() >= m_streamEndsAt) {
        m_history.add(m_abortAtEnd ? QStringLiteral("stream reset") : QStringLiteral("stream closed"));
        if (m_abortAtEnd) {
            resetConnection(m_socket.get());
            finish();
        } else {
            // Cleared before the close so that tick() does not close again. A stream has no calls
            // left, so onDisconnected() finishes it and does not reconnect.
            m_streaming = false;
            m_socket->disconnectFromHost();
        }
        return;
    }
    // Sending and each arrival of bytes restart the clock, so a slow but moving answer is not a
    // stall. Nothing is open while a connection is being made, so that time is not checked here.
    if (!m_openRequest.isEmpty() && m_sinceProgress.elapsed() > MixedUseStallMillis)
        fail(QStringLiteral("no answer for %1 ms to %2").arg(MixedUseStallMillis).arg(m_openRequest));
}

QString MixedWebClient::openRequests() const
{
    return m_openRequest;
}

void MixedWebClient::finish()
{
    m_finished = true;
}

} // namespace mixed_use
