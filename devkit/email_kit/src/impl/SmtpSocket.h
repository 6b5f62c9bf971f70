#pragma once

#include "SmtpClientConfig.h"
#include "impl/SmtpLine.h"
#include "impl/SmtpSocketError.h"
#include "impl/SmtpTimings.h"

#include <QAbstractSocket>
#include <QList>
#include <QObject>
#include <QSslError>

class QSslSocket;
class QTimer;

namespace email_kit_impl {

class SmtpLineReader;
class SmtpSessionEstablisher;

// The SMTP client's connection to its server. It connects on the next event-loop turn after
// construction, lets an SmtpSessionEstablisher greet, secure and log in, and then offers the
// ready session to the mail transfers. A connection that ends with a retryable error (or
// none) is made again after the reconnection delay; any other error ends it for good.
//
// Every wait for the server is bounded by the reply time limit, and every reply by the line
// reader's size limit, so a server cannot hold the session or its memory.
class SmtpSocket : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        Disconnected = 0,
        Connecting = 1,
        // TCP connection up, session being set up.
        Connected = 2,
        // Session set up: mail may be sent.
        Ready = 3,
    };
    Q_ENUM(State)

    SmtpSocket(const SmtpClientConfig &config, const SmtpTimings &timings, QObject *parent);
    // Closes the connection; a ready session gets "QUIT" first.
    ~SmtpSocket() override;

    const SmtpClientConfig &config() const { return m_config; }
    State state() const { return m_state; }
    // Why the last connection ended; null until then and while connecting again.
    const SmtpSocketError &error() const { return m_error; }
    // Disconnected for good: the last connection ended with an error that is not retried.
    bool hasGivenUp() const { return m_state == Disconnected && !m_error.isRetryable(); }

    // When the wait for the reply to a write starts.
    enum class ReplyWait {
        // At once: a command.
        FromWrite,
        // Once its last byte has been written, for the data-end reply time: a message's
        // content, whose upload over a slow link may take longer than that. Until then every
        // chunk written re-arms the limit, so a stalled upload still ends.
        FromLastByteWritten,
    };

    // Writes a command of a mail transfer and waits for its reply; dropped silently unless
    // the session is Ready.
    void write(const QByteArray &data, ReplyWait replyWait = ReplyWait::FromWrite);
    // Puts off a reconnection already planned to the reconnection delay doubled once per
    // earlier failed attempt (failedAttempts 1 keeps the delay).
    void backOffReconnect(int failedAttempts);

    // For the session set-up: the connection of the current attempt, a command written
    // before the session is ready (it waits for the reply), and the start of TLS (plain
    // bytes received so far are discarded; the handshake is waited for).
    QSslSocket *sslSocket() const { return m_sslSocket; }
    void writeSessionCommand(const QByteArray &data);
    void startClientEncryption();

signals:
    void stateChanged();
    void newSmtpLine(const SmtpLine &line);

public slots:
    void reconnect();

private slots:
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onSocketErrorOccured(QAbstractSocket::SocketError socketError);
    void onSocketSslErrorsOccured(const QList<QSslError> &errors);
    void onSmtpSessionEstablisherStateChanged();
    void onLineReaderReady(const SmtpLine &line);
    void onReplyTooLong();
    void onReplyTimeout();
    void onBytesWritten();

private:
    void setState(State state);
    void onSocketUnconnected(quint64 connectionAttempt);
    void enterConnecting();
    void enterDisconnected(State previousState);
    void releaseSessionEstablisher();
    void armReplyTimer();
    // The wait for the reply in progress: the data-end time while a content write is
    // waited for, the reply time otherwise.
    qint64 replyTimeoutMs() const;
    // Bytes given to the connection and not yet handed to the system, encrypted or not.
    qint64 unwrittenBytes() const;
    static QString sslErrorsToString(const QList<QSslError> &errors);

    SmtpClientConfig m_config;
    SmtpTimings m_timings;
    State m_state = Disconnected;
    QSslSocket *m_sslSocket = nullptr;
    SmtpLineReader *m_lineReader = nullptr;
    SmtpSessionEstablisher *m_sessionEstablisher = nullptr;
    SmtpSocketError m_error;
    // Counts the connections started, so that a late reaction to an old one is ignored.
    quint64 m_connectionAttempt = 0;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_replyTimer = nullptr;
    // A content write is not yet wholly handed to the system.
    bool m_isUploading = false;
    // The reply awaited is the one to a content write.
    bool m_isAwaitingDataEnd = false;
};

} // namespace email_kit_impl
