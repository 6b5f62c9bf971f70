#pragma once

#include "LoginBenchmarkPinger.h"
#include "core/NetworkMessageType.h"
#include "serialization/DataFrame.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QSslConfiguration>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace client_server_protocol {
class NetworkMessage;
}

// What the client processes of the login benchmarks share.
namespace login_bench_client {

QByteArray frameOf(const client_server_protocol::NetworkMessage &message);

// Whether a handshake asks for compressed frames, as the native clients do: it then lists every
// message type the client knows, the mark of a compressed message among them.
enum class FrameCompression { NotAsked, Asked };

// The frame handshake and the login of "member<userId>" with the password "pw<userId>", sent
// together.
QByteArray loginBytes(int userId, FrameCompression compression = FrameCompression::NotAsked);

// The message types of the complete frames in the buffer (of a compressed one, the type behind
// the mark), which keeps what is left; a login answer sets isLoggedIn, when given, by its status. Frames
// longer than maxDataLength are dropped as a connection drops them. The payloads, in the same order, when
// wanted.
QList<client_server_protocol::NetworkMessageType> takeFrameTypes(QByteArray *buffer, bool *isLoggedIn,
    int maxDataLength = DataFrame::DefaultMaxDataLength, QList<QByteArray> *payloads = nullptr);

// A TLS client configuration that does not verify the server.
QSslConfiguration tlsConfiguration();

// Prints the line to standard output at once.
void printLine(const QByteArray &line);

// The "ping" line: p50, p99 and max of the round trips before the load and while it ran, and
// the count of those while it ran.
QByteArray pingLine(const std::vector<qint64> &idleRoundTrips, const std::vector<qint64> &loadRoundTrips);

// Calls the function on the main thread, on a later turn of its event loop.
void onMainThread(std::function<void()> call);

// A pinger that lives on the thread, which is started.
std::unique_ptr<LoginBenchmarkPinger> startPingerOn(QThread *thread);

// After a second of the pinger's pings, keeps their round trips as the idle ones and prints
// "armed".
void armAfterASecondOfPings(LoginBenchmarkPinger *pinger, std::vector<qint64> *idleRoundTrips);

// Reads standard input: the first "go" calls onGo; the end of the input quits the application.
void watchStandardInput(QSocketNotifier *input, std::function<void()> onGo);

// Deletes the object on its thread, then ends the thread.
template<typename Object> void deleteOnThread(std::unique_ptr<Object> &object, QThread *thread)
{
    QMetaObject::invokeMethod(
        object.get(), [&object] { object.reset(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}

// Runs the application's event loop; once it ends, deletes each worker and the pinger on its
// thread (the sockets end on their own threads) and ends those threads. Returns the loop's
// exit code.
template<typename Worker>
int execThenEndThreads(std::vector<std::unique_ptr<Worker>> &workers,
    std::vector<std::unique_ptr<QThread>> &threads, std::unique_ptr<LoginBenchmarkPinger> &pinger,
    QThread *pingerThread)
{
    const int exitCode = QCoreApplication::exec();
    for (size_t index = 0; index < workers.size(); ++index)
        deleteOnThread(workers[index], threads[index].get());
    deleteOnThread(pinger, pingerThread);
    return exitCode;
}

} // namespace login_bench_client
