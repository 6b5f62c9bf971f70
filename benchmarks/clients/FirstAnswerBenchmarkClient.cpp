// The client side of the first-answer benchmark, in a process of its own.
//
//   sorbel_first_answer_bench_client interleave PORT BARE_PORT COUNT
//
// COUNT rounds, one connection at a time, each round two connections: a new TLS connection to
// the server at PORT that sends the frame handshake and the login of "member<round>" as it
// connects (written before the TLS handshake ends, they follow its end at once), timed from the
// TCP connect to the login's answer; then a new TLS connection to the bare TLS echo server at
// BARE_PORT that sends the same bytes, timed from the TCP connect to the first byte echoed.
// Each connection is closed before the next one starts. Then it prints
//   "result SERVER_P50_NS SERVER_P90_NS BARE_P50_NS BARE_P90_NS SERVER_TLS_P50_NS BARE_TLS_P50_NS FAILED"
// where the TLS figures are the times from the TCP connect to the end of the TLS handshake, and
// ends.

#include "BenchmarkClientArguments.h"
#include "BenchmarkTimes.h"
#include "LoginBenchmarkClient.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

using benchmark_support::nowNs;
using benchmark_support::percentile;
using client_server_protocol::NetworkMessageType;
using namespace login_bench_client;

class FirstAnswerRounds : public QObject
{
public:
    FirstAnswerRounds(quint16 port, quint16 barePort, int count)
        : m_port(port)
        , m_barePort(barePort)
        , m_count(count)
    { }

    void next()
    {
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket.release()->deleteLater();
        }
        if (m_round == 2 * m_count) {
            printResult();
            QCoreApplication::quit();
            return;
        }
        m_isToServer = m_round % 2 == 0;
        const int userId = m_round / 2 + 1;
        ++m_round;
        m_buffer.clear();
        m_socket = std::make_unique<QSslSocket>();
        m_socket->setSslConfiguration(tlsConfiguration());
        connect(m_socket.get(), &QSslSocket::encrypted, this,
            [this] { (m_isToServer ? m_serverTls : m_bareTls).push_back(nowNs() - m_startNs); });
        connect(m_socket.get(), &QSslSocket::readyRead, this, &FirstAnswerRounds::onReadyRead);
        connect(m_socket.get(), &QSslSocket::errorOccurred, this, [this] { end(false); });
        m_startNs = nowNs();
        m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_isToServer ? m_port : m_barePort);
        m_socket->write(loginBytes(userId));
    }

private:
    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        if (!m_isToServer) {
            end(true);
            return;
        }
        bool isLoggedIn = false;
        if (takeFrameTypes(&m_buffer, &isLoggedIn).contains(NetworkMessageType::LoginResponse))
            end(isLoggedIn);
    }

    void end(bool isOk)
    {
        if (!m_socket || m_isEnding)
            return;
        const qint64 elapsed = nowNs() - m_startNs;
        if (isOk)
            (m_isToServer ? m_server : m_bare).push_back(elapsed);
        else
            ++m_failed;
        // The next connection starts once this call has returned.
        m_isEnding = true;
        QTimer::singleShot(0, this, [this] {
            m_isEnding = false;
            next();
        });
    }

    void printResult() const
    {
        QByteArray line("result");
        for (const qint64 value : {percentile(m_server, 0.5), percentile(m_server, 0.9),
                 percentile(m_bare, 0.5), percentile(m_bare, 0.9), percentile(m_serverTls, 0.5),
                 percentile(m_bareTls, 0.5), qint64(m_failed)})
            line += ' ' + QByteArray::number(value);
        printLine(line);
    }

    const quint16 m_port;
    const quint16 m_barePort;
    const int m_count;
    int m_round = 0;
    bool m_isToServer = true;
    bool m_isEnding = false;
    qint64 m_startNs = 0;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    std::vector<qint64> m_server;
    std::vector<qint64> m_bare;
    std::vector<qint64> m_serverTls;
    std::vector<qint64> m_bareTls;
    int m_failed = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(argv[0], {"interleave"}, {"BARE_PORT", "COUNT"}))
        return 2;
    FirstAnswerRounds rounds(arguments.port, quint16(arguments.numbers[0]), int(arguments.numbers[1]));
    QTimer::singleShot(0, &rounds, [&rounds] { rounds.next(); });
    return QCoreApplication::exec();
}
