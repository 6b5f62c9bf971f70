/*
 * Keeps the listener's certificate current from one of two sources: configured files, reloaded
 * whenever a watcher reports a change, or a self-signed certificate read from the server
 * properties. When neither yields one, a worker thread makes a new one and the main thread stores
 * and installs it. The thread pointer doubles as the "being made" state, so at most one creation
 * runs at a time. While the certificate is null, callers wait for changed().
 */
#include "SslCertificateManager.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "files/FileWatcher.h"
#include "ssl/CaCertificateLoader.h"
#include "ssl/SslCertificateFactory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>
#include <QThread>
#include <QTimer>

// The result passed between threads: the worker fills it, and the main thread reads it only after
// the thread has ended. Both lambdas share its ownership, so it outlives whichever goes first.
struct SslCertificateManager::SelfSignedCreation
{
    SslCertificate certificate;
    QList<QString> errors;
};

SslCertificateManager::SslCertificateManager(const SslArgs &sslArgs, Engine *engine, QObject *parent,
    int fileWatchIntervalMillis, const QString &listenHost)
    : QObject(parent)
    , m_sslArgs(sslArgs)
    , m_engine(engine)
    , m_listenHost(listenHost)
{
    CaCertificateLoader::loadExtraCaCertificates();
    if (m_sslArgs.isNull()) {
        // Null here means that the worker has been started.
        m_sslCertificate = getOrCreateSelfSignedSslCertificate();
        return;
    }
    // Each file has its own watcher, so replacing both may cause two reloads; one that finds the
    // same content emits nothing.
    for (const QString &path : {m_sslArgs.sslCertificatePath(), m_sslArgs.sslPrivateKeyPath()}) {
        auto *watcher = new FileWatcher(path, this);
        watcher->setInterval(fileWatchIntervalMillis);
        connect(watcher, &FileWatcher::fileEitherCreatedOrDeletedOrTouched, this,
            &SslCertificateManager::reloadSslCertificateFromFile);
    }
    // A changed() emitted from here reaches nobody, as nothing can be connected yet; the creator
    // reads sslCertificate() after construction.
    reloadSslCertificateFromFile();
}

SslCertificateManager::~SslCertificateManager()
{
    // Destroying a QThread that still runs aborts the program, hence the wait. The queued finish
    // call is discarded along with this object, so nothing gets stored.
    if (m_selfSignedCreation != nullptr) {
        m_selfSignedCreation->wait();
        delete m_selfSignedCreation;
    }
}

void SslCertificateManager::reloadSslCertificateFromFile()
{
    const SslCertificate previous = m_sslCertificate;
    m_sslCertificate = createSslCertificateFromFile();
    if (m_sslCertificate.isNull()) {
        qCritical() << "Cannot create SSL Certificate from file; using self signed SSL Certificate instead.";
        // The earlier file certificate is not kept. If the files are deleted after a good load,
        // the stored self-signed one replaces it and changed() is emitted, or the member stays
        // null until a new one is made.
        m_sslCertificate = getOrCreateSelfSignedSslCertificate();
        if (m_sslCertificate.isNull())
            // changed() follows once the new certificate is made.
            return;
    }
    // Files rewritten or touched with the same content change nothing.
    if (!previous.isNull() && previous.certificate() == m_sslCertificate.certificate()
        && previous.privateKey() == m_sslCertificate.privateKey()) {
        qDebug() << "The SSL certificate and key are unchanged.";
        return;
    }
    emit changed();
}

SslCertificate SslCertificateManager::createSslCertificateFromFile() const
{
    if (m_sslArgs.sslCertificatePath().isEmpty()) {
        qCritical() << "m_sslArgs.sslCertificatePath().isEmpty()";
        return SslCertificate();
    }
    QList<QString> errors;
    const SslCertificate certificate = SslCertificateFactory::createFromFile(m_sslArgs.sslCertificatePath(),
        m_sslArgs.sslPrivateKeyPath(), m_sslArgs.sslPrivateKeyPassword(), &errors);
    if (certificate.isNull()) {
        qCritical() << "Cannot create SSL certificate from file:" << m_sslArgs.sslCertificatePath();
        return SslCertificate();
    }
    qInfo() << "SSL certificate loaded successfully from file:" << m_sslArgs.sslCertificatePath();
    return certificate;
}

SslCertificate SslCertificateManager::getOrCreateSelfSignedSslCertificate()
{
    const SelfSignedSslCertificateOptions options
        = m_engine->serverPropertyEngine()->selfSignedSslCertificateOptions();
    if (options.isNull()) {
        startCreatingSelfSignedSslCertificate();
        return SslCertificate();
    }

    qDebug() << "Reading the saved self-signed SSL certificate from local storage...";
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromData(options.caCertificateInPem(), QSsl::Pem);
    // Reads the form that finishing stores: an RSA key in PEM without a passphrase. Any other key
    // comes out null and leads to a new certificate.
    const QSslKey privateKey(options.privateKeyInPem(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, QByteArray());
    if (!certificates.isEmpty() && !privateKey.isNull()) {
        qInfo() << "The saved self-signed SSL certificate successfully read from local storage.";
        return SslCertificate(certificates.first(), privateKey);
    }
    qCritical() << "Invalid self-signed SSL certificate from local storage. Creating new one.";
    // The unreadable entry stays in the properties until a successful creation overwrites it.
    startCreatingSelfSignedSslCertificate();
    return SslCertificate();
}

void SslCertificateManager::startCreatingSelfSignedSslCertificate()
{
    // Files touched again during a creation can lead here a second time; the running thread serves
    // both requests.
    if (m_selfSignedCreation != nullptr)
        return;
    qDebug() << "Creating a new self-signed SSL certificate...";
    auto creation = std::make_shared<SelfSignedCreation>();
    // The worker gets copies and the shared record, never this object, so it needs no locking.
    m_selfSignedCreation = QThread::create([creation, listenHost = m_listenHost] {
        creation->certificate = SslCertificateFactory::createSelfSigned(&creation->errors, listenHost);
    });
    m_selfSignedCreation->setObjectName(QStringLiteral("SelfSignedCertificate"));
    // Queued to the main thread: finished is emitted on the creating thread.
    connect(
        m_selfSignedCreation, &QThread::finished, this,
        [this, creation] { finishCreatingSelfSignedSslCertificate(creation); }, Qt::QueuedConnection);
    m_selfSignedCreation->start();
}

void SslCertificateManager::finishCreatingSelfSignedSslCertificate(
    const std::shared_ptr<SelfSignedCreation> &creation)
{
    // finished is emitted shortly before the thread really ends, so it must be waited for before
    // the delete.
    m_selfSignedCreation->wait();
    delete m_selfSignedCreation;
    // Cleared before changed() is emitted, so that a receiver sees isCreatingSelfSigned() as
    // false, and a later fallback can start a new thread.
    m_selfSignedCreation = nullptr;

    const SslCertificate &certificate = creation->certificate;
    if (certificate.isNull()) {
        // A failure ends the event loop even if configured files have loaded meanwhile.
        qCritical().noquote() << "Cannot create self-signed SSL certificate. Errors:"
                              << QStringList(creation->errors).join(QStringLiteral("; "));
        // The event loop ends with 1, so that the turn's writes are committed first.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
        return;
    }
    // Stored even when configured files are in use, so that a later fallback finds it at once
    // instead of making another.
    m_engine->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
        SelfSignedSslCertificateOptions(certificate.certificate().toPem(), certificate.privateKey().toPem()));
    qDebug() << "A new self-signed SSL certificate created successfully.";
    // Configured files that loaded in the meantime win.
    if (m_sslCertificate.isNull()) {
        m_sslCertificate = certificate;
        emit changed();
    }
}
