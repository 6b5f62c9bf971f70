// The browser side of the WebSocket event-stream benchmark, in a process of its own.
//
//   sorbel_websocket_stream_bench_client PORT COOKIE_FILE
//       opens one WebSocket over TLS to wss://127.0.0.1:PORT/api/v1/events per line of
//       COOKIE_FILE (the value of the session cookie "SorbelUserSessionId") and prints "ready"
//       once every one is open. From then on it stamps, with the monotonic clock, every
//       "TextMessagesCreated" frame that arrives; when each stream has received one, it prints
//       "m" and the receipt times in nanoseconds, and starts the next round. It ends when its
//       standard input closes.

#include "BenchmarkClientRounds.h"
#include "OpenFileLimit.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

#include <cstdio>
#include <memory>
#include <vector>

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
