#pragma once

#include "MixedUseRequestKinds.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QMap>
#include <QSet>
#include <QSslSocket>
#include <QStringList>

#include <functional>
#include <memory>
#include <random>

namespace mixed_use {

// How long a client waits for its next answer while it has requests open and reads: no byte
// for so long from a server that runs is an unanswered request. Longer than any pause of the
// run, and than what a sanitizer build on a loaded machine takes for one turn.
constexpr qint64 MixedUseStallMillis = 60000;

// What a client of the run did last, for the failure it names.
class MixedUseHistory
{
public:
    explicit MixedUseHistory(QString name)
        : m_name(std::move(name))
    { }

    void add(const QString &line);
    const QString &name() const { return m_name; }
    // The name and the last lines.
    QString text() const;

private:
    static constexpr int Kept = 24;
    QString m_name;
    QStringList m_lines;
};

// One connection of the run, drawn from its seed: it drives its socket on the test's event
// loop, and tells what went wrong through the failure sink.
class MixedUseClient
{
public:
    using FailureSink = std::function<void(const QString &)>;

    virtual ~MixedUseClient() = default;
    virtual bool isFinished() const = 0;
    // Called every few milliseconds: ends and checks that follow the clock.
    virtual void tick() = 0;
    // The run ends: a client that is not finished now has a request open.
    virtual QString openRequests() const = 0;
    const MixedUseHistory &history() const { return m_history; }

protected:
    MixedUseClient(QString name, const MixedUseWorld &world, quint32 seed, FailureSink fail);
    void prepareSocket(QSslSocket *socket, const QHostAddress &localAddress);
    // Ends the connection with a reset: nothing of it is sent any more.
    void resetConnection(QSslSocket *socket);
    void fail(const QString &what);

    MixedUseWorld m_world;
    std::mt19937 m_random;
    MixedUseHistory m_history;
    FailureSink m_fail;
    bool m_failed = false;
};

// A frame-protocol client over TLS: handshake, maybe a login, bursts of pipelined requests
// drawn from the table, reads paused for a while, and an end drawn from its seed.
class MixedFrameClient : public MixedUseClient
{
public:
    MixedFrameClient(int number, const MixedUseWorld &world, quint32 seed, FailureSink fail);
    ~MixedFrameClient() override;

    bool isFinished() const override { return m_finished; }
    void tick() override;
    QString openRequests() const override;

private:
    enum class End { Close, AbortAfterRequest, AbortMidFrame, AbortInTls };
    // How long a client that waits for answers stays silent at most.
    static constexpr qint64 KeepAliveMillis = 15000;

    struct OpenRequest
    {
        QString text;
        qint64 sentAt = 0;
        int type = 0;
    };

    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void take(const client_server_protocol::NetworkMessage &message);
    void answered(qint32 requestId);
    // A request of the kind given, or of none (the handshake, the login, a keep-alive ping).
    void send(const QSharedPointer<client_server_protocol::NetworkMessage> &message,
        const FrameRequestKind *kind = nullptr);
    const FrameRequestKind &drawKind();
    void nextBurst();
    void startEnd();
    void finish();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QMap<qint32, OpenRequest> m_open;
    qint32 m_nextRequestId = 1;
    qint32 m_loginRequestId = 0;
    QString m_userName;
    QString m_password;
    bool m_announcesCompression = false;
    int m_burstsLeft = 0;
    End m_end = End::Close;
    bool m_paused = false;
    qint64 m_pauseEndsAt = 0;
    // Sent a frame that the server may answer by closing the connection.
    bool m_mayBeClosed = false;
    int m_sessionEndingsAtStart = 0;
    QSet<qint32> m_sessionEndingsOpen;
    qint64 m_lastSentAt = 0;
    // Ends once the written bytes are gone.
    bool m_abortWhenWritten = false;
    bool m_ending = false;
    bool m_finished = false;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_clock;
};

// A browser's connections over TLS: REST calls one after the other with the credentials of a
// test user, or a login followed by the WebSocket event stream of its session.
class MixedWebClient : public MixedUseClient
{
public:
    MixedWebClient(int number, const MixedUseWorld &world, quint32 seed, FailureSink fail);
    ~MixedWebClient() override;

    bool isFinished() const override { return m_finished; }
    void tick() override;
    QString openRequests() const override;

private:
    void connectSocket();
    void onEncrypted();
    void onReadyRead();
    void onDisconnected();
    void sendNext();
    void sendRaw(const QByteArray &bytes, const QString &text);
    void finish();

    QHostAddress m_localAddress;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    bool m_isStream = false;
    bool m_streaming = false;
    QByteArray m_cookie;
    int m_callsLeft = 0;
    QString m_openRequest;
    qint64 m_streamEndsAt = 0;
    bool m_abortAtEnd = false;
    bool m_abortWhenWritten = false;
    bool m_finished = false;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_clock;
};

} // namespace mixed_use
