/*
 * Builds a benchmark user's login frames, splits received bytes back into frames, and does the
 * main-thread work the client processes share. The order is startPingerOn, the pinger's login,
 * armAfterASecondOfPings, then the "go" that watchStandardInput waits for. Other threads report
 * through onMainThread, which queues their calls on the main event loop.
 */
#include "LoginBenchmarkClient.h"

#include "BenchmarkTimes.h"
#include "LoginBenchmarkPinger.h"
#include "core/NetworkMessage.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "serialization/DataFrame.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTimer>

#include <unistd.h>

#include <cstdio>

namespace login_bench_client {

using benchmark_support::percentile;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

QByteArray frameOf(const NetworkMessage &message)
{
    return DataFrame(message.toByteArray(false)).toByteArray();
}

QByteArray loginBytes(int userId, FrameCompression compression)
{
    QList<qint16> knownTypes;
    if (compression == FrameCompression::Asked) {
        for (const NetworkMessageType type : NetworkMessageType::allValues())
            knownTypes.append(type.value());
    }
    // Both frames go out together, so the login does not wait for the handshake's answer.
    return frameOf(client_server_protocol::HandshakeRequest(1, 21, HostPort(), knownTypes))
        + frameOf(client_server_protocol::LoginRequest(2, QStringLiteral("member%1").arg(userId),
            QStringLiteral("pw%1").arg(userId), ClientType::LinuxDesktop, QString(), true));
}

QList<NetworkMessageType> takeFrameTypes(
    QByteArray *buffer, bool *isLoggedIn, int maxDataLength, QList<QByteArray> *payloads)
{
    QList<NetworkMessageType> types;
    for (;;) {
        // A null frame means that no complete one is left. The remaining bytes stay, so the caller
        // must append its next read to the same buffer.
        const DataFrame frame = DataFrame::readFrom(buffer, maxDataLength);
        if (frame.isNull())
            return types;
        const QByteArray payload = frame.data();
        // Too short to hold a type: left out of both lists, which keeps their indexes aligned.
        if (payload.size() < 2)
            continue;
        // The type is little-endian: bytes 0x2C 0x01 give 0x012C, which is 300. The quint8 casts
        // keep a byte from 0x80 up from being sign-extended into the high byte.
        NetworkMessageType type(
            NetworkMessageType::Value(qint16(quint8(payload[0]) | (quint8(payload[1]) << 8))));
        if (type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark && payload.size() >= 4)
            type = NetworkMessageType(
                NetworkMessageType::Value(qint16(quint8(payload[2]) | (quint8(payload[3]) << 8))));
        // Without a login answer in the buffer isLoggedIn stays untouched, so callers set it to
        // false first.
        if (type == NetworkMessageType::LoginResponse && isLoggedIn != nullptr) {
            std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
            const auto *response = dynamic_cast<const client_server_protocol::LoginResponse *>(message.get());
            *isLoggedIn = response != nullptr
                && response->status() == client_server_protocol::LoginResponseStatus::Success;
        }
        types.append(type);
        if (payloads != nullptr)
            payloads->append(payload);
    }
}

QSslConfiguration tlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

void printLine(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    // Into a pipe, stdout is buffered in blocks; unflushed, "armed" could stay here while the
    // other side waits for it before sending "go".
    std::fflush(stdout);
}

QByteArray pingLine(const std::vector<qint64> &idleRoundTrips, const std::vector<qint64> &loadRoundTrips)
{
    return QByteArray("ping ") + QByteArray::number(percentile(idleRoundTrips, 0.5)) + ' '
        + QByteArray::number(percentile(idleRoundTrips, 0.99)) + ' '
        + QByteArray::number(percentile(idleRoundTrips, 1.0)) + ' '
        + QByteArray::number(percentile(loadRoundTrips, 0.5)) + ' '
        + QByteArray::number(percentile(loadRoundTrips, 0.99)) + ' '
        + QByteArray::number(percentile(loadRoundTrips, 1.0)) + ' '
        + QByteArray::number(qint64(loadRoundTrips.size()));
}

void onMainThread(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

std::unique_ptr<LoginBenchmarkPinger> startPingerOn(QThread *thread)
{
    auto pinger = std::make_unique<LoginBenchmarkPinger>();
    // The socket and the timer are children of the pinger, so they move with it.
    pinger->moveToThread(thread);
    thread->start();
    return pinger;
}

void armAfterASecondOfPings(LoginBenchmarkPinger *pinger, std::vector<qint64> *idleRoundTrips)
{
    // Both pointers must still be valid when the timer fires.
    QTimer::singleShot(1000, QCoreApplication::instance(), [pinger, idleRoundTrips] {
        *idleRoundTrips = pinger->takeRoundTrips();
        printLine("armed");
    });
}

void watchStandardInput(QSocketNotifier *input, std::function<void()> onGo)
{
    QObject::connect(input, &QSocketNotifier::activated, QCoreApplication::instance(),
        [input, onGo = std::move(onGo), hasGone = false]() mutable {
            char line[64];
            const ssize_t size = ::read(STDIN_FILENO, line, sizeof line);
            // 0 is the end of the input, a negative size an error. An input at its end stays
            // readable, so the notifier would keep firing until the loop ends.
            if (size <= 0) {
                input->setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            if (!QByteArray(line, int(size)).contains("go") || hasGone)
                return;
            // Later input is still read, so that its end is noticed, but another "go" does
            // nothing.
            hasGone = true;
            onGo();
        });
}

} // namespace login_bench_client
