// The browser side of the WebSocket event-stream benchmark, in a process of its own.
//
//   sorbel_websocket_stream_bench_client PORT COOKIE_FILE
//       opens one WebSocket over TLS to wss://127.0.0.1:PORT/api/v1/events per line of
//       COOKIE_FILE (the value of the session cookie "SorbelUserSessionId") and prints "ready"
//       once every one is open. From then on it stamps, with the monotonic clock, every
//       "TextMessagesCreated" frame that arrives; when each stream has received one, it prints
//       "m" and the receipt times in nanoseconds, and starts the next round. It ends when its
//       standard input closes.
//
//   sorbel_websocket_stream_bench_client unread PORT COOKIE_FILE ADDRESSES FIRST_ADDRESS
//   sorbel_websocket_stream_bench_client honest PORT COOKIE_FILE ADDRESSES FIRST_ADDRESS PING_MS
//       open one stream per line of COOKIE_FILE on a raw TLS socket, the streams spread over
//       ADDRESSES source addresses from 127.0.0.FIRST_ADDRESS on. An unread stream reads
//       nothing after its upgrade (its receive buffer holds 4 KiB). An honest one reads
//       everything as a browser does: it answers the server's pings, answers a close, counts
//       the "TextMessagesCreated" events and their latency from the "@ts=" stamp (the
//       monotonic clock's nanoseconds) in the message's text; with PING_MS above 0 it pings at
//       that interval, as a page's heartbeat, and measures the round trips. Prints
//       "ready UPGRADED" once every stream is upgraded or has ended. Commands on its standard
//       input: "start" (the counts begin), "count" ("established N": upgraded streams that the
//       system holds as established), "report" ("report OPEN EVENTS LAT_P50 LAT_P99 LAT_MAX
//       PINGS RTT_P50 RTT_P99 RTT_MAX", microseconds), "probe" (every stream reads again and
//       pings; after 3 s "open N": those not ended). It ends when its standard input closes.

#include "BenchmarkClientRounds.h"
#include "OpenFileLimit.h"
#include "WebSocketServerFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocket>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The system's state of an established TCP connection (TCP_ESTABLISHED).
constexpr int TcpStateEstablished = 1;

// A frame from the browser: masked, final, with the opcode and payload.
QByteArray maskedFrame(int opCode, const QByteArray &payload)
{
    static const char mask[4] = {'\x1b', '\x52', '\x7c', '\x09'};
    QByteArray frame(1, char(0x80 | opCode));
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((payload.size() >> 8) & 0xFF));
        frame.append(char(payload.size() & 0xFF));
    }
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 percentileOf(std::vector<qint64> values, double fraction)
{
    if (values.empty())
        return -1;
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    std::nth_element(values.begin(), values.begin() + qsizetype(index), values.end());
    return values[index];
}

void printLine(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

// The streams of the unread and honest modes, each on a raw TLS socket bound to its source
// address.
class RawStreamClients
{
public:
    enum class Kind { Unread, Honest };

    RawStreamClients(Kind kind, quint16 port, const QList<QByteArray> &cookies, int addresses,
        int firstAddress, int pingIntervalMillis)
        : m_kind(kind)
        , m_input(0, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, &m_parent, [this] { onInput(); });
        m_streams.resize(size_t(cookies.size()));
        for (qsizetype i = 0; i < cookies.size(); ++i) {
            open(int(i), port, cookies[i],
                QHostAddress(QStringLiteral("127.0.0.%1").arg(firstAddress + i % addresses)));
        }
        if (pingIntervalMillis > 0) {
            // A page's heartbeat: one ping at a time, its round trip measured.
            m_pingTimer.setParent(&m_parent);
            QObject::connect(&m_pingTimer, &QTimer::timeout, &m_parent, [this] { ping(); });
            m_pingTimer.start(pingIntervalMillis);
        }
    }

private:
    struct Stream
    {
        QSslSocket *socket = nullptr;
        QByteArray input;
        QByteArray message;
        bool isUpgraded = false;
        bool isEnded = false;
        bool isReading = true;
        int closeCode = 0;
    };

    void open(int index, quint16 port, const QByteArray &cookie, const QHostAddress &source)
    {
        auto *socket = new QSslSocket(&m_parent);
        m_streams[size_t(index)].socket = socket;
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->bind(source);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, cookie] {
            socket->write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\nCookie: SorbelUserSessionId="
                + cookie + "\r\n\r\n");
        });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, index] { onReadyRead(index); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [this, index] { end(index); });
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this, index] { end(index); });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    void onReadyRead(int index)
    {
        Stream &stream = m_streams[size_t(index)];
        if (!stream.isReading)
            return;
        stream.input += stream.socket->readAll();
        qsizetype at = 0;
        if (!stream.isUpgraded) {
            const qsizetype headEnd = stream.input.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            if (!stream.input.startsWith("HTTP/1.1 101")) {
                stream.socket->abort();
                return;
            }
            stream.isUpgraded = true;
            ++m_upgraded;
            at = headEnd + 4;
            if (m_kind == Kind::Unread) {
                // From here on nothing is read: what the server sends fills the receive
                // window and then waits in the server.
                stream.isReading = false;
                stream.socket->setReadBufferSize(4096);
                stream.input.clear();
                settle();
                return;
            }
            settle();
        }
        bool isFinal = false;
        int opCode = 0;
        QByteArray payload;
        while (takeWebSocketServerFrame(stream.input, &at, &isFinal, &opCode, &payload))
            onFrame(stream, isFinal, opCode, payload);
        stream.input.remove(0, at);
    }

    void onFrame(Stream &stream, bool isFinal, int opCode, const QByteArray &payload)
    {
        switch (opCode) {
        case 0x0:
        case 0x1:
            stream.message += payload;
            if (isFinal) {
                onMessage(stream.message);
                stream.message.clear();
            }
            return;
        case 0x8:
            stream.closeCode = payload.size() >= 2 ? (uchar(payload[0]) << 8) | uchar(payload[1]) : 1005;
            stream.socket->write(maskedFrame(0x8, payload.left(2)));
            stream.socket->disconnectFromHost();
            return;
        case 0x9:
            // A browser answers the server's pings.
            stream.socket->write(maskedFrame(0xA, payload));
            return;
        case 0xA:
            if (payload.size() == 8) {
                qint64 sentAt = 0;
                std::memcpy(&sentAt, payload.constData(), sizeof(sentAt));
                m_roundTrips.push_back(monotonicNs() - sentAt);
            }
            return;
        default:
            return;
        }
    }

    void onMessage(const QByteArray &text)
    {
        if (!text.contains("\"TextMessagesCreated\""))
            return;
        ++m_events;
        // The benchmark stamps every message's text with the monotonic clock of its posting.
        const qsizetype at = text.indexOf("@ts=");
        if (at < 0)
            return;
        qint64 postedAt = 0;
        for (qsizetype i = at + 4; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            postedAt = postedAt * 10 + (text[i] - '0');
        m_latencies.push_back(monotonicNs() - postedAt);
    }

    void ping()
    {
        const qint64 now = monotonicNs();
        for (Stream &stream : m_streams) {
            if (stream.isUpgraded && !stream.isEnded && stream.isReading)
                stream.socket->write(maskedFrame(0x9, QByteArray(reinterpret_cast<const char *>(&now), 8)));
        }
    }

    void end(int index)
    {
        Stream &stream = m_streams[size_t(index)];
        if (stream.isEnded)
            return;
        stream.isEnded = true;
        ++m_ended;
        settle();
    }

    // Every stream upgraded or ended: "ready UPGRADED".
    void settle()
    {
        if (m_isReady || m_upgraded + countEndedBeforeUpgrade() < int(m_streams.size()))
            return;
        m_isReady = true;
        printLine("ready " + QByteArray::number(m_upgraded));
    }

    int countEndedBeforeUpgrade() const
    {
        int count = 0;
        for (const Stream &stream : m_streams)
            count += stream.isEnded && !stream.isUpgraded ? 1 : 0;
        return count;
    }

    // Upgraded streams whose connection the system still holds as established: a stream that
    // reads nothing learns of its end only there.
    int establishedCount() const
    {
        int count = 0;
        for (const Stream &stream : m_streams) {
            tcp_info info {};
            socklen_t size = sizeof(info);
            const qintptr descriptor = stream.socket->socketDescriptor();
            if (stream.isUpgraded && !stream.isEnded && descriptor >= 0
                && ::getsockopt(int(descriptor), IPPROTO_TCP, TCP_INFO, &info, &size) == 0
                && info.tcpi_state == TcpStateEstablished)
                ++count;
        }
        return count;
    }

    int openCount() const
    {
        int count = 0;
        for (const Stream &stream : m_streams)
            count += stream.isUpgraded && !stream.isEnded && stream.closeCode == 0 ? 1 : 0;
        return count;
    }

    void onInput()
    {
        char buffer[256];
        const ssize_t size = ::read(0, buffer, sizeof(buffer));
        if (size <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_command += QByteArray(buffer, size);
        qsizetype end = -1;
        while ((end = m_command.indexOf('\n')) >= 0) {
            const QByteArray command = m_command.left(end).trimmed();
            m_command.remove(0, end + 1);
            onCommand(command);
        }
    }

    void onCommand(const QByteArray &command)
    {
        if (command == "start") {
            m_events = 0;
            m_latencies.clear();
            m_roundTrips.clear();
            printLine("started");
        } else if (command == "count") {
            printLine("established " + QByteArray::number(establishedCount()));
        } else if (command == "report") {
            // Events in total; their latency, and the pings' round trips, in microseconds:
            // p50, p99, max.
            printLine("report " + QByteArray::number(openCount()) + ' ' + QByteArray::number(m_events) + ' '
                + QByteArray::number(percentileOf(m_latencies, 0.5) / 1000) + ' '
                + QByteArray::number(percentileOf(m_latencies, 0.99) / 1000) + ' '
                + QByteArray::number(percentileOf(m_latencies, 1.0) / 1000) + ' '
                + QByteArray::number(qint64(m_roundTrips.size())) + ' '
                + QByteArray::number(percentileOf(m_roundTrips, 0.5) / 1000) + ' '
                + QByteArray::number(percentileOf(m_roundTrips, 0.99) / 1000) + ' '
                + QByteArray::number(percentileOf(m_roundTrips, 1.0) / 1000));
        } else if (command == "probe") {
            // The streams read again and ping once: those the server still serves stay, those
            // it has cut off end once what it sent before is read.
            for (size_t i = 0; i < m_streams.size(); ++i) {
                Stream &stream = m_streams[i];
                if (!stream.isUpgraded || stream.isEnded)
                    continue;
                stream.isReading = true;
                stream.socket->setReadBufferSize(0);
                stream.socket->write(maskedFrame(0x9, QByteArray(8, '\0')));
                onReadyRead(int(i));
            }
            QTimer::singleShot(
                3000, &m_parent, [this] { printLine("open " + QByteArray::number(openCount())); });
        }
    }

    QObject m_parent;
    Kind m_kind;
    QSocketNotifier m_input;
    QTimer m_pingTimer;
    QByteArray m_command;
    std::vector<Stream> m_streams;
    int m_upgraded = 0;
    int m_ended = 0;
    bool m_isReady = false;
    qint64 m_events = 0;
    std::vector<qint64> m_latencies;
    std::vector<qint64> m_roundTrips;
};

int runRawStreams(const QStringList &arguments)
{
    QFile cookieFile(arguments[3]);
    if (!cookieFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments[3]));
        return 2;
    }
    QList<QByteArray> cookies;
    for (const QByteArray &line : cookieFile.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            cookies.append(line.trimmed());
    }
    OpenFileLimit::raiseToHardLimit();
    const bool isHonest = arguments[1] == QLatin1String("honest");
    RawStreamClients clients(isHonest ? RawStreamClients::Kind::Honest : RawStreamClients::Kind::Unread,
        quint16(arguments[2].toUInt()), cookies, qMax(1, arguments[4].toInt()), qMax(2, arguments[5].toInt()),
        isHonest ? arguments[6].toInt() : 0);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if ((arguments.size() == 6 && arguments[1] == QLatin1String("unread"))
        || (arguments.size() == 7 && arguments[1] == QLatin1String("honest")))
        return runRawStreams(arguments);
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s PORT COOKIE_FILE\n", argv[0]);
        return 2;
    }
    const quint16 port = quint16(arguments[1].toUInt());
    QFile cookieFile(arguments[2]);
    if (!cookieFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments[2]));
        return 2;
    }
    QList<QByteArray> cookies;
    for (const QByteArray &line : cookieFile.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            cookies.append(line.trimmed());
    }
    const int count = int(cookies.size());
    OpenFileLimit::raiseToHardLimit();

    std::vector<std::unique_ptr<QWebSocket>> sockets(static_cast<size_t>(count));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    std::unique_ptr<BenchmarkClientRounds> rounds;
    rounds = std::make_unique<BenchmarkClientRounds>(count, [&](int index) {
        sockets[size_t(index)] = std::make_unique<QWebSocket>();
        QWebSocket *socket = sockets[size_t(index)].get();
        socket->setSslConfiguration(configuration);
        QObject::connect(socket, &QWebSocket::connected, socket, [&rounds] { rounds->connectionOpened(); });
        QObject::connect(
            socket, &QWebSocket::textMessageReceived, socket, [&rounds, index](const QString &text) {
                if (text.contains(QLatin1String("\"TextMessagesCreated\"")))
                    rounds->eventReceived(index);
            });
        QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(port)));
        request.setRawHeader("Cookie", "SorbelUserSessionId=" + cookies[index]);
        socket->open(request);
    });
    // A window of handshakes at a time.
    rounds->start(100);
    return application.exec();
}
