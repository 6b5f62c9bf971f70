#include "SorbelServerApp.h"

#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "InitialDataFiller.h"
#include "NetworkMessageProcessor.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "SorbelServerControlExecutor.h"
#include "SslCertificateManager.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "listener/ListenSockets.h"
#include "listener/TcpListenerSettings.h"

#include "ApplicationLogger.h"
#include "CommandLineArgs.h"
#include "CommandLineArgsHandler.h"
#include "DatabaseWriteCheck.h"
#include "ExecutionMonitor.h"
#include "V8ToV9DatabaseConvertor.h"
#include "diagnostics/EventLoopFreezeLogger.h"
#include "exceptions/DataLayerException.h"
#include "idle/SorbelServerIdleDetector.h"
#include "prime/Version.h"
#include "windows/NamedSystemObject.h"
#include "windows/TerminationSignalPipe.h"
#include "windows/WindowsService.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QThread>
#include <QTimer>

#include <exception>

namespace {

const char namedObjectName[] = "Local\\9ebd2781-557b-41d0-9a65-64b604452ab0";

const Version serverVersion(2, 9, 2, 26100616);

constexpr qint64 maxLogFileSize = 104857600;
constexpr int maxLogFiles = 50;

} // namespace

SorbelServerApp::SorbelServerApp(int &argc, char **argv)
    : QCoreApplication(argc, argv)
{
    QThread::currentThread()->setObjectName(QStringLiteral("MainThread"));
    if (!WindowsService::isRunAsService(argc, argv))
        watchTerminationSignals();
    NamedSystemObject::hold(namedObjectName);
    new EventLoopFreezeLogger(this);

    // The logger is created when the command line has been read and configures it, so that
    // the help and version options and usage errors print nothing else and create nothing.
    setIdentity();

    // A start-up that throws (a damaged database, for example) is logged here, while the
    // configured logger still writes the log file, and ends the run with 1 like any other
    // failed start.
    try {
        start();
    } catch (const std::exception &exception) {
        qCritical().nospace().noquote() << "std::exception: " << exception.what();
        failStart();
    } catch (...) {
        qCritical() << "Unexpected exception";
        failStart();
    }
}

void SorbelServerApp::setIdentity()
{
    setOrganizationName(QStringLiteral("Sorbel"));
    setApplicationName(QStringLiteral("Sorbel Server"));
    setApplicationVersion(serverVersion.toString());
}

void SorbelServerApp::setIdentityAndLogger()
{
    setIdentity();
    // From here on every line goes through the logger.
    ApplicationLogger::instance();
}

void SorbelServerApp::start()
{
    const CommandLineArgs args(*this);
    const bool isServiceCommand = args.m_installService || args.m_uninstallService || args.m_startService;

    // The server's sockets are bound before anything is logged to a file or created: an address
    // the machine cannot bind ends the start with no folder made.
    QStringList listenFailures;
    ListenSockets listenSockets;
    if (!isServiceCommand) {
        listenSockets = ListenSockets::bind(args.m_listenAddresses, args.m_listenHostPort.port(),
            TcpListenerSettings().listenBacklogSize, &listenFailures);
        if (!listenSockets.isBound()) {
            qCritical().noquote() << QStringLiteral(
                                         "\"Invalid '--listen' option. The address cannot be bound: ")
                    + listenFailures.join(QStringLiteral("; ")) + QStringLiteral(".\"");
            failStart();
            return;
        }
    }

    ApplicationLogger::instance()->setConfig(ApplicationLoggerConfig(true, !args.m_logDir.isEmpty(),
        LogSeverity::debug(), maxLogFileSize, maxLogFiles, false, QString(), args.m_logDir));

    WindowsService *service = WindowsService::instance();
    if (isServiceCommand) {
        QString errorText;
        bool ok = false;
        const char *successText = "";
        if (args.m_installService) {
            ok = service->install(&errorText);
            successText = "Windows service installed successfully.";
        } else if (args.m_uninstallService) {
            ok = service->uninstall(&errorText);
            successText = "Windows service removed successfully.";
        } else {
            ok = service->start(&errorText);
            successText = "Windows service started successfully.";
        }
        if (!ok) {
            qCritical().noquote() << errorText;
            failStart();
            return;
        }
        qInfo() << successText;
        exitDeferred(0);
        return;
    }

    qInfo().noquote() << QStringLiteral("Starting Sorbel Server...");
    qInfo().noquote() << QStringLiteral("Version: ") + serverVersion.toString();
    logListenAddress(args, listenSockets, listenFailures);

    if (!ensureStorageDir(args.m_storageDir)) {
        failStart();
        return;
    }
    const QString storageDir = QDir::cleanPath(QFileInfo(args.m_storageDir).absoluteFilePath());
    if (!QDir().mkpath(storageDir)) {
        qCritical() << "Cannot create directory:" << storageDir;
        failStart();
        return;
    }

    // The lock is taken before the conversion, so that no second server works on the folder
    // while the database is written.
    const QString databasePath = databaseFilePath(storageDir);
    m_lockFile = std::make_unique<QLockFile>(databasePath + QStringLiteral(".lock"));
    m_lockFile->setStaleLockTime(0);
    m_lockFile->removeStaleLockFile();
    if (!m_lockFile->tryLock(0)) {
        // Only a lock held by another process is that; the lock file tells the other reasons.
        switch (m_lockFile->error()) {
        case QLockFile::LockFailedError:
            qCritical() << "Database is locked by another process.";
            break;
        case QLockFile::PermissionError:
            qCritical() << "Cannot write to storage folder:" << storageDir;
            break;
        default:
            qCritical() << "Cannot create lock file:" << m_lockFile->fileName();
        }
        failStart();
        return;
    }

    V8ToV9DatabaseConvertor convertor;
    if (!convertor.tryToConvertIfNotExists(storageDir)) {
        failStart();
        return;
    }

    if (QFileInfo::exists(databasePath)) {
        qInfo() << "Using existing database: " << databasePath;
        // A file that may only be read would open and serve reads, and fail at the first
        // write or at shutdown; it ends the start instead.
        QString errorText;
        if (DatabaseWriteCheck::check(databasePath, &errorText) == DatabaseWriteCheck::Result::NotWritable) {
            qCritical().noquote() << QStringLiteral("Cannot open database for writing: \"") + databasePath
                    + QStringLiteral("\" (") + errorText + QStringLiteral(")");
            failStart();
            return;
        }
    }

    // A database that cannot be opened throws; the constructor logs it and ends the start.
    // The cache takes the storage over and loads its snapshot.
    const QPointer<StorageImpl> storage = new StorageImpl(databasePath, this);
    Storage *storageCache = nullptr;
    try {
        storageCache = StorageCache::create(storage.data(), this);
    } catch (...) {
        // Closed before the lock is released.
        delete storage.data();
        throw;
    }
    // The engine takes the cache over: deleting the engine saves the snapshot and closes the
    // database.
    m_engine = new engine_impl::EngineImpl(storageCache, this);

    // The account commands only log their outcome; the start goes on either way.
    CommandLineArgsHandler(args).execute(m_engine);

    // The server core with its listener. A listener that cannot bind, or a certificate that
    // cannot be made, is logged and ends the event loop with its code once it runs.
    m_server = new SorbelServer(serverConfig(args, storageDir), m_engine, this);
    // Request processing: every decoded message of a frame connection goes to the processor,
    // which belongs to the server's object tree.
    auto *networkMessageProcessor = new NetworkMessageProcessor(m_server, m_server);
    connect(m_server, &SorbelServer::networkMessage, networkMessageProcessor,
        &NetworkMessageProcessor::onNetworkMessage);
    // The web front end takes over the sockets classified as HTTP or WebSocket.
    HttpRequestProcessor *httpRequestProcessor
        = HttpRequestProcessor::create(m_server, networkMessageProcessor, args.m_webRootDir, m_server);
    httpRequestProcessor->setEventStreamLimits(
        args.m_maxEventStreamsPerUser, args.m_maxEventStreamsPerAddress);
    connect(m_server, &SorbelServer::newHttpConnection, httpRequestProcessor,
        &HttpRequestProcessor::handleHttpConnection);
    connect(m_server, &SorbelServer::newWebSocketConnection, httpRequestProcessor,
        &HttpRequestProcessor::handleWebSocketConnection);
    m_server->adoptListenSockets(std::move(listenSockets));
    m_server->restartTcpUdpListeners();
    if (m_server->sslCertificateManager()->isCreatingSelfSigned()) {
        // The server's own key is being made on a thread of its own; the rest of the start
        // needs the listener, which starts once the certificate is in place.
        connect(
            m_server->sslCertificateManager(), &SslCertificateManager::changed, this,
            [this, args] { finishStart(args); }, Qt::SingleShotConnection);
        return;
    }
    finishStart(args);
}

void SorbelServerApp::logListenAddress(
    const CommandLineArgs &args, const ListenSockets &sockets, const QStringList &failures)
{
    for (const QString &failure : failures)
        qWarning().noquote() << QStringLiteral("Cannot listen on ") + failure;
    if (args.m_listenAddresses.size() < 2)
        return;
    QStringList addresses;
    for (const QHostAddress &address : args.m_listenAddresses)
        addresses.append(address.toString());
    qInfo().noquote() << QStringLiteral("The listen host ") + args.m_listenHostPort.host()
            + QStringLiteral(" names ") + QString::number(addresses.size()) + QStringLiteral(" addresses (")
            + addresses.join(QStringLiteral(", ")) + QStringLiteral("); listening on ")
            + ListenSockets::addressText(sockets.address(), sockets.port());
}

void SorbelServerApp::finishStart(const CommandLineArgs &args)
{
    // Managed mode: the idle detector and the link to the control server.
    if (args.m_isCloudMode && !startManagedMode(args)) {
        failStart();
        return;
    }

    // Last, an empty database receives its first content or the configured test data (the
    // bulk of which follows on the event loop). An unusable test-data configuration ends the
    // start with nothing created.
    if (!InitialDataFiller::fill(args.m_testDataFillerConfigFilePath,
            args.m_isCloudMode ? InitialDataFiller::CloudMode::Enabled
                               : InitialDataFiller::CloudMode::Disabled,
            m_server)) {
        failStart();
        return;
    }
}

bool SorbelServerApp::startManagedMode(const CommandLineArgs &args)
{
    if (args.m_idleTimeoutInSec != 0)
        new SorbelServerIdleDetector(args.m_idleTimeoutInSec, m_server->tcpConnectionPool(), this);
    if (args.m_controlServerHostPort.isNull())
        return true;

    // Without a pinned certificate the control server's certificate must verify in full.
    SorbelServerControlExecutorSettings settings;
    const QString &certificatePath = args.m_controlServerCertificateFile;
    if (!certificatePath.isEmpty()) {
        QFile file(certificatePath);
        if (file.open(QIODevice::ReadOnly))
            settings.pinnedCertificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
        if (settings.pinnedCertificates.isEmpty()) {
            qCritical() << "Cannot read the control-server certificate:" << certificatePath;
            return false;
        }
    }
    SorbelServerControlExecutor *executor = SorbelServerControlExecutor::create(
        m_engine, args.m_controlServerHostPort, m_server->listeningHostPort(), settings, this);
    executor->start();
    return true;
}

SorbelServerConfig SorbelServerApp::serverConfig(const CommandLineArgs &args, const QString &storageDir)
{
    const SslCertificateFiles &files = args.m_sslCertificateFiles;
    SslArgs sslArgs;
    if (!files.m_isNull && !files.m_certificateFilePath.isEmpty())
        sslArgs = SslArgs(
            files.m_certificateFilePath, files.m_privateKeyFilePath, files.m_privateKeyPassword.toUtf8());
    SorbelServerConfig config(args.m_listenHostPort, sslArgs, args.m_isCloudMode,
        storageDir + QStringLiteral("/attachments"), args.m_webApiSessionTimeoutInSec,
        args.m_mobileSessionTimeoutInSec);
    config.pushNotificationSenderSettings.pushTokenServiceOrigin = args.m_pushTokenServiceOrigin;
    // The listener's limits, in all and per peer address.
    config.listenerSettings.maxUndecidedSockets = args.m_maxUndecidedSockets;
    config.listenerSettings.maxUndecidedSocketsPerAddress = args.m_maxUndecidedSocketsPerAddress;
    config.listenerSettings.maxClassifiedSocketsWaiting = args.m_maxClassifiedSockets;
    config.listenerSettings.maxFrameConnectionsWithoutSessionPerAddress
        = args.m_maxFrameConnectionsWithoutSessionPerAddress;
    LoginThrottleSettings &throttle = config.loginThrottleSettings;
    throttle.maxFailuresPerUserNameAndAddress = args.m_maxLoginFailuresPerUserAndAddress;
    throttle.maxFailuresPerAddress = args.m_maxLoginFailuresPerAddress;
    throttle.windowMillis = qint64(args.m_loginFailureWindowInSec) * 1000;
    throttle.maxPendingLoginsPerAddress = args.m_maxPendingLoginsPerAddress;
    return config;
}

SorbelServerApp::~SorbelServerApp()
{
    // The server core goes while the engine it uses still exists.
    delete m_server;
    m_server = nullptr;
    // The engine deletes the storage cache first, which saves its snapshot and closes the
    // database before the lock goes.
    delete m_engine;
    m_engine = nullptr;
    m_lockFile.reset();
}

int SorbelServerApp::execGuarded()
{
    int result = 1;
    if (ExecutionMonitor::execute([&result] { result = QCoreApplication::exec(); }) != 0)
        result = 1;
    return result;
}

bool SorbelServerApp::notify(QObject *receiver, QEvent *event)
{
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const DataLayerException &exception) {
        qCritical() << exception.toString();
        return false;
    }
}

bool SorbelServerApp::ensureStorageDir(const QString &storageDir)
{
    const QString parentDir
        = QFileInfo(QDir::cleanPath(QFileInfo(storageDir).absoluteFilePath())).absolutePath();
    if (!QDir().mkpath(parentDir)) {
        qCritical() << "Cannot create storage folder:" << parentDir;
        return false;
    }
    return true;
}

QString SorbelServerApp::databaseFilePath(const QString &storageDir)
{
    return QFileInfo(QFileInfo(storageDir).absoluteFilePath() + QStringLiteral("/sorbel_server_database_v")
        + QString::number(databaseSchemaVersion) + QStringLiteral(".db"))
        .absoluteFilePath();
}

void SorbelServerApp::failStart()
{
    m_exitCode = 1;
    exitDeferred(1);
}

void SorbelServerApp::exitDeferred(int exitCode)
{
    QTimer::singleShot(0, this, [exitCode] { QCoreApplication::exit(exitCode); });
}

void SorbelServerApp::watchTerminationSignals()
{
    TerminationSignalPipe *signalPipe = TerminationSignalPipe::instance();
    if (!signalPipe)
        return;
    auto *notifier = new QSocketNotifier(signalPipe->readDescriptor(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [signalPipe] {
        bool quitRequested = false;
        while (signalPipe->takeSignal() != 0)
            quitRequested = true;
        if (!quitRequested)
            return;
        qDebug() << "Quitting...";
        QCoreApplication::quit();
    });
}
