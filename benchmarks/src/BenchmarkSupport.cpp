/*
 * Supplies what the benchmarks have in common: one application object, readings of memory, load
 * and CPU time, waits that keep the event loop turning, and TLS and server configurations. The
 * waits run the calling thread's events, so its timers and queued work proceed inside them; they
 * need ensureApplication() to have run. serverConfig() takes the file names that writeTlsFiles()
 * returns and applies raiseConnectionLimits() itself, while a configuration built elsewhere gets
 * those limits only through a call of its own.
 */
#include "BenchmarkSupport.h"

#include "SQLiteDatabase.h"
#include "SorbelServerConfig.h"
#include "StorageImpl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

namespace benchmark_support {

namespace {

QString writeBenchmarkFile(const QTemporaryDir &folder, const QString &name, const char *text)
{
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    // The file is flushed and closed as it goes out of scope here, so the caller can read the path
    // at once.
    return file.fileName();
}

} // namespace

void ensureApplication()
{
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "sorbel_benchmarks";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv); // lives until the process ends
}

double residentMiB()
{
    malloc_trim(0);
    return residentMiBNow();
}

double residentMiBNow()
{
    std::ifstream statm("/proc/self/statm");
    long long totalPages = 0;
    long long residentPages = 0;
    // The first two fields count pages, not bytes: 25,600 resident pages of 4,096 bytes give 100
    // MiB. If the read fails, the result is 0.
    statm >> totalPages >> residentPages;
    return double(residentPages) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1.0;
}

qint64 threadCpuNs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2,000,000,005.
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &condition, int timeoutMs, int sliceMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing events, even with a timeout of 0.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

void commitTurn(StorageImpl *storage)
{
    // Has no time limit: an event of this thread must end the transaction. Returns at once when
    // none is open.
    while (storage->database()->isInTransaction())
        QCoreApplication::processEvents();
}

QSslConfiguration serverTlsConfiguration()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(QByteArray(CertificatePem), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(QByteArray(PrivateKeyPem), QSsl::Ec, QSsl::Pem, QSsl::PrivateKey));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

QSslConfiguration opensslTlsConfiguration(const QStringList &keyArguments, QSsl::KeyAlgorithm algorithm)
{
    // Deleted with its files on return, so certificate and key are read into the configuration
    // before that.
    QTemporaryDir folder;
    QProcess openssl;
    QStringList arguments {"req", "-x509"};
    arguments << keyArguments;
    // "-nodes" leaves the key unencrypted, so QSslKey can read it without a passphrase.
    arguments << QStringList {"-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
        folder.filePath("key.pem"), "-out", folder.filePath("cert.pem")};
    openssl.start("openssl", arguments);
    // Also false when openssl could not be started. Callers recognise the failure by the null
    // local certificate of the default-constructed configuration.
    if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0)
        return QSslConfiguration();
    QFile certificate(folder.filePath("cert.pem"));
    QFile key(folder.filePath("key.pem"));
    certificate.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
    configuration.setPrivateKey(QSslKey(key.readAll(), algorithm));
    return configuration;
}

const QSslConfiguration &opensslP256Configuration()
{
    // Initialised by the first call, so later calls start no process; a failed attempt is kept as
    // well.
    static const QSslConfiguration configuration
        = opensslTlsConfiguration({"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"}, QSsl::Ec);
    return configuration;
}

SslArgs writeTlsFiles(const QTemporaryDir &folder)
{
    // The result names files inside the folder, so the folder must outlive their use.
    return SslArgs(writeBenchmarkFile(folder, QStringLiteral("cert.pem"), CertificatePem),
        writeBenchmarkFile(folder, QStringLiteral("key.pem"), PrivateKeyPem), QByteArray());
}

SorbelServerConfig serverConfig(const QTemporaryDir &folder, const SslArgs &tlsFiles)
{
    SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), tlsFiles, false,
        folder.filePath(QStringLiteral("attachments")), 1800, 604800);
    raiseConnectionLimits(&config);
    return config;
}

void raiseConnectionLimits(SorbelServerConfig *config)
{
    // The benchmarks' many clients all come from 127.0.0.1 and some never log in.
    TcpListenerSettings &limits = config->listenerSettings;
    limits.maxUndecidedSockets = 1000000;
    limits.maxUndecidedSocketsPerAddress = 1000000;
    // A storm of 10,000 logins from that one address on a loaded machine queues more than
    // the default 1,000 classified sockets for the main thread; the benchmarks measure
    // throughput, not that cap.
    limits.maxClassifiedSocketsWaiting = 1000000;
    limits.maxFrameConnectionsWithoutSessionPerAddress = 1000000;
    // One day, 86,400,000 ms, which still fits the int arithmetic of the product.
    limits.frameLoginTimeLimitMillis = 24 * 3600 * 1000;
    // Storms of correct logins from that one address: none may be refused for the logins of
    // the same address that wait for their check.
    config->loginThrottleSettings.maxPendingLoginsPerAddress = 1000000;
}

} // namespace benchmark_support
