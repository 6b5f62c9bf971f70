#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

class CommandLineArgs;
class Engine;
class ListenSockets;
class QLockFile;
class QSocketNotifier;
class SorbelServer;
class SorbelServerConfig;

// The server process's application object. The constructor is the whole start-up: command
// line, the listening sockets (an address that cannot be bound ends the start with exit code 1
// before anything is created), logger, a service-management command or the storage folder
// with its lock, the
// one-time conversion of a previous-version database and the storage. A failed start-up,
// an exception thrown while the storage is built included, is logged through the configured
// logger, stores exit code 1 and posts an exit with that code, so the event loop ends as soon
// as it starts. The destructor stops everything in order and releases the storage folder's
// lock last.
//
// SIGTERM, SIGINT and SIGHUP log "Quitting..." and end the event loop with 0 (in a service
// run the service layer turns them into a stop request instead).
class SorbelServerApp : public QCoreApplication
{
public:
    SorbelServerApp(int &argc, char **argv);
    ~SorbelServerApp() override;

    // Delivers the event; a data-layer exception thrown by the receiver is logged and
    // swallowed, so the server runs on.
    bool notify(QObject *receiver, QEvent *event) override;

    // 0, or 1 after a failed start-up.
    int exitCode() const { return m_exitCode; }

    // Runs the event loop of the application that exists. An exception that escapes it is
    // logged while the application, and with it the configured logger, still exists, and
    // the loop's result is then 1.
    static int execGuarded();

    // Creates the folder that contains the storage folder, with all missing levels.
    static bool ensureStorageDir(const QString &storageDir);

    // The organisation name, application name and version of the process.
    static void setIdentity();
    // The identity and the logger (created on first use, with the default configuration).
    static void setIdentityAndLogger();

    static constexpr int databaseSchemaVersion = 9;
    // The database file of a storage folder.
    static QString databaseFilePath(const QString &storageDir);
    // The server core's settings from the command line and the (absolute) storage folder.
    static SorbelServerConfig serverConfig(const CommandLineArgs &args, const QString &storageDir);

private:
    void start();
    // Tells which of the listen host's addresses was bound, when it names several, and why
    // those tried before it were not.
    static void logListenAddress(
        const CommandLineArgs &args, const ListenSockets &sockets, const QStringList &failures);
    // The start once the listener listens: managed mode and the initial data.
    void finishStart(const CommandLineArgs &args);
    // Creates the idle detector and the control-server link of managed mode; false, after its
    // log line, when the pinned control-server certificate cannot be read.
    bool startManagedMode(const CommandLineArgs &args);
    void failStart();
    void exitDeferred(int exitCode);
    void watchTerminationSignals();

    std::unique_ptr<QLockFile> m_lockFile;
    // The engine with the storage it owns, deleted before the lock is released.
    Engine *m_engine = nullptr;
    // The server core, deleted before the engine.
    SorbelServer *m_server = nullptr;
    int m_exitCode = 0;
};
