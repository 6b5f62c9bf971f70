#pragma once

#include "TcpConnectionSettings.h"
#include "TcpConnectionStatistics.h"
#include "impl/TcpFrameReader.h"
#include "impl/TcpPeerFaultLog.h"
#include "impl/TcpTrafficRecord.h"
#include "serialization/DataFrame.h"

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>

#include <memory>

class GreenTimer;
class TcpOutgoingMessage;
class QTcpSocket;

namespace tcp_connection_impl {

class TcpMemoryBudget;

// The byte work of one frame-protocol connection, on a socket worker thread: it owns the
// TLS socket, cuts the incoming stream into frames, decodes them and hands each message to
// its connection; it writes outgoing frames (encoding a message when it is the first of its
// recipients to need that form); it drops a client that stays silent for the ping time-out.
//
// Memory per connection is bounded: the socket reads ahead at most the configured read
// buffer; the raw bytes taken from it (the in buffer, at least the whole of a frame that has
// begun, and a frame waiting to be decoded) are charged to the connection's and the
// process's budget before they are read and discharged as they go; a decoded message is
// charged before decoding and discharged by its last holder; while a charge does not fit
// the worker stops reading (the peer meets TCP back-pressure) until memory is released; the
// pending output is bounded, and a message that would pass the bound closes the connection.
// A connection whose reading waits still notices that its peer closed or reset the
// connection, and then closes at once, giving back what it held.
class TcpSocketWorker : public QObject
{
    Q_OBJECT

public:
    // Constructed on the main thread; the socket becomes the worker's child.
    TcpSocketWorker(QTcpSocket *socket, const TcpConnectionSettings &settings,
        std::shared_ptr<TcpMemoryBudget> processMemoryBudget,
        std::shared_ptr<TcpConnectionStatistics> statistics);
    ~TcpSocketWorker() override;

    // What a frame of the given size counts against the output limit. On an encrypted socket
    // the socket's pending bytes are TLS records, which are larger than the frame: the frame
    // is counted with an allowance for its records (up to TlsRecordOverhead bytes for each
    // TlsRecordPayload bytes, and two records more for where writes are cut), so that its
    // encrypted form never takes the output past the limit.
    static constexpr qint64 TlsRecordPayload = 16384;
    static constexpr qint64 TlsRecordOverhead = 96;
    static qint64 countedFrameSize(qint64 frameSize, bool isEncrypted);
    // What the socket may read ahead while reading waits for memory.
    static constexpr qint64 PausedSocketReadBufferSize = 1;
    // Raw input a connection may hold without the input share of the budgets (see
    // TcpMemoryBudget): small requests are read while large holdings wait.
    static constexpr qint64 SmallInputAllowance = 4 * 1024;

    // Memory charged for this connection's decoded messages; readable from any thread.
    const std::shared_ptr<TcpMemoryBudget> &connectionMemoryBudget() const
    {
        return m_connectionMemoryBudget;
    }

public slots:
    // Runs on the worker thread once the worker has been moved there.
    void start();
    // Sends one message: the frame of the form this client takes (plain, or compressed once
    // its handshake allowed it), made by the first worker that needs it and shared with every
    // other recipient of the message.
    void send(const std::shared_ptr<const TcpOutgoingMessage> &message);
    // A budget this worker waited for has memory again.
    void onMemoryReleased();
    // Stops reading and sending, lets what is buffered go out within the close grace time,
    // then closes.
    void closeAfterPendingOutput();

signals:
    void networkMessageCreated(QSharedPointer<client_server_protocol::NetworkMessage> networkMessage);
    void disconnectedFromHost();

private slots:
    void onSocketReadyRead();
    void flushOutBuffer();
    void onSocketDisconnectedFromHost();
    void onSocketReadChannelFinished();
    void onPingTimeout();
    // While reading waits: closes the connection once the peer has closed or reset it.
    void checkPeerWhileReadingWaits();
    void onCloseGraceTimeout();
    void updatePendingOutputStatistics();

private:
    enum class ChargeResult { Charged, MustWait, TooLarge };

    void processFrames();
    ChargeResult charge(qint64 cost);
    // Decodes the waiting frame from its unpacked form (taken apart again when it waited) and
    // hands the message on.
    void deliverWaitingFrame(qint64 cost, client_server_protocol::NetworkMessage::Unpacked &unpacked);
    // Drops a waiting frame that the decoder refused while it was judged.
    void refuseWaitingFrame();
    qint64 heldWaitingFrameBytes() const;
    // What the raw input holds, with the whole of a frame that has begun.
    qint64 heldInputBytes() const;
    // The input charge needed before that many bytes are read.
    qint64 inputNeededToRead(qint64 byteCount) const;
    // Brings the input charge to the target (never below what is held); false, with the
    // worker waiting for memory, when more does not fit.
    bool chargeInput(qint64 target);
    bool updateInputCharge();
    void releaseInputCharge();
    void pauseReading();
    void resumeReading();
    // The peer has closed its side or reset the connection (asked of the system, without a read).
    bool hasPeerClosed() const;
    qint64 pendingOutputBytes() const;
    void closeAtOnce();
    // Closes a connection whose peer sent too many damaged or undecodable frames.
    void closeForFaults();
    void releaseBuffers();

    QTcpSocket *m_socket = nullptr;
    TcpTrafficRecord m_trafficRecord;
    bool m_compressionAllowed = false;
    TcpPeerFaultLog m_faultLog;
    TcpFrameReader m_inBuffer;
    QByteArray m_outBuffer;
    GreenTimer *m_pingTimer = nullptr;
    // Runs while reading waits for memory.
    GreenTimer *m_pausedPeerCheckTimer = nullptr;
    qint64 m_lastReadUtcInMillis = 0;

    const TcpConnectionSettings m_settings;
    std::shared_ptr<TcpMemoryBudget> m_processMemoryBudget;
    std::shared_ptr<TcpMemoryBudget> m_connectionMemoryBudget;
    std::shared_ptr<TcpConnectionStatistics> m_statistics;
    // A complete frame taken from the in buffer that waits for memory before it is decoded.
    DataFrame m_waitingFrame;
    // What the waiting frame's message costs (TcpMessageCost), judged when it was taken.
    qint64 m_waitingFrameCost = 0;
    // Raw input charged to both budgets.
    qint64 m_inputCharged = 0;
    bool m_isReadingPaused = false;
    // Set once the connection is being closed: nothing more is read or sent.
    bool m_isClosing = false;
    bool m_isFlushScheduled = false;
    bool m_isDisconnectReported = false;
};

} // namespace tcp_connection_impl
