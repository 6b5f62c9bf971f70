#include "impl/TcpSocketWorker.h"

#include "TcpOutgoingMessage.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "core/RefusedRequestAnswer.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "impl/TcpAnswerReservation.h"
#include "impl/TcpMemoryBudget.h"
#include "impl/TcpMessageCost.h"
#include "impl/TcpOutputHolding.h"
#include "ssl/SocketEncryption.h"
#include "ssl/TlsServerSocket.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>

#include <algorithm>
#include <poll.h>

#include <utility>

namespace tcp_connection_impl {

using client_server_protocol::HandshakeRequest;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::RefusedRequestAnswer;

TcpSocketWorker::TcpSocketWorker(QTcpSocket *socket, std::shared_ptr<const TcpConnectionSettings> settings,
    std::shared_ptr<TcpMemoryBudget> processMemoryBudget, std::shared_ptr<TcpConnectionStatistics> statistics,
    std::shared_ptr<TcpOutputHolding> outputHolding)
    : m_socket(socket)
    , m_faultLog(
          settings->peerFaultLinesLogged, settings->peerFaultSummaryIntervalInMillis, settings->maxPeerFaults)
    , m_inBuffer(settings->bufferCapacityKeptWhenEmpty, &m_faultLog)
    , m_settings(std::move(settings))
    , m_processMemoryBudget(std::move(processMemoryBudget))
    , m_connectionMemoryBudget(std::make_shared<TcpMemoryBudget>(m_settings->connectionMemoryBudget))
    , m_statistics(std::move(statistics))
    , m_outputHolding(std::move(outputHolding))
{
    m_trafficRecord.peerAddress = socket->peerAddress();
    m_faultLog.setPeer(m_trafficRecord.peerAddress.toString());
    m_trafficRecord.startUtcInMillis = QDateTime::currentMSecsSinceEpoch();
    m_socket->setParent(this);
    // What the socket reads ahead of us is bounded: beyond it the peer meets back-pressure.
    m_socket->setReadBufferSize(m_settings->socketReadBufferSize);
}

TcpSocketWorker::~TcpSocketWorker()
{
    m_inBuffer.clear();
    m_waitingFrame = DataFrame();
    dropParkedFrames();
    releaseInputCharge();
    m_processMemoryBudget->removeWaiter(this);
    m_connectionMemoryBudget->removeWaiter(this);
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    // Frames written in the last turn go out as they would have in the turn after: the answer a
    // connection sends before it ends is in them.
    if (m_isTurnFlushPosted) {
        flushOutBuffer();
    }
    m_outputHolding->stopWaiting();
    m_outputHolding->report(TcpOutputHolding::Part::Unwritten, 0);
    m_outputHolding->report(TcpOutputHolding::Part::SocketCopies, 0);
    delete m_socket;
    m_trafficRecord.endUtcInMillis = QDateTime::currentMSecsSinceEpoch();
    qDebug() << "Destroyed;" << m_trafficRecord.toString();
}

qint64 TcpSocketWorker::countedFrameSize(qint64 frameSize, bool isEncrypted)
{
    if (!isEncrypted) {
        return frameSize;
    }
    const qint64 allowance
        = (frameSize * TlsRecordOverhead + TlsRecordPayload - 1) / TlsRecordPayload + 2 * TlsRecordOverhead;
    return frameSize + allowance;
}

void TcpSocketWorker::start()
{
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);

    m_pingTimer = new GreenTimer(this);
    connect(m_pingTimer, &GreenTimer::timeout, this, &TcpSocketWorker::onPingTimeout);
    m_pingTimer->setInterval(m_settings->pingTimeoutInMillis);
    m_pingTimer->setSingleShot(true);
    m_pingTimer->start();

    connect(m_socket, &QTcpSocket::readyRead, this, &TcpSocketWorker::onSocketReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpSocketWorker::onSocketDisconnectedFromHost);
    connect(m_socket, &QIODevice::readChannelFinished, this, &TcpSocketWorker::onSocketReadChannelFinished);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &TcpSocketWorker::onSocketBytesWritten);
    if (auto *sslSocket = qobject_cast<QSslSocket *>(m_socket)) {
        connect(sslSocket, &QSslSocket::encryptedBytesWritten, this, &TcpSocketWorker::onSocketBytesWritten);
    }

    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // The peer left before the worker started: its disconnect signal is gone.
        onSocketDisconnectedFromHost();
        return;
    }
    // Bytes that arrived before the move (at least the frame signature the listener peeked, and
    // what the TLS layer decrypted with it) are announced by no further readyRead: they are
    // read now: a fresh connection's first request never waits for a timer's tick.
    onSocketReadyRead();
}

void TcpSocketWorker::onSocketReadyRead()
{
    if (m_isClosing || m_isReadingPaused) {
        // While reading waits, the bytes wait in the socket's bounded buffer until memory is
        // released; the ping time-out runs on.
        return;
    }
    if (m_isDiscardingInput) {
        discardInput();
        return;
    }
    noteRead();
    readOn();
}

void TcpSocketWorker::noteRead()
{
    m_lastReadUtcInMillis = QDateTime::currentMSecsSinceEpoch();
    m_pingTimer->start();
}

void TcpSocketWorker::readOn()
{
    readAvailable();
    dropUnfinishableFrame();
}

void TcpSocketWorker::readAvailable()
{
    // What is held goes first: a frame that waited for memory, or the rest of a frame whose
    // charge did not fit.
    processFrames();
    if (m_isReadingPaused || m_isClosing) {
        return;
    }
    // Reads in parts when the charge allows only a part; the rest is still in the socket.
    while (!m_isReadingPaused && !m_isClosing) {
        const qint64 available = m_socket->bytesAvailable();
        if (available <= 0) {
            break;
        }
        const int maxPayload = m_settings->maxFramePayloadSize;
        qint64 toRead = available;
        if (!chargeInput(inputNeededToRead(toRead))) {
            const qint64 frameRest = m_inBuffer.frontFrameSize(maxPayload) - m_inBuffer.unreadSize();
            if (frameRest > 0) {
                // The rest of a frame that has begun is charged already.
                toRead = qMin(available, frameRest);
            } else {
                // A small read still fits where a large one waits.
                toRead = qMin(available, SmallInputAllowance - heldInputBytes());
                if (toRead <= 0 || !chargeInput(inputNeededToRead(toRead))) {
                    pauseReading();
                    return;
                }
            }
        }
        // The in buffer holds the only reference, so that a large frame leaves it uncopied.
        const qint64 received = m_inBuffer.append(m_socket->read(toRead), int(maxPayload));
        checkInputCharge("read");
        m_trafficRecord.bytesReceived += received;
        m_statistics->bytesReceived.fetch_add(received, std::memory_order_relaxed);
        if (received > 0) {
            // Only the peer's bytes defer the ping time-out (and its messages as they are
            // handed on): a connection woken by released memory that reads nothing new and
            // hands nothing on stays as close to it as it was.
            noteRead();
        }
        processFrames();
    }
}

void TcpSocketWorker::onSocketReadChannelFinished()
{
    // The peer has sent its last byte (the socket stays open for the answers to its complete
    // frames).
    m_isReadChannelFinished = true;
    dropUnfinishableFrame();
}

void TcpSocketWorker::dropUnfinishableFrame()
{
    // Once the frames that the in buffer holds whole have been taken, it holds at most the
    // start of one, which can never end. (While reading waits, frames held whole may still be
    // in it, waiting for memory to be taken: they are answered first.)
    if (!m_isReadChannelFinished || m_isClosing || !m_waitingFrame.isNull()
        || m_inBuffer.mayHoldCompleteFrame(m_settings->maxFramePayloadSize)
        || m_socket->bytesAvailable() > 0) {
        return;
    }
    m_inBuffer.clear();
    updateInputCharge();
    if (m_isReadingPaused) {
        // Nothing is left to read or to wait for: the connection ends as a running one does.
        resumeReading();
    }
}

void TcpSocketWorker::processFrames()
{
    while (!m_isReadingPaused && !m_isClosing) {
        // The frame as the decoder takes it apart (its arguments inflated when compressed),
        // judged now and decoded as it is; not kept while the frame waits.
        NetworkMessage::Unpacked unpacked;
        // A frame let through already: the first of the parked ones.
        bool isLetThrough = false;
        if (m_waitingFrame.isNull() && !m_parkedFrames.empty()) {
            // The first parked request goes on as soon as it may; while it waits for output
            // room, what reserves nothing behind it is read on.
            const HandOn handOn = mayHandOn(TcpOutputHolding::Reservation::AnswerPage);
            if (handOn == HandOn::AfterProcessing) {
                pauseReading(PauseReason::Processing);
                return;
            }
            if (handOn == HandOn::Now) {
                unparkFirstFrame();
                isLetThrough = true;
            }
        }
        if (m_waitingFrame.isNull()) {
            if (!takeWaitingFrame()) {
                return;
            }
            if (m_waitingFrame.isNull()) {
                if (m_faultLog.isExhausted()) {
                    closeForFaults();
                    return;
                }
                break;
            }
            // Judged once: a frame that waits for memory keeps its figures.
            m_waitingFrameCost = TcpMessageCost::ofFramePayload(m_waitingFrame.data(), &unpacked);
            m_waitingFrameReservation = TcpAnswerReservation::of(unpacked.m_type);
            if (m_waitingFrameCost == 0) {
                // Refused by the decoder before anything was built from it: it costs nothing.
                refuseWaitingFrame();
                if (m_faultLog.isExhausted()) {
                    closeForFaults();
                    return;
                }
                continue;
            }
            if (!m_parkedFrames.empty()
                && m_waitingFrameReservation == TcpOutputHolding::Reservation::AnswerPage) {
                // Requests that reserve keep their order: it waits behind those parked.
                parkWaitingFrame(ParkAt::Back);
                continue;
            }
        }
        const HandOn handOn = isLetThrough ? HandOn::Now : mayHandOn(m_waitingFrameReservation);
        if (handOn == HandOn::AfterOutputRoom
            && m_waitingFrameReservation == TcpOutputHolding::Reservation::AnswerPage) {
            // A message that reserves nothing (a ping, a login) never waits behind it: it is
            // parked, first of those waiting, and reading goes on. It stays registered with the
            // ledger, which wakes the worker once it may go.
            parkWaitingFrame(ParkAt::Front);
            continue;
        }
        if (handOn != HandOn::Now) {
            // The frame waits as one that waits for memory does, its raw bytes charged.
            m_inBuffer.compact();
            updateInputCharge();
            pauseReading(
                handOn == HandOn::AfterProcessing ? PauseReason::Processing : PauseReason::OutputRoom);
            return;
        }
        const qint64 cost = m_waitingFrameCost;
        const ChargeResult result = charge(cost);
        if (result != ChargeResult::Charged) {
            m_outputHolding->handOnCancelled(m_waitingFrameReservation);
        }
        if (result == ChargeResult::TooLarge) {
            qCritical() << "Frame refused: its message would cost" << cost
                        << "bytes, more than the memory budget of a connection; peer:"
                        << m_trafficRecord.peerAddress.toString();
            closeAtOnce();
            return;
        }
        if (result == ChargeResult::MustWait) {
            m_inBuffer.compact();
            updateInputCharge();
            pauseReading();
            return;
        }
        deliverWaitingFrame(cost, unpacked);
        if (m_faultLog.isExhausted()) {
            closeForFaults();
            return;
        }
    }
    m_inBuffer.compact();
    const qint64 frontFrame = m_inBuffer.frontFrameSize(m_settings->maxFramePayloadSize);
    if (!m_isClosing
        && frontFrame > qMin(m_connectionMemoryBudget->inputLimit(), m_processMemoryBudget->inputLimit())) {
        // It could never be held whole.
        qCritical() << "Frame refused: its" << frontFrame
                    << "bytes are more than the input memory budget of a connection; peer:"
                    << m_trafficRecord.peerAddress.toString();
        closeAtOnce();
        return;
    }
    // The charge follows what is held now, with the whole of a frame that has begun: when
    // that does not fit, reading waits.
    if (!m_isClosing && !updateInputCharge() && !m_isReadingPaused) {
        pauseReading();
    }
}

qint64 TcpSocketWorker::heldWaitingFrameBytes() const
{
    return m_waitingFrame.isNull() ? 0 : m_waitingFrame.data().capacity();
}

bool TcpSocketWorker::takeWaitingFrame()
{
    const int maxPayload = m_settings->maxFramePayloadSize;
    qsizetype growth = 0;
    m_waitingFrame = m_inBuffer.takeFrame(maxPayload, m_inputCharged - heldPeerBytes(), &growth);
    if (growth > 0) {
        // Taking the frame makes more of the peer's bytes held (its payload's copy, or the array
        // the bytes behind it move to): that is charged before it is taken. When it does not
        // fit, the frame waits in the buffer, and what was consumed before it is given back.
        m_inBuffer.compact();
        if (!chargeInput(heldPeerBytes() + growth)) {
            updateInputCharge();
            pauseReading();
            return false;
        }
        m_waitingFrame = m_inBuffer.takeFrame(maxPayload, m_inputCharged - heldPeerBytes(), &growth);
        Q_ASSERT_X(growth == 0, "TcpSocketWorker::takeWaitingFrame", "a frame grew after its charge");
    }
    checkInputCharge("take a frame");
    return true;
}

qint64 TcpSocketWorker::heldPeerBytes() const
{
    return m_inBuffer.capacity() + heldWaitingFrameBytes() + m_parkedFrameBytes;
}

void TcpSocketWorker::checkInputCharge(const char *step, qint64 coveredByMessage) const
{
    const qint64 uncovered = heldPeerBytes() - coveredByMessage - m_inputCharged;
    if (uncovered <= 0) {
        return;
    }
    qint64 peak = m_statistics->peakUncoveredInputBytes.load(std::memory_order_relaxed);
    while (
        uncovered > peak && !m_statistics->peakUncoveredInputBytes.compare_exchange_weak(peak, uncovered)) { }
    if (uncovered <= peak) {
        // Told already, with a figure as large.
        return;
    }
    const QString figures
        = QStringLiteral("the peer's bytes held (buffer %1, waiting frame %2, parked frames %3, "
                         "%4 of them charged with their message) are %5 more than the input charged (%6)")
              .arg(m_inBuffer.capacity())
              .arg(heldWaitingFrameBytes())
              .arg(m_parkedFrameBytes)
              .arg(coveredByMessage)
              .arg(uncovered)
              .arg(m_inputCharged);
    Q_ASSERT_X(false, step, qPrintable(figures));
    qCritical() << "Input charge below what is held after the step" << step << ":" << figures;
}

void TcpSocketWorker::parkWaitingFrame(ParkAt at)
{
    ParkedFrame parked {std::exchange(m_waitingFrame, DataFrame()), m_waitingFrameCost};
    m_parkedFrameBytes += parked.frame.data().capacity();
    checkInputCharge("park a frame");
    if (m_parkedFrames.empty()) {
        m_statistics->isWaitingForOutputRoom.store(true, std::memory_order_relaxed);
        m_statistics->outputRoomWaitCount.fetch_add(1, std::memory_order_relaxed);
        // What the peer asked is still to be answered after the end of its stream.
        holdSocketOpen();
    }
    if (at == ParkAt::Front) {
        m_parkedFrames.push_front(std::move(parked));
    } else {
        m_parkedFrames.push_back(std::move(parked));
    }
}

void TcpSocketWorker::unparkFirstFrame()
{
    ParkedFrame &first = m_parkedFrames.front();
    m_parkedFrameBytes -= first.frame.data().capacity();
    m_waitingFrame = std::move(first.frame);
    m_waitingFrameCost = first.cost;
    m_waitingFrameReservation = TcpOutputHolding::Reservation::AnswerPage;
    m_parkedFrames.pop_front();
    checkInputCharge("unpark a frame");
    if (m_parkedFrames.empty()) {
        m_statistics->isWaitingForOutputRoom.store(m_isWaitingForOutputRoom, std::memory_order_relaxed);
        if (!m_isReadingPaused) {
            releaseSocketHold();
        }
    }
}

void TcpSocketWorker::dropParkedFrames()
{
    if (m_parkedFrames.empty()) {
        return;
    }
    m_parkedFrames.clear();
    m_parkedFrameBytes = 0;
    m_statistics->isWaitingForOutputRoom.store(m_isWaitingForOutputRoom, std::memory_order_relaxed);
}

qint64 TcpSocketWorker::inputNeededToRead(qint64 byteCount) const
{
    // What the in buffer will hold (with the bytes behind a large frame it hands out), at
    // least the whole frame it has begun.
    const int maxPayload = m_settings->maxFramePayloadSize;
    return qMax<qint64>(
               m_inBuffer.heldAfterAppend(byteCount, maxPayload), m_inBuffer.frontFrameSize(maxPayload))
        + heldWaitingFrameBytes() + m_parkedFrameBytes;
}

qint64 TcpSocketWorker::heldInputBytes() const
{
    return qMax<qint64>(m_inBuffer.capacity(), m_inBuffer.frontFrameSize(m_settings->maxFramePayloadSize))
        + heldWaitingFrameBytes() + m_parkedFrameBytes;
}

bool TcpSocketWorker::updateInputCharge()
{
    return chargeInput(heldInputBytes());
}

bool TcpSocketWorker::chargeInput(qint64 target)
{
    if (target <= m_inputCharged) {
        // Never below what is actually held.
        const qint64 floor = qMax<qint64>(target, heldPeerBytes());
        if (floor < m_inputCharged) {
            const qint64 released = m_inputCharged - floor;
            m_inputCharged = floor;
            m_processMemoryBudget->dischargeInput(released);
            m_connectionMemoryBudget->dischargeInput(released);
        }
        checkInputCharge("release input charge");
        return true;
    }
    const qint64 amount = target - m_inputCharged;
    const auto size = target <= SmallInputAllowance ? TcpMemoryBudget::InputSize::Small
                                                    : TcpMemoryBudget::InputSize::Large;
    if (!m_connectionMemoryBudget->tryChargeInput(amount, size, this)) {
        return false;
    }
    if (!m_processMemoryBudget->tryChargeInput(amount, size, this)) {
        m_connectionMemoryBudget->dischargeInput(amount);
        return false;
    }
    m_inputCharged = target;
    checkInputCharge("charge input");
    return true;
}

void TcpSocketWorker::releaseInputCharge()
{
    if (m_inputCharged > 0) {
        m_processMemoryBudget->dischargeInput(m_inputCharged);
        m_connectionMemoryBudget->dischargeInput(m_inputCharged);
        m_inputCharged = 0;
    }
    checkInputCharge("give the input charge back");
}

TcpSocketWorker::ChargeResult TcpSocketWorker::charge(qint64 cost)
{
    if (cost > qMin(m_connectionMemoryBudget->limit(), m_processMemoryBudget->limit())) {
        return ChargeResult::TooLarge;
    }
    // The frame's bytes, charged as input, become part of its message's charge: only the rest
    // is charged anew. (While the message is decoded both exist for a moment.) What the input
    // charge covers besides the frame (the in buffer, the parked frames) stays charged as input.
    checkInputCharge("judge a frame");
    const qint64 chargedForFrame = m_inputCharged - m_inBuffer.capacity() - m_parkedFrameBytes;
    const qint64 converted = qMin(qMin(cost, heldWaitingFrameBytes()), qMax<qint64>(0, chargedForFrame));
    Q_ASSERT_X(converted <= chargedForFrame, "TcpSocketWorker::charge",
        qPrintable(QStringLiteral("a conversion of %1 takes more than the %2 charged for the frame")
                       .arg(converted)
                       .arg(chargedForFrame)));
    const qint64 extra = cost - converted;
    if (!m_connectionMemoryBudget->tryCharge(extra, this)) {
        return ChargeResult::MustWait;
    }
    if (!m_processMemoryBudget->tryCharge(extra, this)) {
        m_connectionMemoryBudget->discharge(extra);
        return ChargeResult::MustWait;
    }
    m_connectionMemoryBudget->convertInputToMessage(converted);
    m_processMemoryBudget->convertInputToMessage(converted);
    m_inputCharged -= converted;
    checkInputCharge("convert a frame's input charge", converted);
    return ChargeResult::Charged;
}

void TcpSocketWorker::refuseWaitingFrame()
{
    m_waitingFrame = DataFrame();
    m_waitingFrameCost = 0;
    if (m_faultLog.admit()) {
        qCritical() << "Cannot create NetworkMessage from DataFrame.";
    }
}

void TcpSocketWorker::deliverWaitingFrame(qint64 cost, NetworkMessage::Unpacked &unpacked)
{
    NetworkMessage *decoded = nullptr;
    const TcpOutputHolding::Reservation reservation = m_waitingFrameReservation;
    NetworkMessage::Unpacked form;
    if (unpacked.m_type == NetworkMessageType::Unknown) {
        // The frame waited for memory: it is taken apart again, as it was when it was judged.
        const QByteArray payload = m_waitingFrame.data();
        m_waitingFrame = DataFrame();
        if (NetworkMessage::unpack(payload, NetworkMessage::Sender::Client, &form))
            decoded = NetworkMessage::createFromUnpacked(form);
    } else {
        m_waitingFrame = DataFrame();
        form = std::exchange(unpacked, NetworkMessage::Unpacked());
        decoded = NetworkMessage::createFromUnpacked(form);
    }
    if (decoded == nullptr) {
        m_outputHolding->handOnCancelled(reservation);
        m_processMemoryBudget->discharge(cost);
        m_connectionMemoryBudget->discharge(cost);
        if (m_faultLog.admit()) {
            qCritical() << "Cannot create NetworkMessage from DataFrame.";
        }
        // A request that cannot be read is answered with its error, never left waiting.
        if (const auto answer = RefusedRequestAnswer::forUndecodable(form); !answer.isNull())
            write(TcpOutgoingMessage::create(answer));
        return;
    }
    // The arguments are gone once the message is decoded.
    form = NetworkMessage::Unpacked();
    // The charge goes with the message: its last holder (on the main thread, once the
    // message has been processed) gives it back.
    QSharedPointer<NetworkMessage> message(decoded,
        [processBudget = m_processMemoryBudget, connectionBudget = m_connectionMemoryBudget, cost,
            holding = m_outputHolding, reservation](NetworkMessage *released) {
            delete released;
            // Its answer, when made at once, is on its way by now and counts instead.
            holding->messageProcessed(reservation);
            processBudget->discharge(cost);
            connectionBudget->discharge(cost);
        });
    // The peer's bytes are being answered: a connection that works through what its peer sent
    // earlier is not silent, however long the server takes over it (its pings wait behind it).
    m_pingTimer->start();
    if (message->type() == NetworkMessageType::HandshakeRequest) {
        // Before the message leaves: the answer to the handshake is encoded with the new setting.
        const auto &handshake = static_cast<const HandshakeRequest &>(*message);
        m_compressionAllowed = handshake.isNetworkMessageTypeSupportedByClient(
            NetworkMessageType::NetworkMessageWithCompressedArgsDataMark);
    }
    if (TcpAnswerReservation::mayBindAccount(message->type())) {
        // Before the message leaves: what its client asks next waits for its answer (and the
        // account it brings), however soon that comes.
        m_outputHolding->loginHandedOn();
    }
    emit networkMessageCreated(message);
}

TcpSocketWorker::HandOn TcpSocketWorker::mayHandOn(TcpOutputHolding::Reservation reservation)
{
    // One message at a time: the next goes on once the one before has been processed (its
    // release wakes the worker), so that what a connection has read ahead never turns into
    // answers past the bounds before the first of them is counted.
    if (!m_connectionMemoryBudget->hasNoMessagesOrWait(this)) {
        return HandOn::AfterProcessing;
    }
    // The ledger judges what the connection holds now.
    updatePendingOutputStatistics();
    // Within the bounds, or holding nothing with its peer's and account's allowance: the
    // message is in flight from here. Otherwise queued in the ledger, and its own drain looks
    // again.
    return m_outputHolding->tryHandOn(this, reservation) ? HandOn::Now : HandOn::AfterOutputRoom;
}

void TcpSocketWorker::pauseReading(PauseReason reason)
{
    m_isReadingPaused = true;
    // The socket stops reading ahead too: the peer's further bytes wait in the system's buffers.
    m_socket->setReadBufferSize(PausedSocketReadBufferSize);
    // The ping time-out runs on: nothing is read while reading waits, so the connection waits
    // at most one ping time-out. Nothing read also means no end of the stream seen: while
    // reading waits for memory or for output room, whether the peer has gone is asked instead.
    // (A wake-up that pauses again keeps the rhythm.) A wait for its own message to be
    // processed ends with that, and reading then sees the end itself: a connection that never
    // waited otherwise (most idle ones) never makes the check's timer.
    if (reason != PauseReason::Processing) {
        if (m_pausedPeerCheckTimer == nullptr) {
            m_pausedPeerCheckTimer = new GreenTimer(this);
            connect(m_pausedPeerCheckTimer, &GreenTimer::timeout, this,
                &TcpSocketWorker::checkPeerWhileReadingWaits);
            m_pausedPeerCheckTimer->setInterval(m_settings->pausedPeerCheckIntervalInMillis);
        }
        if (!m_pausedPeerCheckTimer->isActive()) {
            m_pausedPeerCheckTimer->start();
        }
    }
    holdSocketOpen();
    if (reason == PauseReason::Processing) {
        return;
    }
    if (reason == PauseReason::OutputRoom) {
        m_isWaitingForOutputRoom = true;
        m_statistics->isWaitingForOutputRoom.store(true, std::memory_order_relaxed);
        m_statistics->outputRoomWaitCount.fetch_add(1, std::memory_order_relaxed);
        // The ledger wakes it when its bounds fit again, or once it holds nothing (its own
        // output drained) and its peer's and account's allowance is free.
    } else {
        m_statistics->readPauseCount.fetch_add(1, std::memory_order_relaxed);
        m_statistics->isWaitingForMemory.store(true, std::memory_order_relaxed);
    }
}

void TcpSocketWorker::resumeReading()
{
    // The check timer stops at its next round.
    m_isReadingPaused = false;
    m_isWaitingForOutputRoom = false;
    m_statistics->isWaitingForMemory.store(false, std::memory_order_relaxed);
    m_socket->setReadBufferSize(m_settings->socketReadBufferSize);
    m_statistics->isWaitingForOutputRoom.store(!m_parkedFrames.empty(), std::memory_order_relaxed);
    if (m_parkedFrames.empty()) {
        releaseSocketHold();
    }
}

void TcpSocketWorker::holdSocketOpen()
{
    if (auto *tlsServerSocket = qobject_cast<TlsServerSocket *>(m_socket)) {
        tlsServerSocket->holdOpen();
    }
}

void TcpSocketWorker::releaseSocketHold()
{
    if (auto *tlsServerSocket = qobject_cast<TlsServerSocket *>(m_socket)) {
        tlsServerSocket->releaseHold();
    }
}

void TcpSocketWorker::onMemoryReleased()
{
    if (!m_isReadingPaused || m_isClosing) {
        return;
    }
    resumeReading();
    readOn();
    if (!m_isReadingPaused && m_pausedPeerCheckTimer != nullptr && m_pausedPeerCheckTimer->isActive()) {
        // Reading goes on (a wake-up that waits again keeps the check's rhythm): an idle
        // connection keeps no timer of it.
        m_pausedPeerCheckTimer->stop();
    }
}

void TcpSocketWorker::onOutputRoom()
{
    if (m_isReadingPaused || m_isClosing) {
        onMemoryReleased();
        return;
    }
    // Reading went on past a parked request: it looks again.
    if (!m_parkedFrames.empty()) {
        readOn();
    }
}

TcpSocketWorker::PeerState TcpSocketWorker::peerState() const
{
    const auto *tlsServerSocket = qobject_cast<const TlsServerSocket *>(m_socket);
    const qintptr descriptor
        = tlsServerSocket != nullptr ? tlsServerSocket->descriptor() : m_socket->socketDescriptor();
    if (descriptor < 0) {
        return m_socket->state() == QAbstractSocket::ConnectedState ? PeerState::Connected : PeerState::Reset;
    }
    // The end of the peer's stream (its FIN) shows as POLLRDHUP even while unread bytes are
    // before it; a reset as POLLHUP or POLLERR. Pending bytes alone show as neither.
    pollfd entry {};
    entry.fd = int(descriptor);
    entry.events = POLLRDHUP;
    if (::poll(&entry, 1, 0) <= 0) {
        return PeerState::Connected;
    }
    if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return PeerState::Reset;
    }
    return (entry.revents & POLLRDHUP) != 0 ? PeerState::EndedWriting : PeerState::Connected;
}

void TcpSocketWorker::checkPeerWhileReadingWaits()
{
    if (!m_isReadingPaused || m_isClosing) {
        m_pausedPeerCheckTimer->stop();
        return;
    }
    switch (peerState()) {
    case PeerState::Connected:
        return;
    case PeerState::EndedWriting:
        onPeerEndedWhileReadingWaits();
        return;
    case PeerState::Reset:
        // What it sent and we did not read has no one to answer: it goes with the connection.
        qDebug() << "The peer closed the connection while reading waited for memory; peer:"
                 << m_trafficRecord.peerAddress.toString();
        closeAtOnce();
        return;
    }
}

void TcpSocketWorker::onPeerEndedWhileReadingWaits()
{
    if (!m_waitingFrame.isNull() || m_inBuffer.mayHoldCompleteFrame(m_settings->maxFramePayloadSize)) {
        // A frame read whole waits for memory: it is answered once memory allows, and reading
        // then goes on to the end of the stream, as on a running connection.
        if (!m_isPeerEndNoted) {
            m_isPeerEndNoted = true;
            qDebug() << "The peer closed its side of the connection while reading waited for memory:"
                     << "what was read is answered once memory allows; peer:"
                     << m_trafficRecord.peerAddress.toString();
        }
        return;
    }
    // Only the start of a frame is held (the frames before it were handed on): nothing read is
    // left to answer. Reading on would wait for memory for a peer that sends nothing more, so
    // what it sent and was not read is dropped unread; the socket then sees the end of the
    // stream and closes once the answers to what was handed on are out.
    qDebug() << "The peer closed its side of the connection while reading waited for memory:"
             << "nothing read is left to answer, the connection closes once its answers are out; peer:"
             << m_trafficRecord.peerAddress.toString();
    m_isDiscardingInput = true;
    m_inBuffer.clear();
    updateInputCharge();
    m_processMemoryBudget->removeWaiter(this);
    m_connectionMemoryBudget->removeWaiter(this);
    resumeReading();
    discardInput();
}

void TcpSocketWorker::discardInput()
{
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0) {
        return;
    }
    const qint64 dropped = m_socket->read(available).size();
    m_trafficRecord.bytesReceived += dropped;
    m_statistics->bytesReceived.fetch_add(dropped, std::memory_order_relaxed);
}

void TcpSocketWorker::send(const std::shared_ptr<const TcpOutgoingMessage> &message)
{
    m_statistics->queuedOutputMessages.fetch_sub(1, std::memory_order_relaxed);
    write(message);
    // The message's reservation gives way to what is unwritten now (nothing more when it was
    // dropped).
    m_outputHolding->outputTaken(m_reportedHeldOutput);
}

void TcpSocketWorker::write(const std::shared_ptr<const TcpOutgoingMessage> &message)
{
    if (!message || m_isClosing || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    const QByteArray frame
        = message->frame(m_compressionAllowed ? TcpOutgoingMessage::Compression::Allowed
                                              : TcpOutgoingMessage::Compression::NotAllowed);

    const qint64 counted
        = heldOutputBytes() + countedFrameSize(frame.size(), SocketEncryption::isEncrypted(m_socket));
    // The answers to its client's requests stay within the output limit (the ledger hands a
    // request on only while its answer fits): what passes it is output that nothing reserved,
    // and that may take one reservation's worth beyond it.
    if (counted > m_settings->maxPendingOutputSize + m_settings->reservedOutputPerMessage) {
        qCritical() << "Unable to send networkMessage to client because m_outBuffer is full.";
        // A client that misses a message would go on with a wrong picture of its data: close
        // the connection, so that it reconnects and synchronises again. What is buffered gets
        // the grace time to go out.
        closeAfterPendingOutput();
        return;
    }
    // The shared frame itself, not a copy.
    m_outBuffer.push(frame);
    qint64 peak = m_statistics->peakPendingOutputBytes.load(std::memory_order_relaxed);
    while (counted > peak && !m_statistics->peakPendingOutputBytes.compare_exchange_weak(peak, counted)) { }
    // Frames handed over together (a batch holds one change's events for many connections, a
    // restore's end a presence event per restored user) go out together: what is less than a
    // record waits for the end of this turn, so that small frames share their TLS records and
    // system calls instead of taking one of each per frame.
    if (m_outBuffer.size() >= TlsRecordPayload) {
        flushOutBuffer();
        return;
    }
    if (m_isTurnFlushPosted) {
        return;
    }
    m_isTurnFlushPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_isTurnFlushPosted = false;
            flushOutBuffer();
        },
        Qt::QueuedConnection);
}

void TcpSocketWorker::closeAfterPendingOutput()
{
    if (m_isClosing) {
        return;
    }
    m_isClosing = true;
    if (m_pingTimer != nullptr) {
        m_pingTimer->stop();
    }
    m_waitingFrame = DataFrame();
    dropParkedFrames();
    m_inBuffer.clear();
    releaseInputCharge();
    GreenTimer::singleShot(
        int(m_settings->closeGraceTimeInMillis), this, &TcpSocketWorker::onCloseGraceTimeout);
    // The socket closes once it has sent what it holds: what still waits in the queue goes to
    // it first.
    m_isDisconnectAfterQueue = true;
    disconnectWhenQueueIsOut();
}

void TcpSocketWorker::disconnectWhenQueueIsOut()
{
    if (!m_isDisconnectAfterQueue
        || (!m_outBuffer.isEmpty() && m_socket->state() == QAbstractSocket::ConnectedState)) {
        return;
    }
    m_isDisconnectAfterQueue = false;
    m_socket->disconnectFromHost();
}

void TcpSocketWorker::flushOutBuffer()
{
    m_isFlushScheduled = false;
    if (m_isFlushing || m_outBuffer.isEmpty() || m_socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    // The socket's own signals may come from inside its write or flush: they find this flush
    // at work and leave the rest to it.
    m_isFlushing = true;
    qint64 room
        = SocketWriteAhead - m_socket->bytesToWrite() - SocketEncryption::encryptedBytesToWrite(m_socket);
    const qint64 roomBefore = room;
    while (room > 0 && !m_outBuffer.isEmpty()) {
        // At most a record's worth at a time: the socket keeps each write as a chunk until its
        // last byte has gone, so that what it holds of bytes already sent stays within a record.
        const QByteArrayView next = m_outBuffer.next(qMin(room, TlsRecordPayload));
        const qint64 written = m_socket->write(next.data(), next.size());
        if (written < 0) {
            qCritical() << "QTcpSocket write error; peer:" << m_trafficRecord.peerAddress.toString();
            break;
        }
        m_trafficRecord.bytesSent += written;
        m_statistics->bytesSent.fetch_add(written, std::memory_order_relaxed);
        m_outBuffer.consume(written);
        room -= written;
        if (written < next.size()) {
            if (!m_isFlushScheduled) {
                qDebug()
                    << "Not all data has been sent to the client. Another flushOutBuffer call will be made.";
                m_isFlushScheduled = true;
                GreenTimer::singleShot(
                    int(m_settings->flushRetryIntervalInMillis), this, &TcpSocketWorker::flushOutBuffer);
            }
            break;
        }
    }
    if (room < roomBefore) {
        m_statistics->socketWriteTurns.fetch_add(1, std::memory_order_relaxed);
    }
    SocketEncryption::flush(m_socket);
    m_isFlushing = false;
    updatePendingOutputStatistics();
    disconnectWhenQueueIsOut();
}

void TcpSocketWorker::onSocketBytesWritten()
{
    updatePendingOutputStatistics();
    if (m_outBuffer.isEmpty() || m_isWriteAheadFlushPosted) {
        return;
    }
    // Given more once this signal has returned, outside the socket's own call.
    m_isWriteAheadFlushPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_isWriteAheadFlushPosted = false;
            flushOutBuffer();
        },
        Qt::QueuedConnection);
}

qint64 TcpSocketWorker::pendingOutputBytes() const
{
    return m_outBuffer.size() + m_socket->bytesToWrite() + SocketEncryption::encryptedBytesToWrite(m_socket);
}

qint64 TcpSocketWorker::heldOutputBytes() const
{
    // The frame begun stays whole in the queue until its last byte has gone to the socket.
    return std::max(pendingOutputBytes(), m_outBuffer.heldBytes());
}

qint64 TcpSocketWorker::socketCopyBytes() const
{
    // What the socket was given of the frame begun is a copy of its own (with a TLS record
    // being made of it) while the queue keeps the frame whole: both are in memory at once.
    return m_outBuffer.heldBytes() + SocketEncryption::heldOutputBytes(m_socket) - heldOutputBytes();
}

void TcpSocketWorker::updatePendingOutputStatistics()
{
    const qint64 pending = pendingOutputBytes();
    if (pending < m_lastPendingOutput && !m_isClosing && m_pingTimer != nullptr) {
        // Its peer takes what waits for it: it is not silent, however slowly it reads (a client
        // that pipelined its requests may have no more to say until its answers are in).
        m_pingTimer->start();
    }
    m_lastPendingOutput = pending;
    // The ledger counts memory: a frame begun stays whole until its last byte has gone, and the
    // socket's copies of what it was given count beside it.
    const qint64 copies = socketCopyBytes();
    if (copies != m_reportedSocketCopies) {
        m_reportedSocketCopies = copies;
        m_outputHolding->report(TcpOutputHolding::Part::SocketCopies, copies);
    }
    const qint64 held = heldOutputBytes();
    m_statistics->pendingOutputBytes.store(held, std::memory_order_relaxed);
    if (held == m_reportedHeldOutput) {
        return;
    }
    m_reportedHeldOutput = held;
    m_outputHolding->report(TcpOutputHolding::Part::Unwritten, held);
}

void TcpSocketWorker::onPingTimeout()
{
    qDebug() << "Ping timeout; timeout:" << QDateTime::currentMSecsSinceEpoch() - m_lastReadUtcInMillis
             << ", peer:" << m_trafficRecord.peerAddress.toString();
    if (m_isReadingPaused) {
        // Its peer may have gone without a word, or its end of stream waits behind bytes that
        // were not taken: what it holds is not kept until memory frees.
        qDebug() << "Reading had waited for memory; what the connection held is given back; peer:"
                 << m_trafficRecord.peerAddress.toString();
    }
    m_isClosing = true;
    m_socket->abort();
    releaseBuffers();
}

void TcpSocketWorker::onCloseGraceTimeout()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->abort();
    }
    releaseBuffers();
}

void TcpSocketWorker::onSocketDisconnectedFromHost()
{
    if (m_isDisconnectReported) {
        return;
    }
    m_isDisconnectReported = true;
    m_isClosing = true;
    if (m_pingTimer != nullptr) {
        m_pingTimer->stop();
    }
    releaseBuffers();
    qDebug() << "Disconnected From Host; peer:" << m_trafficRecord.peerAddress.toString();
    emit disconnectedFromHost();
}

void TcpSocketWorker::closeForFaults()
{
    m_faultLog.flush();
    qCritical() << "Closing the connection after" << m_faultLog.faultCount()
                << "faults in its bytes; peer:" << m_trafficRecord.peerAddress.toString();
    closeAtOnce();
}

void TcpSocketWorker::closeAtOnce()
{
    m_isClosing = true;
    releaseBuffers();
    m_socket->abort();
}

void TcpSocketWorker::releaseBuffers()
{
    m_inBuffer.clear();
    m_outBuffer.clear();
    m_waitingFrame = DataFrame();
    dropParkedFrames();
    releaseInputCharge();
    updatePendingOutputStatistics();
}

} // namespace tcp_connection_impl
