/*
 * Runs the server as a child process in managed mode against a control server that lives inside
 * the test, and checks the options of that mode. The control server makes its own key and
 * certificate, hands the certificate out as PEM for the process to pin, and records the pings and
 * the initial info that arrive. Its signals are delivered by the test's event loop, so a test has
 * to run that loop while it waits for the link. The other tests need no such peer: one expects the
 * start to fail over the certificate file, the other calls the command line parser directly.
 */
#include "CommandLineArgs.h"
#include "ServerProcess.h"

#include "serialization/DataFrame.h"
#include "server_control_protocol/PingRequest.h"
#include "server_control_protocol/ServerInitialInfoRequest.h"
#include "server_control_protocol/ServerInitialInfoResponse.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "test_support/TlsTestListener.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

namespace scp = sorbel_server_control_protocol;

// Writes the key if there is one and the certificate otherwise, so a caller passes null for the
// one it does not want.
QByteArray managedModeTestPem(EVP_PKEY *key, X509 *certificate)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher and no passphrase are given, so the key is written unencrypted and QSslKey can
    // load it without a passphrase.
    if (key != nullptr)
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_X509(bio.get(), certificate);
    char *data = nullptr;
    // The pointer leads into the memory of the BIO, which is freed on return; the QByteArray takes
    // its copy before that.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

// A control server on 127.0.0.1 with a self-signed certificate for another name: it asks the
// server where it runs as soon as the first ping arrives.
class ManagedModeControlServer
{
public:
    ManagedModeControlServer()
    {
        // The key type has to agree with the QSsl::Ec that is passed to QSslKey below.
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
        // The version field counts from zero: 2 stands for X.509 v3.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 3);
        // Both times are offsets in seconds from now: the certificate is valid from one hour back
        // to one day ahead, so it is made anew for each run and cannot expire between runs.
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
        X509_set_pubkey(certificate.get(), key.get());
        X509_NAME *name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("control.test"), -1, -1, 0);
        // Subject and issuer are the same name, which makes the certificate self-issued. The
        // signature comes last because it covers the fields set before it.
        X509_set_issuer_name(certificate.get(), name);
        X509_sign(certificate.get(), key.get(), EVP_sha256());
        m_certificatePem = managedModeTestPem(nullptr, certificate.get());

        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(m_certificatePem, QSsl::Pem));
        configuration.setPrivateKey(QSslKey(managedModeTestPem(key.get(), nullptr), QSsl::Ec, QSsl::Pem));
        // The connecting server process is not asked for a certificate of its own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        test_support::keepSlowHandshakes(&m_server);
        // One signal may stand for several waiting connections, so the queue is drained; the last
        // one taken becomes m_client. The sockets are children of m_server and go with it.
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // A new server process links anew: nothing of an earlier link's stream is left.
                m_client = socket;
                m_buffer.clear();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { read(); });
            }
        });
        // Port 0 lets the system choose a free port, which port() then gives to the command line.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    const QByteArray &certificatePem() const { return m_certificatePem; }
    int pingCount() const { return m_pingCount; }
    const std::unique_ptr<scp::ServerInitialInfoResponse> &info() const { return m_info; }

private:
    // Takes frames off m_buffer until no whole one is left. The bytes of a partial frame stay
    // there for the next readyRead, since TCP does not keep frame boundaries.
    void read()
    {
        m_buffer.append(m_client->readAll());
        for (;;) {
            const DataFrame frame = DataFrame::readFrom(&m_buffer, DataFrame::DefaultMaxDataLength);
            if (frame.isNull())
                return;
            const std::unique_ptr<scp::NetworkMessage> message(
                scp::NetworkMessage::createFromByteArray(frame.data()));
            if (message == nullptr)
                continue;
            // Each ping is counted, but only the first is answered with the request for the info.
            // The count lives as long as this object, so a second process that links to it is not
            // asked again.
            if (message->type() == scp::NetworkMessageType::PingRequest && ++m_pingCount == 1)
                m_client->write(DataFrame(scp::ServerInitialInfoRequest(9).toByteArray()).toByteArray());
            // The type check makes the cast valid. The response is copied because message is
            // destroyed at the end of this round.
            if (message->type() == scp::NetworkMessageType::ServerInitialInfoResponse)
                m_info.reset(new scp::ServerInitialInfoResponse(
                    static_cast<scp::ServerInitialInfoResponse &>(*message)));
        }
    }

    QSslServer m_server;
    QByteArray m_certificatePem;
    QPointer<QTcpSocket> m_client;
    QByteArray m_buffer;
    int m_pingCount = 0;
    std::unique_ptr<scp::ServerInitialInfoResponse> m_info;
};

} // namespace

// Two runs share the control server, the folder and all arguments but the idle time: the first has
// to link and report itself, the second has to end on its own.
TEST(ManagedModeProcess, LinksToThePinnedControlServerAndQuitsWhenIdle)
{
    test_support::TemporaryFolder folder;
    ManagedModeControlServer control;
    const QString pinnedPath = folder.writeFile(QStringLiteral("control.pem"), control.certificatePem());
    const auto arguments = [&](const QString &idleSeconds) {
        return QStringList {"--cloud", "--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage"),
                   "--control-server", QStringLiteral("127.0.0.1:%1").arg(control.port()),
                   "--control-server-certificate", pinnedPath, "--idle-timeout-in-sec", idleSeconds}
        + ServerProcess::certificateArguments(folder);
    };

    // The link: the idle time-out must not end the server before it is made, however long a
    // start on a loaded machine takes, so it is far away here.
    {
        // The block destroys this process before the second one starts on the same storage folder.
        ServerProcess process(folder.path());
        ASSERT_TRUE(process.start(arguments(QStringLiteral("3600"))));
        // Taken while the process runs, to be compared with the id that it reports about itself.
        const qint64 processId = process.processId();
        // The double is served by this event loop while the server runs.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return control.info() != nullptr; }, ServerProcess::DefaultTimeoutMillis))
            << process.allOutput().toStdString();
        process.terminate();
        ASSERT_TRUE(process.waitForFinished());
        EXPECT_FALSE(process.crashed());
        EXPECT_FALSE(process.allOutput().contains("Quit by idle timeout"));

        EXPECT_GE(control.pingCount(), 1);
        // An ASSERT, because the lines after it dereference the info.
        ASSERT_NE(control.info(), nullptr);
        // 9 is the id that read() puts into its request, so this ties the answer to that request.
        EXPECT_EQ(control.info()->requestId(), 9);
        EXPECT_EQ(control.info()->processId(), processId);
        EXPECT_EQ(control.info()->host(), "127.0.0.1");
        // The command line asked for port 0, so a port other than 0 shows that the one really
        // bound is reported.
        EXPECT_NE(control.info()->port(), 0);
    }

    // Nobody connects: the managed server ends itself after a second, with exit code 0.
    ServerProcess process(folder.path());
    ASSERT_TRUE(process.start(arguments(QStringLiteral("1"))));
    ASSERT_TRUE(process.waitForFinished()) << process.allOutput().toStdString();
    EXPECT_FALSE(process.crashed());
    EXPECT_EQ(process.exitCode(), 0) << process.allOutput().toStdString();
    EXPECT_TRUE(process.allOutput().contains("Quit by idle timeout")) << process.allOutput().toStdString();
}

TEST(ManagedModeProcess, AnUnreadablePinnedCertificateEndsTheStart)
{
    test_support::TemporaryFolder folder;
    const QString notACertificate = folder.writeFile(QStringLiteral("control.pem"), "no certificate here\n");
    // Two ways to fail with the same message and exit code: a file that exists but holds no
    // certificate, and a path with no file.
    for (const QString &path : {notACertificate, folder.filePath(QStringLiteral("missing.pem"))}) {
        ServerProcess process(folder.path());
        ASSERT_TRUE(
            process.run({"--cloud", "--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage"),
                "--control-server", "127.0.0.1:9", "--control-server-certificate", path}));
        EXPECT_EQ(process.exitCode(), 1) << process.allOutput().toStdString();
        EXPECT_TRUE(process.allOutput().contains("Cannot read the control-server certificate"))
            << path.toStdString();
    }
}

TEST(ManagedModeProcess, ThePinnedCertificateOptionBelongsToManagedMode)
{
    // The same args object goes through all the calls, so the second read also shows that the path
    // accepted by the first does not linger in it.
    CommandLineArgs args(QStringList {"sorbel_server", "--listen", "127.0.0.1:1"});
    QString text;
    ASSERT_EQ(
        CommandLineArgs::read({"sorbel_server", "--cloud", "--listen", "127.0.0.1:1", "--control-server",
                                  "127.0.0.1:2", "--control-server-certificate", "/etc/sorbel/control.pem"},
            &args, &text),
        CommandLineArgs::Outcome::Accepted);
    EXPECT_EQ(args.m_controlServerCertificateFile, "/etc/sorbel/control.pem");
    ASSERT_EQ(CommandLineArgs::read(
                  {"sorbel_server", "--cloud", "--listen", "127.0.0.1:1", "--control-server", "127.0.0.1:2"},
                  &args, &text),
        CommandLineArgs::Outcome::Accepted);
    EXPECT_TRUE(args.m_controlServerCertificateFile.isEmpty());
    EXPECT_EQ(CommandLineArgs::read({"sorbel_server", "--listen", "127.0.0.1:1",
                                        "--control-server-certificate", "/etc/sorbel/control.pem"},
                  &args, &text),
        CommandLineArgs::Outcome::UsageError);
}
