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
//   sorbel_websocket_stream_bench_client flood PORT COOKIE_FILE ADDRESSES PING_BYTES READING
//       opens one stream per line of COOKIE_FILE, the streams spread over ADDRESSES source
//       addresses from 127.0.0.2 on; each sends PING_BYTES of pings (125-byte payloads) once it
//       is upgraded. With READING 0 it never reads again (its receive buffer holds 4 KiB);
//       with 1 it reads and drops everything. Prints "ready UPGRADED" once every stream has
//       sent its pings or has ended. It ends when its standard input closes.

#include "BenchmarkClientRounds.h"
#include "OpenFileLimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QWebSocket>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QByteArray streamFloodMaskedPing()
{
    static const char mask[4] = {'\x1b', '\x52', '\x7c', '\x09'};
    const QByteArray payload(125, 'p');
    QByteArray frame(1, char(0x89));
    frame.append(char(0x80 | payload.size()));
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// The streams of the flood mode, each on a raw TLS socket.
class StreamFloodClients
{
public:
    StreamFloodClients(
        quint16 port, const QList<QByteArray> &cookies, int addresses, qint64 pingBytes, bool isReading)
        : m_pingBytes(pingBytes)
        , m_isReading(isReading)
        , m_chunk(streamFloodMaskedPing().repeated(512))
        , m_input(0, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, &m_parent, [this] {
            char buffer[256];
            if (::read(0, buffer, sizeof(buffer)) <= 0)
                QCoreApplication::quit();
        });
        m_streams.resize(size_t(cookies.size()));
        for (qsizetype i = 0; i < cookies.size(); ++i)
            open(int(i), port, cookies[i], QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % addresses)));
    }

private:
    struct Stream
    {
        QSslSocket *socket = nullptr;
        QByteArray head;
        qint64 sent = 0;
        bool isUpgraded = false;
        bool isDone = false;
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
        QObject::connect(
            socket, &QSslSocket::encryptedBytesWritten, socket, [this, index] { sendPings(index); });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [this, index] { finish(index); });
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this, index] { finish(index); });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    void onReadyRead(int index)
    {
        Stream &stream = m_streams[size_t(index)];
        if (stream.isUpgraded) {
            if (m_isReading)
                stream.socket->readAll();
            return;
        }
        stream.head += stream.socket->readAll();
        if (!stream.head.contains("\r\n\r\n"))
            return;
        if (!stream.head.startsWith("HTTP/1.1 101")) {
            finish(index);
            return;
        }
        stream.isUpgraded = true;
        ++m_upgraded;
        if (!m_isReading)
            stream.socket->setReadBufferSize(4096);
        sendPings(index);
    }

    void sendPings(int index)
    {
        Stream &stream = m_streams[size_t(index)];
        if (!stream.isUpgraded || stream.isDone)
            return;
        while (stream.sent < m_pingBytes && stream.socket->bytesToWrite() < 1048576) {
            stream.socket->write(m_chunk);
            stream.sent += m_chunk.size();
        }
        if (stream.sent >= m_pingBytes && stream.socket->bytesToWrite() == 0
            && stream.socket->encryptedBytesToWrite() == 0)
            finish(index);
    }

    void finish(int index)
    {
        Stream &stream = m_streams[size_t(index)];
        if (stream.isDone)
            return;
        stream.isDone = true;
        if (++m_done == int(m_streams.size())) {
            const QByteArray line = "ready " + QByteArray::number(m_upgraded) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
            std::fflush(stdout);
        }
    }

    QObject m_parent;
    const qint64 m_pingBytes;
    const bool m_isReading;
    const QByteArray m_chunk;
    QSocketNotifier m_input;
    std::vector<Stream> m_streams;
    int m_upgraded = 0;
    int m_done = 0;
};

int runStreamFlood(const QStringList &arguments)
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
    StreamFloodClients clients(quint16(arguments[2].toUInt()), cookies, qMax(1, arguments[4].toInt()),
        arguments[5].toLongLong(), arguments[6] == QLatin1String("1"));
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 7 && arguments[1] == QLatin1String("flood"))
        return runStreamFlood(arguments);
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
