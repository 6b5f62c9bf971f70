#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <functional>
#include <mutex>
#include <vector>

// One logged-in connection that pings the server back to back (a 1 ms pause between an answer
// and the next ping) and keeps the round trips; lives on a thread of its own.
class LoginBenchmarkPinger : public QObject
{
public:
    // Logs "member<userId>" in from the local address (any when null) and reports whether
    // that worked; pings from then on.
    void start(quint16 port, int userId, const QSslConfiguration &tls, const QHostAddress &localAddress,
        std::function<void(bool)> loggedIn);

    // The round trips since the last call, in nanoseconds; with the steady-clock time at which
    // each of their pings was sent, and how long each took to reach the server's main thread (by
    // the server's time in the answer against the system clock at the send, in milliseconds), in
    // the same order, when wanted.
    // The frames other than ping answers that came between each ping and its answer, likewise.
    std::vector<qint64> takeRoundTrips(std::vector<qint64> *sentNs = nullptr,
        std::vector<qint64> *toServerMs = nullptr, std::vector<qint64> *framesBetween = nullptr);

    // The frames other than the pings' answers that came since the login (events the server
    // sends this user), how many of them were presence changes, and when the first and the last of them came
    // (steady clock, 0 before the first).
    struct OtherFrames
    {
        qint64 count = 0;
        qint64 presenceChanges = 0;
        qint64 firstNs = 0;
        qint64 lastNs = 0;
    };
    OtherFrames otherFrames();

private:
    void onReadyRead();
    void ping();

    QSslSocket m_socket {this};
    QByteArray m_buffer;
    QTimer m_pause {this};
    std::function<void(bool)> m_loggedIn;
    qint64 m_sentNs = 0;
    qint64 m_sentUtcMs = 0;
    qint32 m_requestId = 0;
    std::mutex m_mutex;
    std::vector<qint64> m_roundTrips;
    std::vector<qint64> m_sentNsOfRoundTrips;
    std::vector<qint64> m_toServerMsOfRoundTrips;
    std::vector<qint64> m_framesBetweenOfRoundTrips;
    qint64 m_framesSinceSent = 0;
    OtherFrames m_otherFrames;
};
