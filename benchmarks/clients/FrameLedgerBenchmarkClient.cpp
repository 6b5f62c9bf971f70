// The client side of the frame output-ledger benchmark, in a process of its own.
//
//   sorbel_frame_ledger_bench_client flood PORT COUNT REQUESTS
//       opens COUNT TLS connections; each sends REQUESTS large-page requests (pings marked
//       with the client time 1) at once and never reads a byte. Prints "ready" once every
//       connection has sent them, and holds them until its standard input closes.
//   sorbel_frame_ledger_bench_client ping PORT COUNT 0
//       one TLS connection from 127.0.0.2 that sends COUNT pings, each 10 ms after the answer to the one
//       before; prints "pings P50 P99 MAX" (round trips in microseconds), or "failed".
//   sorbel_frame_ledger_bench_client slow PORT COUNT RATE
//       one TLS connection from 127.0.0.3 that sends COUNT large-page requests at once and
//       reads RATE KiB a second; prints "answers N open" once all COUNT answers are in, or
//       "answers N closed" when the server closes it first.
//   sorbel_frame_ledger_bench_client logins PORT COUNT REQUESTS
//       COUNT TLS connections, each from an address of its own (127.0.0.10 on), each sending
//       its handshake, its login as "member" and REQUESTS large-page requests in one write and never
//       reading a byte. Prints "ready" once every connection has sent them, and holds them
//       until its standard input closes.
//   sorbel_frame_ledger_bench_client login PORT COUNT 0
//       COUNT times, one after the other, a TLS connection from 127.0.0.1 that sends its
//       handshake and its login as "neighbour" in one write, waits for the login's answer (at most 10 s) and
//       closes; prints "logins P50 MAX FAILED" (microseconds from the write to the answer, and
//       how many got no answer).
//   sorbel_frame_ledger_bench_client member PORT COUNT 0
//       one TLS connection from 127.0.0.200 that sends its handshake, its login as "member", a
//       large-page request and a ping in one write, then COUNT - 1 pings more, each 10 ms after
//       the answer to the one before; reads everything. Prints "pings P50 P99 MAX" (round trips
//       in microseconds, the first from the write), or "failed".

#include "BenchmarkClientArguments.h"
#include "ClientType.h"
#include "OpenFileLimit.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

QByteArray frameOfPing(qint32 requestId, qint64 clientTime)
{
    return DataFrame(client_server_protocol::TcpPingRequest(requestId, clientTime, 0).toByteArray(false))
        .toByteArray();
}

// A request whose answer may be as large as a history page (pings reserve none).
QByteArray frameOfPageRequest(qint32 requestId)
{
    return DataFrame(client_server_protocol::ServerHealthRequest(requestId).toByteArray(false)).toByteArray();
}

// A client's opening: its handshake and its login, sent together.
QByteArray framesOfHandshakeAndLogin(const QString &userName)
{
    return DataFrame(client_server_protocol::HandshakeRequest(1, 21, HostPort(), {}).toByteArray(false))
               .toByteArray()
        + DataFrame(client_server_protocol::LoginRequest(
                        2, userName, QStringLiteral("secret"), ClientType::LinuxDesktop, QString(), true)
                        .toByteArray(false))
              .toByteArray();
}

// The type code of a received frame's payload.
qint16 typeOfPayload(const QByteArray &payload)
{
    return payload.size() < 2 ? 0 : qint16(quint8(payload[0]) | (quint8(payload[1]) << 8));
}

qint64 percentile(std::vector<qint64> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    BenchmarkClientArguments arguments;
    if (!arguments.parse(
            argv[0], {"flood", "ping", "slow", "logins", "login", "member"}, {"COUNT", "REQUESTS"})) {
        return 2;
    }
    const quint16 port = arguments.port;
    const int count = int(arguments.numbers[0]);
    OpenFileLimit::raiseToHardLimit();
    // What the sockets' handlers use lives as long as the event loop runs.
    std::vector<std::unique_ptr<QSslSocket>> sockets;
    QByteArray burst;
    int sent = 0;
    QByteArray received;
    std::vector<qint64> roundTrips;
    QElapsedTimer sentAt;
    qint32 requestId = 0;
    // The login mode's steps: what runs from the event loop lives as long as it.
    int failed = 0;
    std::function<void()> nextLogin;
    std::function<void(bool)> finishLogin;
    QTimer loginDeadline;

    if (arguments.mode == 0) {
        const int requests = int(arguments.numbers[1]);
        for (int k = 1; k <= requests; ++k) {
            burst += frameOfPageRequest(k);
        }
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<QSslSocket>());
            QSslSocket *socket = sockets.back().get();
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket] {
                // Takes at most a byte: what the server sends piles up.
                socket->setReadBufferSize(1);
                socket->write(burst);
                socket->flush();
                if (++sent == count) {
                    std::printf("ready\n");
                    std::fflush(stdout);
                }
            });
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        }
    } else if (arguments.mode == 3) {
        const int requests = int(arguments.numbers[1]);
        burst = framesOfHandshakeAndLogin(QStringLiteral("member"));
        for (int k = 1; k <= requests; ++k) {
            burst += frameOfPageRequest(10 + k);
        }
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<QSslSocket>());
            QSslSocket *socket = sockets.back().get();
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i)), 0);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket, count] {
                socket->setReadBufferSize(1);
                socket->write(burst);
                socket->flush();
                if (++sent == count) {
                    std::printf("ready\n");
                    std::fflush(stdout);
                }
            });
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        }
    } else if (arguments.mode == 4) {
        // One login after the other, each on a fresh connection of the flood's address.
        loginDeadline.setSingleShot(true);
        loginDeadline.setInterval(10000);
        finishLogin = [&, count](bool answered) {
            loginDeadline.stop();
            if (!answered) {
                ++failed;
            }
            QSslSocket *socket = sockets.back().get();
            QObject::disconnect(socket, nullptr, nullptr, nullptr);
            socket->abort();
            if (int(roundTrips.size()) + failed == count) {
                std::printf("logins %lld %lld %d\n", static_cast<long long>(percentile(roundTrips, 0.5)),
                    static_cast<long long>(percentile(roundTrips, 1.0)), failed);
                std::fflush(stdout);
                application.quit();
                return;
            }
            QTimer::singleShot(50, &application, [&] { nextLogin(); });
        };
        QObject::connect(&loginDeadline, &QTimer::timeout, &application, [&] { finishLogin(false); });
        nextLogin = [&, port] {
            received.clear();
            sockets.push_back(std::make_unique<QSslSocket>());
            QSslSocket *socket = sockets.back().get();
            socket->setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
            QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket] {
                sentAt.start();
                socket->write(framesOfHandshakeAndLogin(QStringLiteral("neighbour")));
                socket->flush();
            });
            QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket] {
                received += socket->readAll();
                for (;;) {
                    const DataFrame frame = DataFrame::readFrom(&received, DataFrame::DefaultMaxDataLength);
                    if (frame.isNull()) {
                        return;
                    }
                    if (typeOfPayload(frame.data())
                        == client_server_protocol::NetworkMessageType::LoginResponse) {
                        roundTrips.push_back(sentAt.nsecsElapsed() / 1000);
                        // Ends this socket from the event loop, not from inside its own signal.
                        QTimer::singleShot(0, &application, [&] { finishLogin(true); });
                        return;
                    }
                }
            });
            loginDeadline.start();
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        };
        nextLogin();
    } else if (arguments.mode == 2) {
        // Reads a twentieth of the rate every 50 ms.
        const qint64 chunk = std::max<qint64>(1, arguments.numbers[1] * 1024 / 20);
        sockets.push_back(std::make_unique<QSslSocket>());
        QSslSocket *socket = sockets.back().get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
        auto *reader = new QTimer(&application);
        reader->setInterval(50);
        const auto report = [&](const char *state) {
            std::printf("answers %d %s\n", sent, state);
            std::fflush(stdout);
        };
        QObject::connect(socket, &QSslSocket::encrypted, socket, [&, socket, count, chunk, reader] {
            socket->setReadBufferSize(chunk);
            for (int k = 1; k <= count; ++k) {
                burst += frameOfPageRequest(k);
            }
            socket->write(burst);
            socket->flush();
            reader->start();
        });
        QObject::connect(reader, &QTimer::timeout, socket, [&, socket, count, chunk, report] {
            received += socket->read(chunk);
            while (!DataFrame::readFrom(&received, DataFrame::DefaultMaxDataLength).isNull()) {
                if (++sent == count) {
                    report("open");
                    application.quit();
                    return;
                }
            }
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [&, report] {
            report("closed");
            application.quit();
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    } else {
        // The ping mode pings from another member's address (the flood comes from 127.0.0.1);
        // the member mode logs in to the flood's account with a page request before its first
        // ping, and counts only the pings' answers.
        const bool isMember = arguments.mode == 5;
        sockets.push_back(std::make_unique<QSslSocket>());
        QSslSocket *socket = sockets.back().get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        const auto sendNext = [&, socket, isMember] {
            sentAt.start();
            QByteArray opening;
            if (isMember && requestId == 0) {
                // The handshake is request 1, the login 2, the page request 3.
                opening = framesOfHandshakeAndLogin(QStringLiteral("member")) + frameOfPageRequest(3);
                requestId = 3;
            }
            socket->write(opening + frameOfPing(++requestId, 0));
            socket->flush();
        };
        QObject::connect(socket, &QSslSocket::encrypted, socket, sendNext);
        socket->bind(QHostAddress(QString::fromLatin1(isMember ? "127.0.0.200" : "127.0.0.2")), 0);
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, sendNext, isMember] {
            received += socket->readAll();
            for (;;) {
                const DataFrame frame = DataFrame::readFrom(&received, DataFrame::DefaultMaxDataLength);
                if (frame.isNull()) {
                    break;
                }
                if (isMember
                    && typeOfPayload(frame.data())
                        != client_server_protocol::NetworkMessageType::TcpPingResponse) {
                    continue;
                }
                roundTrips.push_back(sentAt.nsecsElapsed() / 1000);
                if (int(roundTrips.size()) == count) {
                    std::printf("pings %lld %lld %lld\n", static_cast<long long>(percentile(roundTrips, 0.5)),
                        static_cast<long long>(percentile(roundTrips, 0.99)),
                        static_cast<long long>(percentile(roundTrips, 1.0)));
                    std::fflush(stdout);
                    application.quit();
                    return;
                }
                QTimer::singleShot(10, socket, sendNext);
            }
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            application.quit();
        }
    });
    QTimer::singleShot(300000, &application, [&] {
        std::printf("failed\n");
        std::fflush(stdout);
        application.exit(1);
    });
    return application.exec();
}
