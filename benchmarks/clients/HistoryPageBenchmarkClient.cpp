// The client side of the history-page benchmark, in a process of its own. Members are
// "member<id>" with the password "pw<id>", all in one room.
//
//   sorbel_history_page_bench_client flood PORT MEMBERS CONNECTIONS PAGES ROOM LIMIT
//       each of the members 1 to MEMBERS from an address of its own (127.0.1.<id>) opens
//       CONNECTIONS TLS connections, logs each in and then sends PAGES requests for the newest
//       window of LIMIT messages of the room at once, and never reads a byte more. Prints "ready" once every
//       connection has sent them, and holds them until its standard input closes.
//   sorbel_history_page_bench_client honest PORT MEMBER SECONDS ROOM
//       one connection of the member from 127.0.0.2, logged in, that pings every 100 ms and
//       fetches the room's newest window every 2 s, reading everything, for SECONDS; prints
//       "honest PING_P50 PING_P99 PING_MAX PAGE_MAX PAGES CLEAR_PING_P99 CLEAR_PINGS ARRIVAL_MAX"
//       (microseconds; the pages answered; the 99th percentile and count of the pings during
//       which no page of the client's own was on its way; the longest a page took to come in
//       from its first 64 KiB to its last byte), or "failed".
//   sorbel_history_page_bench_client own PORT MEMBER SECONDS ROOM PERIOD_MS LIMIT
//       one connection of the member from 127.0.0.3, logged in, that pings every 100 ms and
//       every PERIOD_MS asks for the newest window and the newest messages of a small room of
//       its own (LIMIT messages each at most), reading everything, for SECONDS; prints
//       "own PING_P50 PING_P99 PING_MAX WINDOW_MAX LATEST_MAX WINDOWS LATESTS WINDOW_P50
//       LATEST_P50" (microseconds; the answers counted), or "failed".

#include "LoginBenchmarkClient.h"
#include "OpenFileLimit.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using client_server_protocol::NetworkMessageType;

QByteArray pageRequest(qint32 requestId, qint64 roomId, qint32 limit = 1000)
{
    return login_bench_client::frameOf(client_server_protocol::TextMessagesInRoomRequest(requestId, roomId, 0,
        std::numeric_limits<qint64>::max(), limit,
        client_server_protocol::TextMessagesInRoomRequest::Direction::Previous));
}

QByteArray ownLatestRequest(qint32 requestId, qint64 roomId, qint32 limit)
{
    return login_bench_client::frameOf(
        client_server_protocol::LatestTextMessagesInRoomRequest(requestId, roomId, 0, limit));
}

qint64 percentile(std::vector<qint64> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

int usage(const char *program)
{
    std::fprintf(stderr,
        "usage: %s flood PORT MEMBERS CONNECTIONS PAGES ROOM LIMIT | honest PORT MEMBER SECONDS ROOM"
        " | own PORT MEMBER SECONDS ROOM PERIOD_MS LIMIT\n",
        program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const bool isFlood = arguments.size() == 8 && arguments.at(1) == QStringLiteral("flood");
    const bool isHonest = arguments.size() == 6 && arguments.at(1) == QStringLiteral("honest");
    const bool isOwn = arguments.size() == 8 && arguments.at(1) == QStringLiteral("own");
    if (!isFlood && !isHonest && !isOwn) {
        return usage(argv[0]);
    }
    const quint16 port = quint16(arguments.at(2).toUInt());
    OpenFileLimit::raiseToHardLimit();
    // What the handlers use lives as long as the event loop runs.
    std::vector<std::unique_ptr<QSslSocket>> sockets;
    std::vector<QByteArray> buffers;
    int sent = 0;
    std::vector<qint64> pings;
    // The pings during which no page of the client's own was on its way: their round trips do
    // not wait behind a page of several megabytes on the same connection.
    std::vector<qint64> clearPings;
    bool isPingBehindPage = false;
    // How long the client's own pages took to come in, from their first 64 KiB to their last byte.
    std::vector<qint64> pageArrivals;
    qint64 pageArrivingSince = -1;
    std::vector<qint64> pageTimes;
    QElapsedTimer clock;
    qint64 pingSentAt = -1;
    qint64 pageSentAt = -1;
    bool isLoggedIn = false;
    qint32 requestId = 1000;
    // The own room's pages: when each was asked (-1: none on its way), and how long they took.
    qint64 windowSentAt = -1;
    qint64 latestSentAt = -1;
    std::vector<qint64> windowTimes;
    std::vector<qint64> latestTimes;

    if (isFlood) {
        const int members = arguments.at(3).toInt();
        const int connections = arguments.at(4).toInt();
        const int pages = arguments.at(5).toInt();
        const qint64 roomId = arguments.at(6).toLongLong();
        const qint32 limit = arguments.at(7).toInt();
        QByteArray burst;
        for (int k = 1; k <= pages; ++k) {
            burst += pageRequest(100 + k, roomId, limit);
        }
        const int total = members * connections;
        sockets.reserve(size_t(total));
        buffers.resize(size_t(total));
        for (int member = 1; member <= members; ++member) {
            for (int c = 0; c < connections; ++c) {
                const size_t index = sockets.size();
                sockets.push_back(std::make_unique<QSslSocket>());
                QSslSocket *socket = sockets.back().get();
                socket->setSslConfiguration(login_bench_client::tlsConfiguration());
                socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(member)), 0);
                QObject::connect(socket, &QSslSocket::encrypted, socket,
                    [socket, member] { socket->write(login_bench_client::loginBytes(member)); });
                QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, index, total, burst] {
                    bool isAccepted = false;
                    buffers[index] += socket->readAll();
                    login_bench_client::takeFrameTypes(&buffers[index], &isAccepted);
                    if (!isAccepted) {
                        return;
                    }
                    // Logged in: the pages are asked for, and nothing is read any more.
                    QObject::disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
                    socket->setReadBufferSize(1);
                    buffers[index] = QByteArray();
                    socket->write(burst);
                    socket->flush();
                    if (++sent == total) {
                        login_bench_client::printLine("ready " + QByteArray::number(sent));
                    }
                });
                socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            }
        }
        // A member's connections share its address's output bound: once those that logged in
        // first hold it with their unread pages, the others' logins wait behind it. Ready once
        // no connection has logged in for a while.
        auto *settle = new QTimer(&application);
        auto lastSent = std::make_shared<int>(-1);
        QObject::connect(settle, &QTimer::timeout, &application, [&, settle, lastSent] {
            if (sent == *lastSent && sent > 0) {
                settle->stop();
                login_bench_client::printLine("ready " + QByteArray::number(sent));
                return;
            }
            *lastSent = sent;
        });
        settle->start(10000);
    } else if (isOwn) {
        const int member = arguments.at(3).toInt();
        const int seconds = arguments.at(4).toInt();
        const qint64 roomId = arguments.at(5).toLongLong();
        const int periodMs = arguments.at(6).toInt();
        const qint32 limit = arguments.at(7).toInt();
        sockets.push_back(std::make_unique<QSslSocket>());
        buffers.resize(1);
        QSslSocket *socket = sockets.back().get();
        socket->setSslConfiguration(login_bench_client::tlsConfiguration());
        socket->bind(QHostAddress(QStringLiteral("127.0.0.3")), 0);
        clock.start();
        auto *pinger = new QTimer(&application);
        auto *pager = new QTimer(&application);
        QObject::connect(pinger, &QTimer::timeout, socket, [&, socket] {
            if (pingSentAt < 0) {
                pingSentAt = clock.nsecsElapsed();
                socket->write(
                    login_bench_client::frameOf(client_server_protocol::TcpPingRequest(++requestId, 0, 0)));
            }
        });
        QObject::connect(pager, &QTimer::timeout, socket, [&, socket, roomId, limit] {
            // The next pair once both of the last have come back.
            if (windowSentAt < 0 && latestSentAt < 0) {
                windowSentAt = latestSentAt = clock.nsecsElapsed();
                const auto pageId = ++requestId;
                const auto latestId = ++requestId;
                socket->write(pageRequest(pageId, roomId, limit) + ownLatestRequest(latestId, roomId, limit));
            }
        });
        QObject::connect(socket, &QSslSocket::encrypted, socket,
            [socket, member] { socket->write(login_bench_client::loginBytes(member)); });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, pinger, pager, periodMs] {
            buffers[0] += socket->readAll();
            const bool wasLoggedIn = isLoggedIn;
            const QList<NetworkMessageType> types
                = login_bench_client::takeFrameTypes(&buffers[0], &isLoggedIn);
            if (!wasLoggedIn && isLoggedIn) {
                pinger->start(100);
                pager->start(periodMs);
            }
            for (const NetworkMessageType type : types) {
                const qint64 now = clock.nsecsElapsed();
                if (type == NetworkMessageType::TcpPingResponse && pingSentAt >= 0) {
                    pings.push_back((now - pingSentAt) / 1000);
                    pingSentAt = -1;
                } else if (type == NetworkMessageType::TextMessagesInRoomResponse && windowSentAt >= 0) {
                    windowTimes.push_back((now - windowSentAt) / 1000);
                    windowSentAt = -1;
                } else if (type == NetworkMessageType::LatestTextMessagesInRoomResponse
                    && latestSentAt >= 0) {
                    latestTimes.push_back((now - latestSentAt) / 1000);
                    latestSentAt = -1;
                }
            }
        });
        QTimer::singleShot(seconds * 1000, &application, [&] {
            if (pings.empty() || windowTimes.empty() || latestTimes.empty()) {
                login_bench_client::printLine("failed");
            } else {
                // A page still on its way at the end counts with the time it has waited so far.
                const qint64 now = clock.nsecsElapsed();
                if (windowSentAt >= 0) {
                    windowTimes.push_back((now - windowSentAt) / 1000);
                }
                if (latestSentAt >= 0) {
                    latestTimes.push_back((now - latestSentAt) / 1000);
                }
                login_bench_client::printLine(QByteArrayLiteral("own ")
                    + QByteArray::number(percentile(pings, 0.5)) + ' '
                    + QByteArray::number(percentile(pings, 0.99)) + ' '
                    + QByteArray::number(percentile(pings, 1.0)) + ' '
                    + QByteArray::number(percentile(windowTimes, 1.0)) + ' '
                    + QByteArray::number(percentile(latestTimes, 1.0)) + ' '
                    + QByteArray::number(qint64(windowTimes.size())) + ' '
                    + QByteArray::number(qint64(latestTimes.size())) + ' '
                    + QByteArray::number(percentile(windowTimes, 0.5)) + ' '
                    + QByteArray::number(percentile(latestTimes, 0.5)));
            }
            application.quit();
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    } else {
        const int member = arguments.at(3).toInt();
        const int seconds = arguments.at(4).toInt();
        const qint64 roomId = arguments.at(5).toLongLong();
        sockets.push_back(std::make_unique<QSslSocket>());
        buffers.resize(1);
        QSslSocket *socket = sockets.back().get();
        socket->setSslConfiguration(login_bench_client::tlsConfiguration());
        socket->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
        clock.start();
        auto *pinger = new QTimer(&application);
        auto *pager = new QTimer(&application);
        QObject::connect(pinger, &QTimer::timeout, socket, [&, socket] {
            if (pingSentAt < 0) {
                pingSentAt = clock.nsecsElapsed();
                isPingBehindPage = pageSentAt >= 0;
                socket->write(
                    login_bench_client::frameOf(client_server_protocol::TcpPingRequest(++requestId, 0, 0)));
            }
        });
        QObject::connect(pager, &QTimer::timeout, socket, [&, socket, roomId] {
            if (pageSentAt < 0) {
                pageSentAt = clock.nsecsElapsed();
                isPingBehindPage = pingSentAt >= 0;
                socket->write(pageRequest(++requestId, roomId));
            }
        });
        QObject::connect(socket, &QSslSocket::encrypted, socket,
            [socket, member] { socket->write(login_bench_client::loginBytes(member)); });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [&, socket, pinger, pager] {
            buffers[0] += socket->readAll();
            const bool wasLoggedIn = isLoggedIn;
            const QList<NetworkMessageType> types
                = login_bench_client::takeFrameTypes(&buffers[0], &isLoggedIn);
            if (!wasLoggedIn && isLoggedIn) {
                pinger->start(100);
                pager->start(2000);
            }
            for (const NetworkMessageType type : types) {
                const qint64 now = clock.nsecsElapsed();
                if (type == NetworkMessageType::TcpPingResponse && pingSentAt >= 0) {
                    pings.push_back((now - pingSentAt) / 1000);
                    if (!isPingBehindPage) {
                        clearPings.push_back((now - pingSentAt) / 1000);
                    }
                    pingSentAt = -1;
                } else if (type == NetworkMessageType::TextMessagesInRoomResponse && pageSentAt >= 0) {
                    pageTimes.push_back((now - pageSentAt) / 1000);
                    pageSentAt = -1;
                    if (pageArrivingSince >= 0) {
                        pageArrivals.push_back((now - pageArrivingSince) / 1000);
                    }
                    pageArrivingSince = -1;
                }
            }
            if (pageSentAt >= 0 && pageArrivingSince < 0 && buffers[0].size() >= 64 * 1024) {
                pageArrivingSince = clock.nsecsElapsed();
            }
        });
        QTimer::singleShot(seconds * 1000, &application, [&] {
            if (pings.empty()) {
                login_bench_client::printLine("failed");
            } else {
                login_bench_client::printLine(QByteArrayLiteral("honest ")
                    + QByteArray::number(percentile(pings, 0.5)) + ' '
                    + QByteArray::number(percentile(pings, 0.99)) + ' '
                    + QByteArray::number(percentile(pings, 1.0)) + ' '
                    + QByteArray::number(percentile(pageTimes, 1.0)) + ' '
                    + QByteArray::number(qint64(pageTimes.size())) + ' '
                    + QByteArray::number(percentile(clearPings, 0.99)) + ' '
                    + QByteArray::number(qint64(clearPings.size())) + ' '
                    + QByteArray::number(percentile(pageArrivals, 1.0)));
            }
            application.quit();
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
    return application.exec();
}
