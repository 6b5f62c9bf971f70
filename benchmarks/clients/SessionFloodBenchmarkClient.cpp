// The client side of the session benchmarks, in a process of its own.
//
//   sorbel_session_flood_bench_client MODE PORT COUNT
//
//   device   first "member2" (password "pw2") logs in on a thread of its own: the pinger, which
//            pings the server back to back (a 1 ms pause between an answer and the next ping)
//            from then on. After a second of pings it prints "armed" and waits for "go" on
//            standard input; then "member1" (password "pw1") logs in COUNT times, each time on
//            a new TLS connection as an Android device with a device token of its own, a few
//            connections at a time; each connection closes once its login is answered (the
//            device's session stays). Once every login is answered it prints
//              "result OK FAILED TOTAL_NS FIRST_PER_SECOND LAST_PER_SECOND"
//              "ping IDLE_P50_NS IDLE_P99_NS IDLE_MAX_NS FLOOD_P50_NS FLOOD_P99_NS FLOOD_MAX_NS FLOOD_COUNT"
//            where the rates are those of the first and of the last 1,000 answers.
//   desktop  the same as a desktop client, whose session ends with its connection (the
//            baseline: the same logins without sessions that stay).
//   login    prints "armed" at once and waits for "go PORT" on standard input (the port of a
//            server that is being started); then "member1" logs in once as a desktop client
//            and it prints "answer OK NS", the time from "go" to the answer. COUNT is unused.
//
// It ends when standard input closes.

#include "BenchmarkClientArguments.h"
#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"
#include "LoginBenchmarkPinger.h"
#include "OpenFileLimit.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using benchmark_support::nowNs;
using client_server_protocol::NetworkMessageType;
using namespace login_bench_client;

constexpr int SessionFloodWindow = 16;
constexpr size_t SessionFloodRateSpan = 1000;

enum class SessionFloodMode { Device, Desktop, Login };

QByteArray sessionFloodLoginBytes(const ClientType &clientType, const QString &deviceToken)
{
    return frameOf(client_server_protocol::HandshakeRequest(1, 21, HostPort(), {}))
        + frameOf(client_server_protocol::LoginRequest(
            2, QStringLiteral("member1"), QStringLiteral("pw1"), clientType, deviceToken, true));
}

// One login on a connection of its own; calls done with its outcome once it is answered (or
// the connection failed), after which it closes.
class SessionFloodLogin : public QObject
{
public:
    SessionFloodLogin(quint16 port, const QByteArray &loginBytes, std::function<void(bool)> done)
        : m_done(std::move(done))
    {
        m_socket.setSslConfiguration(tlsConfiguration());
        connect(&m_socket, &QSslSocket::encrypted, this, [this, loginBytes] { m_socket.write(loginBytes); });
        connect(&m_socket, &QSslSocket::readyRead, this, [this] {
            m_buffer += m_socket.readAll();
            bool isLoggedIn = false;
            if (takeFrameTypes(&m_buffer, &isLoggedIn).contains(NetworkMessageType::LoginResponse))
                finish(isLoggedIn);
        });
        connect(&m_socket, &QSslSocket::errorOccurred, this, [this] { finish(false); });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

private:
    void finish(bool isOk)
    {
        if (m_isDone)
            return;
        m_isDone = true;
        m_socket.abort();
        m_done(isOk);
        deleteLater();
    }

    QSslSocket m_socket {this};
    QByteArray m_buffer;
    std::function<void(bool)> m_done;
    bool m_isDone = false;
};

// The flood: COUNT logins, SessionFloodWindow connections at a time.
class SessionFlood
{
public:
    SessionFlood(quint16 port, SessionFloodMode mode, qint64 count, std::function<void()> finished)
        : m_port(port)
        , m_mode(mode)
        , m_count(count)
        , m_finished(std::move(finished))
    { }

    void start()
    {
        m_startNs = nowNs();
        for (int i = 0; i < SessionFloodWindow && m_started < m_count; ++i)
            startNext();
    }

    QByteArray resultLine() const
    {
        const qint64 totalNs = m_answerNs.empty() ? 0 : m_answerNs.back() - m_startNs;
        const size_t span = std::min(SessionFloodRateSpan, m_answerNs.size());
        double first = 0;
        double last = 0;
        if (span > 0) {
            first = double(span) * 1e9 / double(qMax<qint64>(1, m_answerNs[span - 1] - m_startNs));
            const size_t from = m_answerNs.size() - span;
            const qint64 before = from == 0 ? m_startNs : m_answerNs[from - 1];
            last = double(span) * 1e9 / double(qMax<qint64>(1, m_answerNs.back() - before));
        }
        return "result " + QByteArray::number(m_ok) + ' ' + QByteArray::number(m_failed) + ' '
            + QByteArray::number(totalNs) + ' ' + QByteArray::number(qint64(first)) + ' '
            + QByteArray::number(qint64(last));
    }

private:
    void startNext()
    {
        const qint64 index = m_started++;
        const bool isDevice = m_mode == SessionFloodMode::Device;
        new SessionFloodLogin(m_port,
            sessionFloodLoginBytes(isDevice ? ClientType::Android : ClientType::LinuxDesktop,
                isDevice ? QStringLiteral("flood-device-%1").arg(index) : QString()),
            [this](bool isOk) { onAnswered(isOk); });
    }

    void onAnswered(bool isOk)
    {
        m_answerNs.push_back(nowNs());
        ++(isOk ? m_ok : m_failed);
        if (m_started < m_count)
            startNext();
        else if (m_ok + m_failed == m_count)
            m_finished();
    }

    const quint16 m_port;
    const SessionFloodMode m_mode;
    const qint64 m_count;
    const std::function<void()> m_finished;
    qint64 m_startNs = 0;
    qint64 m_started = 0;
    qint64 m_ok = 0;
    qint64 m_failed = 0;
    std::vector<qint64> m_answerNs;
};

// The login mode: "go PORT" on standard input starts one desktop login of member1.
void watchForPort(QSocketNotifier *input, std::function<void(quint16)> onGo)
{
    QObject::connect(input, &QSocketNotifier::activated, QCoreApplication::instance(),
        [input, onGo = std::move(onGo), hasGone = false]() mutable {
            char line[64];
            const ssize_t size = ::read(STDIN_FILENO, line, sizeof line);
            if (size <= 0) {
                input->setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            const QList<QByteArray> words = QByteArray(line, int(size)).trimmed().split(' ');
            if (hasGone || words.size() != 2 || words[0] != "go")
                return;
            hasGone = true;
            onGo(quint16(words[1].toUInt()));
        });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"device", "desktop", "login"}, {"COUNT"}))
        return 2;
    const auto mode = SessionFloodMode(arguments.mode);
    OpenFileLimit::raiseToHardLimit();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);

    if (mode == SessionFloodMode::Login) {
        qint64 goNs = 0;
        watchForPort(&input, [&goNs](quint16 port) {
            goNs = nowNs();
            new SessionFloodLogin(
                port, sessionFloodLoginBytes(ClientType::LinuxDesktop, QString()), [&goNs](bool isOk) {
                    printLine("answer " + QByteArray::number(isOk ? 1 : 0) + ' '
                        + QByteArray::number(nowNs() - goNs));
                });
        });
        printLine("armed");
        return QCoreApplication::exec();
    }

    QThread pingerThread;
    std::unique_ptr<LoginBenchmarkPinger> pinger = startPingerOn(&pingerThread);
    std::vector<qint64> idleRoundTrips;
    SessionFlood flood(arguments.port, mode, arguments.numbers[0], [&] {
        const std::vector<qint64> floodRoundTrips = pinger->takeRoundTrips();
        printLine(flood.resultLine());
        printLine(pingLine(idleRoundTrips, floodRoundTrips));
    });
    QMetaObject::invokeMethod(pinger.get(), [&] {
        pinger->start(arguments.port, 2, tlsConfiguration(), QHostAddress(), [&](bool isLoggedIn) {
            onMainThread([&, isLoggedIn] {
                if (!isLoggedIn) {
                    printLine("failed pinger login");
                    return;
                }
                armAfterASecondOfPings(pinger.get(), &idleRoundTrips);
            });
        });
    });
    watchStandardInput(&input, [&] {
        pinger->takeRoundTrips();
        flood.start();
    });
    const int exitCode = QCoreApplication::exec();
    deleteOnThread(pinger, &pingerThread);
    return exitCode;
}
