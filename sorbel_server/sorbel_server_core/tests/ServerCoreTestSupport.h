#pragma once

#include "ssl/SslCertificate.h"

#include <QByteArray>
#include <QList>
#include <QSslSocket>
#include <QString>

#include <memory>

class Engine;
class SQLiteDatabase;

namespace server_core_test {

// The engine over a real SQLite storage in the given folder, as the server runs it. Deleting
// the holder commits and closes the storage; a new holder on the same folder reads it back.
class TestEngine
{
public:
    explicit TestEngine(const QString &folder);
    ~TestEngine();

    Engine *engine() const;
    // The storage's connection to the database file.
    SQLiteDatabase *database() const;
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A file of tests/fixtures.
QString fixturePath(const QString &name);
QByteArray fixtureBytes(const QString &name);
// "server" (CN=localhost) or "other": the certificate and unencrypted key of that pair.
SslCertificate fixtureCertificate(const QString &pairName);
// Stores the pair as the server's self-signed certificate, so that no key is made.
void storeSelfSigned(Engine *engine, const QString &pairName);

// A TLS client on loopback that trusts whatever the server shows.
std::unique_ptr<QSslSocket> connectTls(quint16 port);
// Waits until the client's handshake is done; false on failure or disconnect.
bool waitEncrypted(QSslSocket *socket, int timeoutMillis = 60000);

} // namespace server_core_test
