#pragma once

#include "SslArgs.h"
#include "ssl/SslCertificate.h"

#include <QObject>

#include <memory>

class Engine;
class FileWatcher;
class QThread;

// The certificate and private key with which the listener accepts TLS. Configured files win
// whenever they load; they are watched and reloaded when either is created, deleted or
// touched. Otherwise the server's own self-signed certificate is used, kept in the server
// properties and made (and stored) when none is stored or the stored one cannot be read.
// Making it (an RSA 4096 key) takes seconds: it runs on a thread of its own, the certificate
// stays null meanwhile, and changed() tells when it is in place. Main thread only.
class SslCertificateManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultFileWatchIntervalMillis = 5000;

    // Adds the program's certificate authorities to the default TLS configuration and takes
    // the first certificate. When no certificate can be made at all, the Critical line is
    // logged and the event loop ends with 1.
    // A self-signed certificate that has to be made names the listen host (see
    // SslCertificateFactory::createSelfSigned).
    SslCertificateManager(const SslArgs &sslArgs, Engine *engine, QObject *parent,
        int fileWatchIntervalMillis = DefaultFileWatchIntervalMillis, const QString &listenHost = QString());
    // Waits for a self-signed certificate still being made; the result is dropped.
    ~SslCertificateManager() override;

    const SslCertificate &sslCertificate() const { return m_sslCertificate; }
    // True while a new self-signed certificate is being made; changed() follows.
    bool isCreatingSelfSigned() const { return m_selfSignedCreation != nullptr; }

signals:
    // After a reload from the configured files that changed the certificate or its key (their
    // content, not the files' times), and once a self-signed certificate that had to be made
    // is in place.
    void changed();

private slots:
    void reloadSslCertificateFromFile();

private:
    SslCertificate createSslCertificateFromFile() const;
    // The stored self-signed certificate, or null when a new one is being made.
    SslCertificate getOrCreateSelfSignedSslCertificate();
    void startCreatingSelfSignedSslCertificate();
    struct SelfSignedCreation;
    void finishCreatingSelfSignedSslCertificate(const std::shared_ptr<SelfSignedCreation> &creation);

    SslArgs m_sslArgs;
    Engine *m_engine;
    QString m_listenHost;
    SslCertificate m_sslCertificate;
    QThread *m_selfSignedCreation = nullptr;
};
