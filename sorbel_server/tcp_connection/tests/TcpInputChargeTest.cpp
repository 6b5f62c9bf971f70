// What a connection's worker holds of its peer's bytes is always covered by what it has charged
// as input, whatever its client mixes: requests that wait behind an unanswered login beside
// pings that go on, frames of every size around the bounds, compressed and plain, pipelined and
// cut across writes, reading that waits for memory another connection holds, and closes in
// between. Everything charged comes back.

#include "ClientType.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "impl/TcpFrameReader.h"
#include "impl/TcpSocketWorker.h"
#include "prime/ByteArrayWriter.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QList>
#include <QPointer>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

namespace {

using client_server_protocol::AppendAttachmentChunkRequest;
using client_server_protocol::HandshakeRequest;
using client_server_protocol::LoginRequest;
using client_server_protocol::LoginResponse;
using client_server_protocol::LoginResponseStatus;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerHealthRequest;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpFrameReader;
using tcp_connection_impl::TcpSocketWorker;

constexpr qint64 InputChargeProcessBudget = 1024 * 1024;

// A frame whose arguments are compressed, as a client may send any request.
QByteArray inputChargeCompressedFrameOf(const NetworkMessage &message)
{
    ByteArrayWriter writer;
    writer.appendInt16(qint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
    writer.appendInt16(message.type().value());
    writer.appendByteArray(qCompress(message.toArgs().toByteArray()));
    return tcpTestFrameOfPayload(writer.toByteArray());
}

// A chunk request whose plain payload is payloadSize bytes.
AppendAttachmentChunkRequest inputChargeChunkRequestOfPayload(qint32 requestId, qint64 payloadSize)
{
    const qint64 overhead
        = AppendAttachmentChunkRequest(requestId, 1, 0, QByteArray()).toByteArray(false).size();
    return AppendAttachmentChunkRequest(requestId, 1, 0, QByteArray(int(payloadSize - overhead), 'c'));
}

// One client of the plan: its connection and what it asked.
struct InputChargePlanClient
{
    std::unique_ptr<TcpTestClient> client;
    QPointer<TcpConnection> connection;
    // Request ids sent, in order, those of the requests that reserve an answer page (they keep
    // their order), and the login waiting for its answer (0: none).
    QList<qint32> sent;
    QList<qint32> pages;
    qint32 unansweredLogin = 0;
    qint64 written = 0;
};

// Over a LogCapture: a line that stops the process (a failed assertion, with its figures) is
// printed as well, so that the test's death says why.
class InputChargeFatalLinePrinter
{
public:
    InputChargeFatalLinePrinter()
    {
        s_previousHandler = qInstallMessageHandler(&InputChargeFatalLinePrinter::handle);
    }
    ~InputChargeFatalLinePrinter() { qInstallMessageHandler(s_previousHandler); }
    InputChargeFatalLinePrinter(const InputChargeFatalLinePrinter &) = delete;
    InputChargeFatalLinePrinter &operator=(const InputChargeFatalLinePrinter &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtFatalMsg) {
            fprintf(stderr, "%s\n", qPrintable(message));
        }
        s_previousHandler(type, context, message);
    }

    static inline QtMessageHandler s_previousHandler = nullptr;
};

class TcpInputChargeTest : public ::testing::TestWithParam<quint32>
{
};

// The steps of a plan, drawn from its seed: frames written together (a page request, which waits
// while a login is unanswered, beside pings that go on), a login or its answer, memory taken and
// given back by another connection's frame that has begun, and a close followed by a new client.
TEST_P(TcpInputChargeTest, WhatAWorkerHoldsOfItsPeersBytesStaysCoveredByItsInputCharge)
{
    const quint32 seed = GetParam();
    QRandomGenerator random(seed);
    test_support::LogCapture log;
    InputChargeFatalLinePrinter fatalLinePrinter;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.processMemoryBudget = InputChargeProcessBudget;
    settings.pausedPeerCheckIntervalInMillis = 100;
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    QList<QPointer<TcpConnection>> created;
    QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
        [&](TcpConnection *connection) { created.append(connection); });
    const auto connect = [&](InputChargePlanClient *planClient) {
        const qsizetype before = created.size();
        planClient->client = std::make_unique<TcpTestClient>(listener.port());
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return created.size() == before + 1; }));
        planClient->connection = created.last();
    };

    qint32 nextId = 1;
    InputChargePlanClient planClient;
    std::vector<InputChargePlanClient> closed;
    const auto logIn = [&](QByteArray *bytes) {
        planClient.unansweredLogin = nextId++;
        planClient.sent.append(planClient.unansweredLogin);
        *bytes += tcpTestFrameOf(LoginRequest(planClient.unansweredLogin, QStringLiteral("member"),
            QStringLiteral("secret"), ClientType::LinuxDesktop, QString(), true));
    };
    // Written whole or cut in two at any byte; mostly the worker then reads it all (and hands on
    // what it may) before the next step, or stops for memory: what comes next finds it idle.
    const auto write = [&](const QByteArray &bytes) {
        const TcpConnectionStatistics &statistics = planClient.connection->statistics();
        const qsizetype cut = random.bounded(2) == 0 ? bytes.size() : random.bounded(int(bytes.size()));
        planClient.client->sendBytes(bytes.first(cut));
        if (cut < bytes.size()) {
            planClient.client->sendBytes(bytes.sliced(cut));
        }
        planClient.written += bytes.size();
        if (random.bounded(4) == 0) {
            return;
        }
        EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] {
                return statistics.bytesReceived.load() == planClient.written
                    || statistics.isWaitingForMemory.load();
            },
            [&] { return statistics.bytesReceived.load() + receiver.messages().size(); }))
            << "seed " << seed << ": the worker stopped reading without waiting for memory";
    };
    const auto start = [&] {
        connect(&planClient);
        planClient.sent.append(nextId);
        QByteArray bytes = tcpTestFrameOf(HandshakeRequest(nextId++, 21, HostPort(), {}));
        logIn(&bytes);
        write(bytes);
    };
    // A login is answered once it has been handed on, as request processing answers it.
    const auto isLoginHandedOn = [&] {
        return !planClient.connection.isNull()
            && receiver.requestIdsOf(planClient.connection).contains(planClient.unansweredLogin);
    };
    const auto answerLogin = [&] {
        if (planClient.unansweredLogin == 0 || !isLoginHandedOn()) {
            return;
        }
        planClient.connection->sendToClientWithDeletion(new LoginResponse(
            planClient.unansweredLogin, LoginResponseStatus::Success, QByteArray(32, 's'), 1, false));
        planClient.unansweredLogin = 0;
    };
    // Another connection holds the start of a frame of most of the input share of the process
    // budget: what the client sends waits for memory until the frame's end comes.
    InputChargePlanClient hog;
    connect(&hog);
    const QByteArray hogFrame = tcpTestFrameOf(AppendAttachmentChunkRequest(
        0, 2, 0, QByteArray(int(InputChargeProcessBudget / 4 * 3 - 16 * 1024), 'h')));
    bool isHogHolding = false;
    const auto describe = [&] {
        return "seed " + std::to_string(seed) + ", uncovered input "
            + std::to_string(planClient.connection.isNull()
                    ? 0
                    : planClient.connection->statistics().peakUncoveredInputBytes.load());
    };

    start();
    constexpr int Steps = 24;
    for (int step = 0; step < Steps; ++step) {
        const int kind = int(random.bounded(9));
        if (kind < 6) {
            QByteArray bytes;
            const int frames = 1 + int(random.bounded(5));
            for (int i = 0; i < frames; ++i) {
                const qint32 id = nextId++;
                planClient.sent.append(id);
                // Sizes at and around the small input allowance and the largest copied payload.
                const qint64 sizes[] = {TcpSocketWorker::SmallInputAllowance - 1,
                    TcpSocketWorker::SmallInputAllowance + 1, TcpFrameReader::CopiedPayloadLimit,
                    TcpFrameReader::CopiedPayloadLimit + 1, 24 * 1024};
                switch (random.bounded(5)) {
                case 0:
                    bytes += tcpTestFrameOf(TcpPingRequest(id, 0, 0));
                    break;
                case 1:
                    planClient.pages.append(id);
                    bytes += tcpTestFrameOf(ServerHealthRequest(id));
                    break;
                case 2:
                    planClient.pages.append(id);
                    bytes += tcpTestFrameOf(inputChargeChunkRequestOfPayload(id, sizes[random.bounded(5)]));
                    break;
                case 3:
                    // Small on the wire, costly decoded.
                    planClient.pages.append(id);
                    bytes += inputChargeCompressedFrameOf(AppendAttachmentChunkRequest(
                        id, 1, 0, QByteArray(int(64 * 1024 + random.bounded(200 * 1024)), 'z')));
                    break;
                default:
                    if (planClient.unansweredLogin == 0) {
                        planClient.sent.removeLast();
                        --nextId;
                        logIn(&bytes);
                    } else {
                        bytes += tcpTestFrameOf(TcpPingRequest(id, 0, 0));
                    }
                    break;
                }
            }
            write(bytes);
        } else if (kind == 6) {
            answerLogin();
        } else if (kind == 7) {
            if (isHogHolding) {
                hog.client->sendBytes(hogFrame.sliced(hogFrame.size() - 100));
            } else {
                // Read and charged whole, or waiting for memory the client holds.
                const TcpConnectionStatistics &statistics = hog.connection->statistics();
                hog.client->sendBytes(hogFrame.first(hogFrame.size() - 100));
                ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
                    [&] {
                        return pool.memoryCharged() >= hogFrame.size()
                            || statistics.isWaitingForMemory.load();
                    },
                    [&] { return statistics.bytesReceived.load(); }))
                    << describe();
            }
            isHogHolding = !isHogHolding;
        } else if (kind == 8) {
            // Whatever the worker holds then (a frame begun, parked requests, a frame waiting
            // for memory) goes with the connection.
            closed.push_back(std::move(planClient));
            planClient = InputChargePlanClient();
            closed.back().client->reset();
            start();
        }
        ASSERT_EQ(planClient.connection->statistics().peakUncoveredInputBytes.load(), 0)
            << describe() << ", step " << step;
    }

    // Memory comes back and the login is answered: everything sent is handed on, the requests
    // that waited in the order they came.
    if (isHogHolding) {
        hog.client->sendBytes(hogFrame.sliced(hogFrame.size() - 100));
    }
    TcpConnection *connection = planClient.connection;
    if (planClient.unansweredLogin != 0) {
        ASSERT_TRUE(test_support::runEventLoopWhileProgressing(isLoginHandedOn,
            [&] { return connection->statistics().bytesReceived.load() + receiver.messages().size(); }))
            << describe() << ": the login was not handed on";
        answerLogin();
    }
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return receiver.requestIdsOf(connection).size() == planClient.sent.size(); },
        [&] { return connection->statistics().bytesReceived.load() + receiver.messages().size(); }))
        << describe() << ": " << receiver.requestIdsOf(connection).size() << " of " << planClient.sent.size()
        << " handed on";
    QList<qint32> handedOn = receiver.requestIdsOf(connection);
    QList<qint32> pagesHandedOn;
    std::copy_if(handedOn.begin(), handedOn.end(), std::back_inserter(pagesHandedOn),
        [&](qint32 id) { return planClient.pages.contains(id); });
    EXPECT_EQ(pagesHandedOn, planClient.pages) << describe();
    std::sort(handedOn.begin(), handedOn.end());
    EXPECT_EQ(handedOn, planClient.sent) << describe();
    EXPECT_EQ(connection->statistics().peakUncoveredInputBytes.load(), 0) << describe();

    // Everything charged comes back once the connections are gone.
    planClient.client->reset();
    hog.client->reset();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 0; })) << describe();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.memoryCharged() == 0; }))
        << describe() << ": " << pool.memoryCharged() << " bytes still charged";
}

INSTANTIATE_TEST_SUITE_P(Seeds, TcpInputChargeTest, ::testing::Range(1u, 9u));

// A client sends a request that waits behind its unanswered login, two pings, and the end of its
// stream, all at once. The first ping is handed on; the second is still whole in the worker's
// buffer while the worker waits for the first to be processed when the end of the stream is
// seen: it is answered all the same, and so is the request once the login is.
TEST(TcpInputChargeEndTest, FramesStillWholeInTheBufferAtThePeersEndAreAnswered)
{
    test_support::LogCapture log;
    TcpConnectionPool pool(tcpTestSettings());
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    QPointer<TcpConnection> connection;
    QObject::connect(
        &pool, &TcpConnectionPool::connectionCreated, &pool, [&](TcpConnection *c) { connection = c; });
    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !connection.isNull(); }));
    client.sendBytes(tcpTestFrameOf(HandshakeRequest(1, 21, HostPort(), {}))
        + tcpTestFrameOf(LoginRequest(2, QStringLiteral("member"), QStringLiteral("secret"),
            ClientType::LinuxDesktop, QString(), true)));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return receiver.requestIdsOf(connection).size() == 2; }));

    client.sendBytes(tcpTestFrameOf(ServerHealthRequest(3)) + tcpTestFrameOf(TcpPingRequest(4, 0, 0))
        + tcpTestFrameOf(TcpPingRequest(5, 0, 0)));
    client.closeWriting();
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return receiver.requestIdsOf(connection).size() == 4 || connection.isNull(); },
        [&] { return qint64(receiver.messages().size()); }));
    ASSERT_FALSE(connection.isNull()) << "the connection ended with a ping and a request unanswered";
    EXPECT_EQ(receiver.requestIdsOf(connection), (QList<qint32> {1, 2, 4, 5}));
    connection->sendToClientWithDeletion(
        new LoginResponse(2, LoginResponseStatus::Success, QByteArray(32, 's'), 1, false));
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return connection.isNull() || receiver.requestIdsOf(connection).size() == 5; },
        [&] { return qint64(receiver.messages().size()); }));
    ASSERT_FALSE(connection.isNull()) << "the connection ended with the request unanswered";
    EXPECT_EQ(receiver.requestIdsOf(connection), (QList<qint32> {1, 2, 4, 5, 3}));
}

} // namespace
