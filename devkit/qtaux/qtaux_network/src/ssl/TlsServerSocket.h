#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpSocket>

#include <memory>

class QSocketNotifier;
class QTimer;
class TlsServerContext;

typedef struct ssl_st SSL;

namespace qtaux_network_impl {
struct TlsDescriptorBioState;
}

// An accepted connection on the server side, plain at first and TLS once
// startServerEncryption is called, with a shared TlsServerContext. It is a QTcpSocket to its
// readers and writers (the frame connections, the HTTP server, WebSocket connections): they
// read the decrypted stream, write plain bytes, and see the signals of a socket.
//
// It is lean by design, since a server holds thousands of them: no buffers while nothing is
// pending (the TLS record buffers are given back between records), one OpenSSL object per
// connection and a shared context. It reads ahead at most the read buffer size (plus one
// TLS record). Writes are collected within one event-loop turn and sent together.
//
// A peer cannot hold its thread: one turn reads at most MaxRecordsPerRead records, a handshake
// record (a key update) ends the turn, a read that must first write waits for writability
// with reading paused, and a peer that sends more key updates than the context allows in a
// minute is closed. The peer's end of stream (close_notify or FIN) ends only its writing: what
// is written afterwards still goes out, and the socket closes itself once its output is sent
// and nothing more was written for PeerEndedGraceMillis. A graceful close sends close_notify,
// shuts the writing down and lets the peer read to the end (see SocketLingerer).
//
// Non-blocking only: the waitFor functions return false. Moved between threads like any
// QObject; it must be used on the thread it lives in.
class TlsServerSocket : public QTcpSocket
{
    Q_OBJECT

public:
    static constexpr int MaxRecordsPerRead = 16;
    static constexpr int PeerEndedGraceMillis = 5000;

    explicit TlsServerSocket(QObject *parent = nullptr);
    ~TlsServerSocket() override;

    // Takes over a connected descriptor (made non-blocking). False, with the descriptor
    // left to the caller, when it is not a connected TCP socket.
    bool adoptDescriptor(qintptr descriptor);
    // The adopted descriptor; -1 before adoptDescriptor and once the socket is closed.
    qintptr descriptor() const { return m_descriptor; }

    // Starts the server side of a TLS handshake; the bytes read so far and not yet consumed
    // are its first bytes. False when TLS has begun already or OpenSSL cannot start it. The
    // handshake goes on from the event loop: encrypted(), readyRead() and a failure come after
    // this call returns, so a caller may connect to them afterwards.
    bool startServerEncryption(const std::shared_ptr<TlsServerContext> &context);
    // The handshake has completed: the stream is decrypted.
    bool isEncrypted() const { return m_mode == Mode::Encrypted; }
    // The handshake resumed an earlier session.
    bool isSessionReused() const;
    // The handshake failed on this side's account: it refused what the peer sent (a protocol
    // version or ciphers it does not take, a malformed hello) with a fatal alert. False when
    // the peer ended it (its alert, its end of stream, a reset) or it has not failed.
    bool hasRefusedHandshake() const { return m_hasRefusedHandshake; }
    // What the socket holds of the peer's bytes: the decrypted or plain bytes not yet read,
    // and, on TLS, the record being received.
    qint64 heldInputBytes() const;
    // What the socket keeps in memory of its output not sent yet: every chunk of it whole (a
    // chunk goes once its last byte has been sent), and, on TLS while output waits, the
    // buffer in which OpenSSL makes the record being sent. At least bytesToWrite().
    qint64 heldOutputBytes() const;
    // Copies up to maxSize of the bytes not read yet, without taking them. Unlike
    // QIODevice::peek, which moves them into a buffer of QIODevice's that stays allocated.
    qint64 peekInput(char *data, qint64 maxSize) const;
    // Hands the pending output to the system now, as far as it takes it (QAbstractSocket::flush
    // does not reach this socket's output). True when something was written.
    bool flush();
    // A reader that holds what the peer sent and has yet to answer it (its reading waits for
    // memory) keeps the socket open after the peer's end of stream; once it lets go, the grace
    // time starts again.
    void holdOpen();
    void releaseHold();

    // QAbstractSocket
    qint64 bytesAvailable() const override;
    qint64 bytesToWrite() const override;
    bool canReadLine() const override;
    void close() override;
    void disconnectFromHost() override;
    void setReadBufferSize(qint64 size) override;
    void setSocketOption(QAbstractSocket::SocketOption option, const QVariant &value) override;
    QVariant socketOption(QAbstractSocket::SocketOption option) override;
    bool waitForConnected(int msecs = 30000) override;
    bool waitForReadyRead(int msecs = 30000) override;
    bool waitForBytesWritten(int msecs = 30000) override;
    bool waitForDisconnected(int msecs = 30000) override;

signals:
    // The handshake has completed.
    void encrypted();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    enum class Mode { Plain, Handshaking, Encrypted };
    enum class Teardown { Graceful, Abort };
    // Why a read stopped.
    enum class ReadStop { More, Wait, PeerEnded, Failed };

    void onReadable();
    void onWritable();
    // Reads what the peer sent, as far as the read buffer allows; emits readyRead for new bytes.
    void readFromPeer();
    // Reads on the next turn of the event loop (once, however often it is asked).
    void scheduleRead();
    // One read of at most a TLS record's plain size; recordsLeft counts it and the turn's
    // records after it.
    ReadStop readChunk(int recordsLeft, QString *failure);
    // Makes room after the pending input for what the rest of the turn may read, in one
    // allocation: the records left, bounded by what waits and by the read limit.
    void reserveInputForTurn(int recordsLeft, qint64 waiting);
    // Gives back room reserved for a turn and not filled.
    void releaseInputSlack();
    // What the system and OpenSSL hold of the peer's bytes: at least as many as they decrypt to.
    qint64 bytesWaitingToBeRead() const;
    // Counts the key updates of the last reads; true when the peer sent too many.
    bool isKeyUpdateFlood();
    // The peer ended its writing: no more reading, output still goes out.
    void onPeerEndedWriting();
    void onPeerEndedGraceOver();
    void continueHandshake();
    void flushOutput();
    void scheduleFlush();
    void updateNotifiers();
    bool isReadLimitReached() const;
    // The peer closed its side or failed; what is buffered may still be read.
    void onPeerClosed(QAbstractSocket::SocketError error, const QString &errorText);
    void finishDisconnect();
    void teardown(Teardown how);
    void consumeInput(qint64 count);
    void appendOutput(const char *data, qint64 size);
    void dropOutput();
    QString peerText() const;

    Mode m_mode = Mode::Plain;
    int m_descriptor = -1;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    std::shared_ptr<TlsServerContext> m_context;
    SSL *m_ssl = nullptr;
    std::unique_ptr<qtaux_network_impl::TlsDescriptorBioState> m_bioState;
    // Bytes read and not yet consumed, from m_inOffset on.
    QByteArray m_in;
    qsizetype m_inOffset = 0;
    // Plain bytes to send: chunks, the first from m_outOffset on.
    QList<QByteArray> m_out;
    qsizetype m_outOffset = 0;
    qint64 m_outSize = 0;
    // The chunks' allocated sizes.
    qint64 m_outCapacity = 0;
    // The length of a TLS write that must be repeated with the same bytes, 0 for none.
    int m_retryWriteLength = 0;
    qint64 m_readBufferLimit = 0;
    bool m_wantsWritable = false;
    // A read waits for writability (its record must send one first).
    bool m_readWantsWritable = false;
    bool m_peerEndedWriting = false;
    QTimer *m_peerEndedTimer = nullptr;
    bool m_isHeldOpen = false;
    int m_keyUpdatesInWindow = 0;
    qint64 m_keyUpdateWindowStart = -1;
    bool m_isFlushScheduled = false;
    bool m_isReadScheduled = false;
    bool m_isReading = false;
    bool m_peerClosed = false;
    bool m_hasRefusedHandshake = false;
    bool m_lowDelay = false;
    bool m_keepAlive = false;
};
