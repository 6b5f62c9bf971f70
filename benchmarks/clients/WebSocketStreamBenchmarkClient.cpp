// The browser side of the WebSocket event-stream benchmark, in a process of its own.
//
//   sorbel_websocket_stream_bench_client PORT COOKIE_FILE
//       opens one WebSocket over TLS to wss://127.0.0.1:PORT/api/v1/events per line of
//       COOKIE_FILE (the value of the session cookie "SorbelUserSessionId") and prints "ready"
//       once every one is open. From then on it stamps, with the monotonic clock, every
//       "TextMessagesCreated" frame that arrives; when each stream has received one, it prints
//       "m" and the receipt times in nanoseconds, and starts the next round. It ends when its
//       standard input closes.

#include "OpenFileLimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkRequest>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QWebSocket>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct StreamBenchClientConnection
{
    std::unique_ptr<QWebSocket> socket;
    bool hasEventThisRound = false;
};

long long streamBenchNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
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

    std::vector<StreamBenchClientConnection> connections(static_cast<size_t>(count));
    int connected = 0;
    std::vector<long long> receipts;
    receipts.reserve(size_t(count));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);

    const auto onText = [&](StreamBenchClientConnection &connection, const QString &text) {
        if (connection.hasEventThisRound || !text.contains(QLatin1String("\"TextMessagesCreated\"")))
            return;
        connection.hasEventThisRound = true;
        receipts.push_back(streamBenchNowNs());
        if (int(receipts.size()) < count)
            return;
        std::string line = "m";
        for (const long long receipt : receipts)
            line += ' ' + std::to_string(receipt);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        receipts.clear();
        for (StreamBenchClientConnection &each : connections)
            each.hasEventThisRound = false;
    };

    // A window of handshakes at a time.
    const int window = 100;
    int started = 0;
    std::function<void()> startNext;
    startNext = [&] {
        if (started >= count)
            return;
        const int index = started++;
        StreamBenchClientConnection &connection = connections[size_t(index)];
        connection.socket = std::make_unique<QWebSocket>();
        QWebSocket *socket = connection.socket.get();
        socket->setSslConfiguration(configuration);
        QObject::connect(socket, &QWebSocket::connected, socket, [&startNext, &connected, count] {
            if (++connected == count) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
            startNext();
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
            [&onText, pointer = &connection](const QString &text) { onText(*pointer, text); });
        QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(port)));
        request.setRawHeader("Cookie", "SorbelUserSessionId=" + cookies[index]);
        socket->open(request);
    };
    for (int i = 0; i < window; ++i)
        startNext();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            application.quit();
    });
    return application.exec();
}
