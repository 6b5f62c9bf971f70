#pragma once

#include "DroppedLogLines.h"
#include "SslArgs.h"

#include <QTemporaryDir>

#include <memory>

class NetworkMessageProcessor;
class SorbelServer;
class SorbelServerConfig;
class StorageImpl;

namespace engine_impl {
class EngineImpl;
}

namespace benchmark_support {

// An engine over SQLite storage in the folder with the users 1 to memberCount, named
// "member<id>", all members of one public room named "all".
std::unique_ptr<engine_impl::EngineImpl> engineWithRoomOfMembers(
    const QTemporaryDir &folder, qint64 roomId, qint64 memberCount);

// What the worlds of the server benchmarks share: log lines dropped, the engine over SQLite
// storage in a temporary folder, and the server with its frame request processor.
struct BenchmarkServerWorld
{
    enum class Sync { Full, Off };
    enum class Dispatch {
        // The server's frame messages go to the processor.
        FromServer,
        // The benchmark hands the processor its messages itself.
        ByBenchmark,
    };

    BenchmarkServerWorld(const QString &databaseName, Sync sync);
    ~BenchmarkServerWorld();

    // The server over the engine, not listening yet; without TLS files it makes its own
    // certificate.
    void createServer(Dispatch dispatch, const SslArgs &tlsFiles = SslArgs());
    // The same with a configuration of the caller's own.
    void createServer(Dispatch dispatch, const SorbelServerConfig &config);
    // Creates the users 1 to userCount, named "member<id>" with the password "pw<id>", and
    // waits until they are stored.
    void createMembersWithPasswords(qint64 userCount);
    // Starts the server's listeners and waits until it listens.
    void listen();

    DroppedLogLines droppedLogLines;
    QTemporaryDir folder;
    // Owned by the engine through the storage cache.
    StorageImpl *storage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> engine;
    std::unique_ptr<SorbelServer> server;
    NetworkMessageProcessor *processor = nullptr;
};

} // namespace benchmark_support
