#pragma once

#include "TcpConnectionSettings.h"
#include "TcpConnectionStatistics.h"
#include "impl/TcpFrameReader.h"
#include "impl/TcpOutQueue.h"
#include "impl/TcpOutputHolding.h"
#include "impl/TcpPeerFaultLog.h"
#include "impl/TcpTrafficRecord.h"
#include "serialization/DataFrame.h"

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>

#include <deque>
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
// A connection hands on one message at a time: the next once the one before has been
// processed. The pending output counts in the pool's output ledger (TcpOutputLedger), and a
// message handed on counts there from the moment it is let through until its answer has been
// made: while the connection's peer, account or server holds more than its bound, the
// connection hands on no further message that reserves an answer page until they fit again, or
// until it holds nothing and the allowance of its peer and account is free for it. Such a
// request waits parked, and those after it behind it, while reading goes on: a message that
// reserves nothing, such as a ping or a login, never waits behind it, and goes on while the
// connection holds no output (see TcpOutputLedger). After a login it hands on no message that
// may answer with a page until the login has been answered: what its client asks is judged
// against the account the login brings. What is produced
// for it meanwhile is still written. Its ping time-out starts again whenever its peer takes
// output, waiting or not: a client that reads its answers, however slowly, is not silent.
//
// A connection whose reading waits answers like a running one. Its ping time-out keeps
// running (nothing is read while it waits) and starts again only when a message of its peer is
// handed on: a connection that works through what its peer sent is not silent, however long
// the server takes over it, while one that makes no progress waits at most one ping time-out
// and is then closed, giving back what it held: a peer may have gone without a word, or its end of stream
// may wait behind bytes that were not taken. It asks the system whether its peer reset the
// connection (then it closes at once, giving back what it held) or ended its stream: that ends
// only the peer's writing. A frame read whole still waits for memory and is answered, and
// reading then goes on to the end of the stream; when only the start of a frame is held,
// nothing read is left to answer: what the peer sent and was not taken is dropped undecoded,
// and the connection closes once its answers are out.
class TcpSocketWorker : public QObject
{
    Q_OBJECT

public:
    // Constructed on the main thread; the socket becomes the worker's child.
    TcpSocketWorker(QTcpSocket *socket, std::shared_ptr<const TcpConnectionSettings> settings,
        std::shared_ptr<TcpMemoryBudget> processMemoryBudget,
        std::shared_ptr<TcpConnectionStatistics> statistics, std::shared_ptr<TcpOutputHolding> outputHolding);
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
    // What the socket is given ahead of what it has sent: the rest of the output waits in the
    // worker's queue as the frames themselves. A large frame then never has an encrypted copy
    // of its whole (and the TLS layer's own buffers of its size) while its peer does not read.
    // What the socket holds is its own copy, beside the frame the queue keeps whole: both count
    // in the ledger.
    static constexpr qint64 SocketWriteAhead = 256 * 1024;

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
    // The output ledger has room again for what held this worker back, or kept the allowance
    // for it: it looks again.
    void onOutputRoom();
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
    // While reading waits: closes the connection at once when the peer has reset it; notes the
    // end of the peer's stream.
    void checkPeerWhileReadingWaits();
    void onCloseGraceTimeout();
    void updatePendingOutputStatistics();
    // The socket sent bytes: the figures follow, and the queue gives it more.
    void onSocketBytesWritten();

private:
    enum class ChargeResult { Charged, MustWait, TooLarge };
    enum class PeerState { Connected, EndedWriting, Reset };
    enum class PauseReason { Memory, Processing, OutputRoom };
    enum class HandOn { Now, AfterProcessing, AfterOutputRoom };
    enum class ParkAt { Front, Back };
    // A request that waits for output room, taken out of the stream so that what reserves
    // nothing behind it is read on (see parkWaitingFrame).
    struct ParkedFrame
    {
        DataFrame frame;
        qint64 cost = 0;
    };

    // Goes on with what is held, then reads what the socket has, as far as the charges allow.
    void readOn();
    // Frames the message into the out buffer and flushes it, or drops it (closing the
    // connection when it would pass the output limit).
    void write(const std::shared_ptr<const TcpOutgoingMessage> &message);
    void readAvailable();
    // The peer's bytes were read now: the ping time-out starts again.
    void noteRead();
    void processFrames();
    ChargeResult charge(qint64 cost);
    // Decodes the waiting frame from its unpacked form (taken apart again when it waited) and
    // hands the message on.
    void deliverWaitingFrame(qint64 cost, client_server_protocol::NetworkMessage::Unpacked &unpacked);
    // Drops a waiting frame that the decoder refused while it was judged.
    void refuseWaitingFrame();
    qint64 heldWaitingFrameBytes() const;
    // Takes the next frame of the in buffer as the waiting frame (null when there is none),
    // charging first what taking it adds to the peer's bytes held; false, with reading waiting
    // for memory and the frame left in the buffer, when that does not fit.
    bool takeWaitingFrame();
    // What the worker holds of its peer's bytes: the in buffer's capacity, the waiting frame
    // and the parked frames (see the input charge below).
    qint64 heldPeerBytes() const;
    // The input charge's invariant after the step named: a debug build stops at the first step
    // that breaks it, with the figures; a release build logs them and counts them in the
    // statistics. coveredByMessage: bytes of the waiting frame whose input charge has just
    // become part of its message's charge.
    void checkInputCharge(const char *step, qint64 coveredByMessage = 0) const;
    // The waiting frame, a request that reserves an answer page, waits for output room: it is
    // parked, its raw bytes still charged as input, and reading goes on. A message that
    // reserves nothing behind it is handed on as it comes (a ping is answered before a page,
    // as it is while the page is built); one that reserves waits behind it, in order. The
    // first parked request goes on once the ledger lets it.
    void parkWaitingFrame(ParkAt at);
    void unparkFirstFrame();
    void dropParkedFrames();
    // What the raw input holds, with the whole of a frame that has begun.
    qint64 heldInputBytes() const;
    // The input charge needed before that many bytes are read.
    qint64 inputNeededToRead(qint64 byteCount) const;
    // Brings the input charge to the target (never below what is held); false, with the
    // worker waiting for memory, when more does not fit.
    bool chargeInput(qint64 target);
    bool updateInputCharge();
    void releaseInputCharge();
    void pauseReading(PauseReason reason = PauseReason::Memory);
    // Whether the next message may be handed on: its peer, account and server fit their
    // output bounds, or the connection holds nothing. When not, the worker is queued to be
    // woken. Handed on, it counts with its reservation.
    HandOn mayHandOn(TcpOutputHolding::Reservation reservation);
    void resumeReading();
    // Whether the peer ended its stream or reset the connection, asked of the system without a
    // read: the end of the stream shows even while unread bytes are before it.
    PeerState peerState() const;
    void onPeerEndedWhileReadingWaits();
    // Reads and drops what the socket has (the peer's end of stream follows).
    void discardInput();
    // Once the peer's stream has ended and everything before the end was taken, a frame that
    // has begun can never end: what it holds is given back.
    void dropUnfinishableFrame();
    // The TLS socket stays open after the peer's end of stream while reading waits.
    void holdSocketOpen();
    void releaseSocketHold();
    // Output not written to the peer yet: the queue's and the socket's.
    qint64 pendingOutputBytes() const;
    // What that output keeps in memory, a frame begun counted whole (and no less than the output
    // pending): the figure the output limit counts.
    qint64 heldOutputBytes() const;
    // What the socket keeps beside that: its own copies of what it was given ahead of the frame
    // the queue keeps whole, TLS included (TcpOutputHolding::Part::SocketCopies).
    qint64 socketCopyBytes() const;
    void closeAtOnce();
    // After closeAfterPendingOutput(): disconnects once the queue has gone to the socket.
    void disconnectWhenQueueIsOut();
    // Closes a connection whose peer sent too many damaged or undecodable frames.
    void closeForFaults();
    void releaseBuffers();

    QTcpSocket *m_socket = nullptr;
    TcpTrafficRecord m_trafficRecord;
    bool m_compressionAllowed = false;
    TcpPeerFaultLog m_faultLog;
    TcpFrameReader m_inBuffer;
    TcpOutQueue m_outBuffer;
    bool m_isFlushing = false;
    bool m_isWriteAheadFlushPosted = false;
    // A flush of the frames written in this turn is posted.
    bool m_isTurnFlushPosted = false;
    bool m_isDisconnectAfterQueue = false;
    GreenTimer *m_pingTimer = nullptr;
    // Runs while reading waits for memory or output room; made on the first such wait.
    GreenTimer *m_pausedPeerCheckTimer = nullptr;
    qint64 m_lastReadUtcInMillis = 0;

    // Shared by every connection of the pool.
    const std::shared_ptr<const TcpConnectionSettings> m_settings;
    std::shared_ptr<TcpMemoryBudget> m_processMemoryBudget;
    std::shared_ptr<TcpMemoryBudget> m_connectionMemoryBudget;
    std::shared_ptr<TcpConnectionStatistics> m_statistics;
    std::shared_ptr<TcpOutputHolding> m_outputHolding;
    // The pending output as last seen: when it falls, the peer is taking what waits for it.
    qint64 m_lastPendingOutput = 0;
    // The held output and the socket's copies as last reported to the ledger.
    qint64 m_reportedHeldOutput = 0;
    qint64 m_reportedSocketCopies = 0;
    // Reading waits for room in the output ledger.
    bool m_isWaitingForOutputRoom = false;
    // A complete frame taken from the in buffer that waits for memory before it is decoded.
    DataFrame m_waitingFrame;
    // What the waiting frame's message costs (TcpMessageCost) and reserves in the output
    // ledger (by its type: a frame that waited is taken apart again without it), judged when
    // it was taken.
    qint64 m_waitingFrameCost = 0;
    TcpOutputHolding::Reservation m_waitingFrameReservation = TcpOutputHolding::Reservation::AnswerPage;
    // Requests that wait for output room, in the order they came, and their raw bytes (charged
    // as input).
    std::deque<ParkedFrame> m_parkedFrames;
    qint64 m_parkedFrameBytes = 0;
    // Raw input charged to both budgets. It always covers what the worker holds of its peer's
    // bytes: m_inputCharged >= the in buffer's capacity + the waiting frame's + the parked
    // frames' (heldPeerBytes). Before bytes are read, the buffer's capacity after the read (and
    // the whole of a frame that has begun) is charged; before a frame is taken out of the
    // buffer, what that adds (a copy of its payload, or the array that the bytes behind a
    // large payload move to); parking and unparking move bytes between the waiting frame and
    // the parked ones. When a frame's message is charged, at most the waiting frame's bytes of
    // it are converted from input into the message's charge, never more than the input charge
    // beyond the buffer and the parked frames: the message's charge covers the frame from then
    // on, while it is decoded. (The arguments that judging a frame inflates live only within
    // that step.) The charge falls back to what is held once the buffer is compacted, and to 0
    // when everything held is let go.
    qint64 m_inputCharged = 0;
    bool m_isReadingPaused = false;
    // The peer's end of stream was seen while reading waited for memory.
    bool m_isPeerEndNoted = false;
    // The socket has seen the peer's end of stream.
    bool m_isReadChannelFinished = false;
    // The peer ended its stream while only the start of a frame was held: what is still to
    // come before the end is dropped unread.
    bool m_isDiscardingInput = false;
    // Set once the connection is being closed: nothing more is read or sent.
    bool m_isClosing = false;
    bool m_isFlushScheduled = false;
    bool m_isDisconnectReported = false;
};

} // namespace tcp_connection_impl
