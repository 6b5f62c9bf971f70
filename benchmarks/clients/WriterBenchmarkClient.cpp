// The client side of the concurrent-writers benchmark, in a process of its own.
//
//   sorbel_writer_bench_client PORT COUNT WRITERS MILLIS
//       opens COUNT TLS connections, sends one ping on each (its frame signature makes the
//       server take the connection) and prints "ready" once every one is encrypted. Every
//       connection drains what it receives. The first text-message-created event that reaches one
//       of the first WRITERS connections starts that writer: it sends a create-message request
//       to room 1, waits for its response, and sends the next, for MILLIS milliseconds. Once every
//       writer has stopped it prints "w", the number of answered requests, the time from the
//       first writer's start to the last writer's end and each answer's latency, in nanoseconds.
//       It ends when its standard input closes. Every connection pings every 15 s, so that a long
//       run on a busy machine does not meet the server's ping time-out.

#include "BenchmarkClientRounds.h"
#include "OpenFileLimit.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "text_message/create/CreateTextMessageRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

constexpr quint16 WriterBenchTextMessageCreatedEventType = 119;
constexpr qint64 WriterBenchRoomId = 1;

struct WriterBenchConnection
{
    std::unique_ptr<QSslSocket> socket;
    QByteArray received;
    bool isWriter = false;
    bool isWriting = false;
    bool isDone = false;
    qint32 requestId = 0;
    qint64 sentAtNs = 0;
};

quint16 writerBenchTypeOf(const QByteArray &payload)
{
    return payload.size() >= 2 ? quint16(quint8(payload[0]) | (quint8(payload[1]) << 8)) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: %s PORT COUNT WRITERS MILLIS\n", argv[0]);
        return 2;
    }
    const quint16 port = quint16(arguments[1].toUInt());
    const int count = arguments[2].toInt();
    const int writerCount = qMin(arguments[3].toInt(), count);
    const qint64 millis = arguments[4].toLongLong();
    OpenFileLimit::raiseToHardLimit();

    const QByteArray ping = DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
    std::vector<WriterBenchConnection> connections(static_cast<size_t>(count));
    QElapsedTimer clock;
    clock.start();
    qint64 firstStartNs = -1;
    qint64 lastEndNs = 0;
    int doneWriters = 0;
    std::vector<qint64> latencies;

    const auto sendRequest = [&](WriterBenchConnection &connection) {
        ++connection.requestId;
        const client_server_protocol::CreateTextMessageRequest request(connection.requestId, WriterBenchRoomId, 0,
            TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("hello, a short chat line"),
            QByteArray());
        connection.sentAtNs = clock.nsecsElapsed();
        connection.socket->write(DataFrame(request.toByteArray(false)).toByteArray());
    };
    const auto finishWriter = [&](WriterBenchConnection &connection) {
        connection.isDone = true;
        connection.isWriting = false;
        lastEndNs = qMax(lastEndNs, clock.nsecsElapsed());
        if (++doneWriters < writerCount)
            return;
        QByteArray line = "w " + QByteArray::number(qint64(latencies.size())) + ' '
            + QByteArray::number(lastEndNs - firstStartNs);
        for (const qint64 latency : latencies)
            line += ' ' + QByteArray::number(latency);
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    };

    std::unique_ptr<BenchmarkClientRounds> rounds;
    rounds = std::make_unique<BenchmarkClientRounds>(count, [&](int index) {
        WriterBenchConnection &connection = connections[size_t(index)];
        connection.isWriter = index < writerCount;
        connection.socket = std::make_unique<QSslSocket>();
        QSslSocket *socket = connection.socket.get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, &ping, &rounds] {
            socket->write(ping);
            rounds->connectionOpened();
        });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, pointer = &connection] {
            if (!pointer->isWriter || pointer->isDone) {
                socket->readAll();
                return;
            }
            pointer->received += socket->readAll();
            for (;;) {
                const DataFrame frame = DataFrame::readFrom(&pointer->received, DataFrame::DefaultMaxDataLength);
                if (frame.isNull())
                    break;
                const QByteArray payload = frame.data();
                const quint16 type = writerBenchTypeOf(payload);
                if (!pointer->isWriting) {
                    if (type == WriterBenchTextMessageCreatedEventType && !pointer->isDone) {
                        pointer->isWriting = true;
                        if (firstStartNs < 0)
                            firstStartNs = clock.nsecsElapsed();
                        sendRequest(*pointer);
                    }
                    continue;
                }
                if (type != quint16(NetworkMessageType::CreateTextMessageResponse))
                    continue;
                std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
                if (!message || static_cast<const client_server_protocol::Response &>(*message).requestId()
                        != pointer->requestId)
                    continue;
                const qint64 now = clock.nsecsElapsed();
                latencies.push_back(now - pointer->sentAtNs);
                if ((now - firstStartNs) / 1000000 >= millis) {
                    finishWriter(*pointer);
                    socket->readAll();
                    break;
                }
                sendRequest(*pointer);
            }
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    });
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout, &keepAlive, [&] {
        for (WriterBenchConnection &connection : connections) {
            if (connection.socket && connection.socket->isEncrypted())
                connection.socket->write(ping);
        }
    });
    keepAlive.start(15000);
    rounds->start(200);
    return application.exec();
}
