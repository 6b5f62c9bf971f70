#pragma once

#include "SslArgs.h"
#include "ssl/SslCertificate.h"

#include <QObject>

class Engine;
class FileWatcher;

// The certificate and private key with which the listener accepts TLS. Configured files win
// whenever they load; they are watched and reloaded when either is created, deleted or
// touched. Otherwise the server's own self-signed certificate is used, kept in the server
// properties and made (and stored) when none is stored or the stored one cannot be read.
// Main thread only.
class SslCertificateManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultFileWatchIntervalMillis = 5000;

    // Adds the program's certificate authorities to the default TLS configuration and takes
    // the first certificate. When no certificate can be made at all, the Critical line is
    // logged and the event loop ends with 1.
    SslCertificateManager(const SslArgs &sslArgs, Engine *engine, QObject *parent,
        int fileWatchIntervalMillis = DefaultFileWatchIntervalMillis);

    const SslCertificate &sslCertificate() const { return m_sslCertificate; }

signals:
    // After every reload from the configured files, whether or not the certificate differs.
    void changed();

private slots:
    void reloadSslCertificateFromFile();

private:
    SslCertificate createSslCertificateFromFile() const;
    SslCertificate getOrCreateSelfSignedSslCertificate();
    SslCertificate recreateSelfSignedSslCertificate();

    SslArgs m_sslArgs;
    Engine *m_engine;
    SslCertificate m_sslCertificate;
};
