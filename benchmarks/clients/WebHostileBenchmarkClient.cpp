// The peers of the hostile web benchmarks, in a process of their own; every connection is
// TLS to 127.0.0.1:PORT from the loopback source address given.
//
//   sorbel_web_hostile_bench_client cut PORT SOURCE SHAPES_FILE
//       SHAPES_FILE holds one request a line in base64. On "x SHAPE CUT" (standard input) it
//       opens a connection and writes the request's first CUT bytes; when CUT is less than
//       the request, it prints "first LOCAL_PORT" once they have left, waits for "go" and
//       writes the rest. It prints "answer BASE64 ERROR TRACE" with all the server answered
//       until it closed the connection or sent a whole answer that closes it (at most 60 s),
//       the socket's error code and the exchange's events with their times.
//   sorbel_web_hostile_bench_client hold PORT SOURCE TOKEN COUNT SIZE SHORT
//       COUNT posts of a JSON body with "Content-Length: SIZE" to /api/v1/rooms/1/messages
//       with the bearer TOKEN, each sending all but SHORT bytes of its body, then nothing.
//   sorbel_web_hostile_bench_client spool PORT SOURCE TOKEN COUNT SIZE
//       COUNT multipart uploads to /api/v1/share-files?roomId=1 without Content-Length,
//       each sending a file part of SIZE bytes and never its end.
//       Both print "status closed N answers STATUS,..." on "status": the connections the
//       server closed and the statuses of its answers.
//   sorbel_web_hostile_bench_client honest KIND PORT SOURCE TOKEN COUNT
//       On each "go" line, COUNT requests at once, each on a connection of its own: KIND
//       "login" (member5/pw5 to /api/v1/login), "post" (a short message to room 1), "upload"
//       (a 10,000-byte file to /api/v1/share-files?roomId=1, with Content-Length) or "page"
//       (GET /static/js/app.js). Prints "honest OK COUNT WORST_NS P50_NS" once every request
//       is answered or 30 s have passed (OK: answers with status 200).
//   sorbel_web_hostile_bench_client pipeline PORT FIRST_ADDRESS ADDRESSES CONNECTIONS REQUESTS
//       CONNECTIONS connections spread over ADDRESSES source addresses 127.0.A.B from
//       127.0.FIRST_ADDRESS on, each writing REQUESTS pipelined GET /static/js/app.js at once
//       and reading nothing.
//   sorbel_web_hostile_bench_client ws PORT SOURCE COOKIE
//       Opens the event stream with the session cookie, stops reading and pings (125-byte
//       payloads, up to 256 MiB) until told "read", then reads everything until the server
//       closes. Prints "ws LAST_OPCODE CLOSE_CODE PONGS WHOLE" (WHOLE: 1 when
//       every frame before the last is a whole pong).
//   sorbel_web_hostile_bench_client get PORT SOURCE TOKEN CONNECTIONS PATH
//       CONNECTIONS connections that each send one GET PATH with the bearer TOKEN and read
//       nothing. Prints "ready N" once N have sent theirs; on "count", "open N".
//   sorbel_web_hostile_bench_client streams PORT FIRST_ADDRESS ADDRESSES COOKIE COUNT
//       COUNT event streams with the session cookie over ADDRESSES source addresses from
//       127.0.FIRST_ADDRESS on, each pinging (125-byte payloads, up to 8 MiB) and reading
//       nothing. Prints "ready N" once N have sent their upgrade; on "count", "open N".
//
// Every mode prints "ready" once its connections are open and its bytes on the way; it ends
// when standard input closes.

#include "BenchmarkTimes.h"
#include "OpenFileLimit.h"
#include "WebSocketServerFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using benchmark_support::nowNs;

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QSslSocket *openSocket(QObject *parent, quint16 port, const QHostAddress &source)
{
    auto *socket = new QSslSocket(parent);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->bind(source);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    return socket;
}

bool isFlushed(const QSslSocket *socket)
{
    return socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0;
}

// Writes the head once the socket is encrypted, then keeps its write buffer topped up with
// the body's bytes from a block, a megabyte at a time, until total bytes have gone.
void feed(QSslSocket *socket, const QByteArray &head, qint64 total, const QByteArray &block)
{
    auto sent = std::make_shared<qint64>(-1);
    auto top = [socket, head, total, block, sent] {
        if (*sent < 0) {
            socket->write(head);
            *sent = 0;
        }
        while (*sent < total && socket->bytesToWrite() < 1048576) {
            const qint64 n = qMin<qint64>(block.size(), total - *sent);
            socket->write(block.constData(), n);
            *sent += n;
        }
    };
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, top);
    QObject::connect(socket, &QSslSocket::encrypted, socket, top);
}

QByteArray jsonHead(const QByteArray &path, const QByteArray &token, qint64 length)
{
    QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.isEmpty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

QByteArray uploadRequest(const QByteArray &token, qint64 size, bool withLength)
{
    const QByteArray partHead
        = "--HostileB\r\nContent-Disposition: form-data; name=\"file\"; filename=\"f.bin\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\n";
    const QByteArray tail = "\r\n--HostileB--\r\n";
    QByteArray head = "POST /api/v1/share-files?roomId=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Authorization: Bearer "
        + token + "\r\nContent-Type: multipart/form-data; boundary=HostileB\r\n";
    if (withLength) {
        head += "Content-Length: " + QByteArray::number(partHead.size() + size + tail.size()) + "\r\n";
        return head + "\r\n" + partHead + QByteArray(size, 'u') + tail;
    }
    return head + "\r\n" + partHead;
}

int statusOf(const QByteArray &answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// Whether the bytes hold a whole answer with a Content-Length.
bool isWholeAnswer(const QByteArray &bytes)
{
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QByteArray head = bytes.left(headEnd).toLower();
    const qsizetype field = head.indexOf("content-length:");
    if (field < 0)
        return true;
    const qint64 length = head.mid(field + 15).split('\r').first().trimmed().toLongLong();
    return bytes.size() >= headEnd + 4 + length;
}

void watchInput(QSocketNotifier *notifier, const std::function<void(const QByteArray &)> &onLine)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [buffer, onLine] {
        char bytes[4096];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof(bytes));
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        buffer->append(bytes, n);
        qsizetype end;
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QByteArray line = buffer->left(end).trimmed();
            buffer->remove(0, end + 1);
            onLine(line);
        }
    });
}

// The exchanges of the cut mode, one at a time.
class CutRunner
{
public:
    CutRunner(quint16 port, const QHostAddress &source, QList<QByteArray> shapes)
        : m_port(port)
        , m_source(source)
        , m_shapes(std::move(shapes))
    { }

    void onLine(const QByteArray &line)
    {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "x" && words.size() == 3) {
            start(m_shapes.value(words[1].toInt()), words[2].toLongLong());
        } else if (words.value(0) == "go" && m_socket != nullptr && m_isFirstReported) {
            trace("go");
            m_socket->write(m_input.mid(m_cut));
        }
    }

private:
    void start(const QByteArray &input, qint64 cut)
    {
        m_input = input;
        m_cut = cut;
        m_answer.clear();
        m_isDone = false;
        m_isFirstReported = false;
        m_trace.clear();
        m_startNs = nowNs();
        m_socket = openSocket(&m_parent, m_port, m_source);
        QSslSocket *socket = m_socket;
        QObject::connect(socket, &QSslSocket::encrypted, socket, [this, socket] {
            socket->write(m_input.left(m_cut));
            if (m_cut < m_input.size())
                waitFlushedThenReport(socket);
        });
        // The answer is complete with the response that says the server closes.
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            const QByteArray bytes = socket->readAll();
            trace("read" + QByteArray::number(bytes.size()));
            m_answer += bytes;
            if (isWholeAnswer(m_answer) && m_answer.toLower().contains("\r\nconnection: close\r\n"))
                finish(socket);
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
            trace("disconnected");
            finish(socket);
        });
        QObject::connect(socket, &QSslSocket::errorOccurred, socket, [this, socket] {
            trace("error" + QByteArray::number(int(socket->error())));
            if (socket->state() == QAbstractSocket::UnconnectedState)
                finish(socket);
        });
        QTimer::singleShot(60000, socket, [this, socket] { finish(socket); });
    }

    void waitFlushedThenReport(QSslSocket *socket)
    {
        // An exchange that ended meanwhile has given its answer instead.
        if (m_isDone || socket != m_socket)
            return;
        if (isFlushed(socket)) {
            m_isFirstReported = true;
            trace("flushed");
            printLine("first " + QByteArray::number(socket->localPort()));
            return;
        }
        QTimer::singleShot(1, socket, [this, socket] { waitFlushedThenReport(socket); });
    }

    void finish(QSslSocket *socket)
    {
        if (m_isDone || socket != m_socket)
            return;
        m_isDone = true;
        m_answer += socket->readAll();
        // After the answer: the socket's error code (-1 for none), for the diagnosis of a
        // connection that ended without one.
        printLine(
            "answer " + m_answer.toBase64() + ' ' + QByteArray::number(int(socket->error())) + ' ' + m_trace);
        m_socket = nullptr;
        socket->abort();
        socket->deleteLater();
    }

    void trace(const QByteArray &event)
    {
        m_trace += event + '@' + QByteArray::number((nowNs() - m_startNs) / 1000) + "us,";
    }

    QByteArray m_trace;
    qint64 m_startNs = 0;
    QObject m_parent;
    quint16 m_port;
    QHostAddress m_source;
    QList<QByteArray> m_shapes;
    QByteArray m_input;
    qint64 m_cut = 0;
    QByteArray m_answer;
    QSslSocket *m_socket = nullptr;
    bool m_isDone = false;
    bool m_isFirstReported = false;
};

// The honest mode's rounds: a request on a connection of its own each, all at once.
class HonestRunner
{
public:
    HonestRunner(QByteArray kind, quint16 port, const QHostAddress &source, QByteArray token, int count)
        : m_kind(std::move(kind))
        , m_port(port)
        , m_source(source)
        , m_token(std::move(token))
        , m_count(count)
    { }

    void round()
    {
        m_parent = std::make_unique<QObject>();
        m_times.clear();
        m_ok = 0;
        m_pending = m_count;
        m_isReported = false;
        const QByteArray request = requestBytes();
        for (int i = 0; i < m_count; ++i) {
            QSslSocket *socket = openSocket(m_parent.get(), m_port, m_source);
            auto answer = std::make_shared<QByteArray>();
            auto done = std::make_shared<bool>(false);
            const qint64 start = nowNs();
            QObject::connect(
                socket, &QSslSocket::encrypted, socket, [socket, request] { socket->write(request); });
            auto end = [this, socket, answer, done, start](bool isComplete) {
                if (*done)
                    return;
                *done = true;
                if (isComplete) {
                    m_times.push_back(nowNs() - start);
                    if (statusOf(*answer) == 200)
                        ++m_ok;
                }
                socket->abort();
                if (--m_pending == 0)
                    report();
            };
            QObject::connect(socket, &QSslSocket::readyRead, socket, [socket, answer, end] {
                *answer += socket->readAll();
                if (isWholeAnswer(*answer))
                    end(true);
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [end] { end(false); });
        }
        QTimer::singleShot(30000, m_parent.get(), [this] { report(); });
    }

private:
    QByteArray requestBytes() const
    {
        if (m_kind == "login") {
            const QByteArray body = "{\"userName\": \"member5\", \"password\": \"pw5\"}";
            return jsonHead("/api/v1/login", QByteArray(), body.size()) + body;
        }
        if (m_kind == "post") {
            const QByteArray body = "{\"content\": \"a short honest message\"}";
            return jsonHead("/api/v1/rooms/1/messages", m_token, body.size()) + body;
        }
        if (m_kind == "upload")
            return uploadRequest(m_token, 10000, true);
        return "GET /static/js/app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }

    void report()
    {
        if (m_isReported)
            return;
        m_isReported = true;
        std::vector<qint64> times = m_times;
        std::sort(times.begin(), times.end());
        const qint64 worst = int(times.size()) < m_count ? 30000000000LL : (times.empty() ? 0 : times.back());
        const qint64 median = times.empty() ? 0 : times[times.size() / 2];
        printLine("honest " + QByteArray::number(m_ok) + ' ' + QByteArray::number(m_count) + ' '
            + QByteArray::number(worst) + ' ' + QByteArray::number(median));
    }

    QByteArray m_kind;
    quint16 m_port;
    QHostAddress m_source;
    QByteArray m_token;
    int m_count;
    std::unique_ptr<QObject> m_parent;
    std::vector<qint64> m_times;
    int m_ok = 0;
    int m_pending = 0;
    bool m_isReported = false;
};

QByteArray maskedPing(const QByteArray &payload)
{
    static const char mask[4] = {'\x1b', '\x52', '\x7c', '\x09'};
    QByteArray frame(1, char(0x89));
    frame.append(char(0x80 | payload.size()));
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

int runWs(quint16 port, const QHostAddress &source, const QByteArray &cookie, QSocketNotifier *input)
{
    QObject parent;
    QSslSocket *socket = openSocket(&parent, port, source);
    QByteArray received;
    bool isUpgraded = false;
    bool isReading = true;
    qint64 sent = 0;
    QByteArray chunk;
    for (int i = 0; i < 500; ++i)
        chunk += maskedPing(QByteArray(125, 'p'));
    QTimer pump;
    auto report = [&] {
        pump.stop();
        received += socket->readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        qsizetype at = headEnd < 0 ? received.size() : headEnd + 4;
        int opCode = -1;
        int lastOpCode = -1;
        QByteArray payload;
        QByteArray lastPayload;
        qint64 pongs = 0;
        bool isWhole = true;
        bool isFirst = true;
        bool isFinal = true;
        while (takeWebSocketServerFrame(received, &at, &isFinal, &opCode, &payload)) {
            if (!isFirst && lastOpCode != 0xA)
                isWhole = false;
            isFirst = false;
            if (opCode == 0xA) {
                ++pongs;
                if (payload != QByteArray(125, 'p'))
                    isWhole = false;
            }
            lastOpCode = opCode;
            lastPayload = payload;
        }
        if (at != received.size())
            isWhole = false;
        const int closeCode = lastOpCode == 0x8 && lastPayload.size() >= 2
            ? (uchar(lastPayload[0]) << 8) | uchar(lastPayload[1])
            : 0;
        printLine("ws " + QByteArray::number(lastOpCode) + ' ' + QByteArray::number(closeCode) + ' '
            + QByteArray::number(pongs) + ' ' + QByteArray(isWhole ? "1" : "0"));
    };
    QObject::connect(socket, &QSslSocket::encrypted, socket, [&] {
        socket->write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\nCookie: SorbelUserSessionId="
            + cookie + "\r\n\r\n");
    });
    QObject::connect(socket, &QSslSocket::readyRead, socket, [&] {
        if (!isReading)
            return;
        received += socket->readAll();
        if (!isUpgraded && received.contains("\r\n\r\n")) {
            if (!received.startsWith("HTTP/1.1 101")) {
                printLine("failed: no upgrade");
                return;
            }
            isUpgraded = true;
            isReading = false;
            socket->setReadBufferSize(4096);
            printLine("ready");
            pump.start(1);
        }
    });
    QObject::connect(socket, &QSslSocket::disconnected, socket, [&] { report(); });
    pump.callOnTimeout([&] {
        if (isReading)
            return;
        if (isFlushed(socket) && sent < 256 * 1048576LL) {
            socket->write(chunk);
            sent += chunk.size();
        }
    });
    // Told that the limit is hit: read what the server sent, up to its close.
    watchInput(input, [&](const QByteArray &line) {
        if (line != "read")
            return;
        pump.stop();
        isReading = true;
        socket->setReadBufferSize(0);
        received += socket->readAll();
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    OpenFileLimit::raiseToHardLimit();
    const QStringList args = application.arguments();
    const QString mode = args.value(1);
    const quint16 port = quint16(args.value(2).toUInt());
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject parent;

    if (mode == QLatin1String("cut") && args.size() == 5) {
        QFile file(args[4]);
        if (!file.open(QIODevice::ReadOnly)) {
            printLine("failed: no shapes");
            return 1;
        }
        QList<QByteArray> shapes;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                shapes.append(QByteArray::fromBase64(line.trimmed()));
        }
        CutRunner runner(port, QHostAddress(args[3]), shapes);
        watchInput(&input, [&runner](const QByteArray &line) { runner.onLine(line); });
        printLine("ready");
        return QCoreApplication::exec();
    }
    if ((mode == QLatin1String("hold") && args.size() == 8)
        || (mode == QLatin1String("spool") && args.size() == 7)) {
        const QHostAddress source(args[3]);
        const QByteArray token = args[4].toLatin1();
        const int count = args[5].toInt();
        const qint64 size = args[6].toLongLong();
        const bool isSpool = mode == QLatin1String("spool");
        const qint64 toSend = isSpool ? size : size - args[7].toLongLong();
        const QByteArray block(1048576, isSpool ? 's' : 'h');
        int encrypted = 0;
        int closed = 0;
        QByteArray statuses;
        for (int i = 0; i < count; ++i) {
            QSslSocket *socket = openSocket(&parent, port, source);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&] {
                if (++encrypted == count)
                    printLine("ready");
            });
            QObject::connect(socket, &QSslSocket::readyRead, socket,
                [&, socket] { statuses += QByteArray::number(statusOf(socket->readAll())) + ','; });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [&] { ++closed; });
            feed(socket,
                isSpool ? uploadRequest(token, size, false)
                        : jsonHead("/api/v1/rooms/1/messages", token, size),
                toSend, block);
        }
        // "status": the connections that the server closed, and the statuses of its answers.
        watchInput(&input, [&](const QByteArray &line) {
            if (line == "status")
                printLine("status closed " + QByteArray::number(closed) + " answers " + statuses);
        });
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("honest") && args.size() == 7) {
        HonestRunner runner(args[2].toLatin1(), quint16(args[3].toUInt()), QHostAddress(args[4]),
            args[5].toLatin1(), args[6].toInt());
        watchInput(&input, [&runner](const QByteArray &line) {
            if (line == "go")
                runner.round();
        });
        printLine("ready");
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("pipeline") && args.size() == 7) {
        const int firstAddress = args[3].toInt();
        const int addresses = args[4].toInt();
        const int connections = args[5].toInt();
        const int requests = args[6].toInt();
        QByteArray pipeline;
        for (int i = 0; i < requests; ++i)
            pipeline += "GET /static/js/app.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n";
        int encrypted = 0;
        int closed = 0;
        for (int i = 0; i < connections; ++i) {
            const int address = firstAddress + i % addresses;
            const QHostAddress source(
                QStringLiteral("127.0.%1.%2").arg(address / 250).arg(address % 250 + 2));
            QSslSocket *socket = openSocket(&parent, port, source);
            socket->setReadBufferSize(4096);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket] {
                socket->write(pipeline);
                if (++encrypted == connections)
                    printLine("ready " + QByteArray::number(encrypted));
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [&] { ++closed; });
        }
        // Whatever did not open within the time is reported too.
        QTimer::singleShot(60000, &parent, [&] {
            if (encrypted < connections)
                printLine("ready " + QByteArray::number(encrypted));
        });
        watchInput(&input, [&](const QByteArray &line) {
            if (line == "count")
                printLine("open " + QByteArray::number(encrypted - closed));
        });
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("get") && args.size() == 7) {
        const QHostAddress source(args[3]);
        const int connections = args[5].toInt();
        const QByteArray request = "GET " + args[6].toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\nAuthorization: Bearer "
            + args[4].toLatin1() + "\r\n\r\n";
        int sent = 0;
        int closed = 0;
        for (int i = 0; i < connections; ++i) {
            QSslSocket *socket = openSocket(&parent, port, source);
            socket->setReadBufferSize(4096);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket] {
                socket->write(request);
                if (++sent == connections)
                    printLine("ready " + QByteArray::number(sent));
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [&] { ++closed; });
        }
        watchInput(&input, [&](const QByteArray &line) {
            if (line == "count")
                printLine("open " + QByteArray::number(sent - closed));
        });
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("streams") && args.size() == 7) {
        const int firstAddress = args[3].toInt();
        const int addresses = args[4].toInt();
        const QByteArray cookie = args[5].toLatin1();
        const int count = args[6].toInt();
        QByteArray chunk;
        for (int i = 0; i < 500; ++i)
            chunk += maskedPing(QByteArray(125, 'p'));
        constexpr qint64 pingBytes = 8 * 1048576;
        int upgraded = 0;
        int closed = 0;
        for (int i = 0; i < count; ++i) {
            const int address = firstAddress + i % addresses;
            const QHostAddress source(
                QStringLiteral("127.0.%1.%2").arg(address / 250).arg(address % 250 + 2));
            QSslSocket *socket = openSocket(&parent, port, source);
            socket->setReadBufferSize(4096);
            auto sent = std::make_shared<qint64>(-1);
            auto top = [socket, sent, &chunk] {
                while (*sent >= 0 && *sent < pingBytes && socket->bytesToWrite() < 262144) {
                    socket->write(chunk);
                    *sent += chunk.size();
                }
            };
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket, sent, top] {
                socket->write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                              "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\nCookie: SorbelUserSessionId="
                    + cookie + "\r\n\r\n");
                *sent = 0;
                // The pings start once the server has had the upgrade.
                QTimer::singleShot(500, socket, top);
                if (++upgraded == count)
                    printLine("ready " + QByteArray::number(upgraded));
            });
            QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, top);
            QObject::connect(socket, &QSslSocket::disconnected, socket, [&] { ++closed; });
        }
        watchInput(&input, [&](const QByteArray &line) {
            if (line == "count")
                printLine("open " + QByteArray::number(upgraded - closed));
        });
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("ws") && args.size() == 5) {
        return runWs(port, QHostAddress(args[3]), args[4].toLatin1(), &input);
    }
    std::fprintf(stderr, "usage: see the head of WebHostileBenchmarkClient.cpp\n");
    return 2;
}
