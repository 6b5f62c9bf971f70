/*
 * Checks which server certificates the executor accepts, using a real openssl s_server process as
 * the peer. Each case starts a new server with one certificate and a new executor with its own
 * list of pinned ones. The outcome is read from two sides: what the server process printed and
 * what the executor logged. An accepted case must show received data and no retry, a refused one
 * must show repeated handshake errors and no data.
 */
#include "ControlTestCertificate.h"
#include "SorbelServerControlExecutor.h"

#include "prime/HostPort.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/LoopbackPort.h"
#include "test_support/TemporaryFolder.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// "openssl s_server" on a free loopback port with the certificate; it prints what it receives.
class ControlTestOpenSslServer
{
public:
    // Failures are recorded with ADD_FAILURE and leave m_isReady false, because a fatal gtest
    // assertion cannot be used in a constructor. The caller has to check isReady() before using
    // the port.
    ControlTestOpenSslServer(
        const test_support::TemporaryFolder &folder, const ControlTestCertificate &certificate)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (program.isEmpty()) {
            ADD_FAILURE() << "The openssl command-line tool is missing: run scripts/install-dependencies.sh";
            return;
        }
        m_port = test_support::loopbackPortOutsideEphemeralRange();
        if (m_port == 0) {
            ADD_FAILURE() << "no free port";
            return;
        }
        // The port in the file names keeps servers on different ports from overwriting each
        // other's files in the shared folder.
        const QString certificatePath
            = folder.writeFile(QStringLiteral("control-%1.pem").arg(m_port), certificate.certificatePem);
        const QString keyPath
            = folder.writeFile(QStringLiteral("control-%1.key").arg(m_port), certificate.keyPem);
        m_process.start(program,
            {QStringLiteral("s_server"), QStringLiteral("-accept"),
                QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-cert"), certificatePath,
                QStringLiteral("-key"), keyPath});
        if (!m_process.waitForStarted(10000)) {
            ADD_FAILURE() << "openssl s_server did not start";
            return;
        }
        // Started does not mean listening: the process must still load its files and bind the
        // port. Its ACCEPT line is awaited for up to 10 seconds, so that the executor's first
        // attempt is not refused for being too early.
        m_isReady = test_support::runEventLoopUntil(
            [this] {
                // Reading removes the bytes from the process, so they are collected in m_output. A
                // word split over two reads is still found.
                m_output.append(m_process.readAllStandardOutput());
                return m_output.contains("ACCEPT");
            },
            10000);
        if (!m_isReady)
            ADD_FAILURE() << "openssl s_server is not accepting: "
                          << m_process.readAllStandardError().toStdString();
    }

    ~ControlTestOpenSslServer()
    {
        // s_server runs until it is stopped, so it is killed and then given up to 5 seconds to end
        // before the QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isReady() const { return m_isReady; }
    quint16 port() const { return m_port; }
    QByteArray output()
    {
        m_output.append(m_process.readAllStandardOutput());
        return m_output;
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_isReady = false;
    QByteArray m_output;
};

} // namespace

TEST(ControlExecutorCertificates, OnlyAPinnedSelfSignedCertificateIsAccepted)
{
    const ControlTestCertificate current = ControlTestCertificate::make(QStringLiteral("control.test"));
    // Same common name as the first but a key of its own, so a match by name alone would wrongly
    // pass the third case.
    const ControlTestCertificate other = ControlTestCertificate::make(QStringLiteral("control.test"));
    // Valid from two hours ago until one hour ago, thus already expired when the test runs.
    const ControlTestCertificate expired
        = ControlTestCertificate::make(QStringLiteral("control.test"), -7200, -3600);
    ASSERT_TRUE(current.isValid() && other.isValid() && expired.isValid());

    struct Case
    {
        const char *name;
        const ControlTestCertificate *served;
        QList<QSslCertificate> pinned;
        bool accepted;
    };
    const Case cases[] = {
        {"pinned self-signed, other host name", &current, {current.certificate()}, true},
        {"self-signed, nothing pinned", &current, {}, false},
        {"self-signed, another certificate pinned", &current, {other.certificate()}, false},
        {"expired, pinned", &expired, {expired.certificate()}, false},
    };
    test_support::TemporaryFolder folder;
    for (const Case &c : cases) {
        ControlTestOpenSslServer server(folder, *c.served);
        ASSERT_TRUE(server.isReady()) << c.name;

        SorbelServerControlExecutorSettings settings;
        // Short waits let a refused case reach its three retries quickly.
        settings.reconnectionDelayUnitMilliseconds = 40;
        settings.pinnedCertificates = c.pinned;
        test_support::LogCapture log;
        const std::unique_ptr<SorbelServerControlExecutor> executor(SorbelServerControlExecutor::create(
            nullptr, HostPort(QStringLiteral("127.0.0.1"), server.port()), HostPort(), settings, nullptr));
        executor->start();

        if (c.accepted) {
            // Data printed by the server proves that the handshake finished and the executor's
            // bytes came through, which a mere TCP connection would not.
            EXPECT_TRUE(test_support::runEventLoopUntil([&server] {
                return server.output().contains("REDODED:");
            })) << c.name;
            EXPECT_TRUE(log.linesContaining(QStringLiteral("Socket Error")).isEmpty()) << c.name;
            EXPECT_TRUE(log.linesContaining(QStringLiteral("Next connection attempt")).isEmpty()) << c.name;
            continue;
        }
        // Refused, and tried again after each wait.
        EXPECT_TRUE(test_support::runEventLoopUntil([&log] {
            return log.linesContaining(QStringLiteral("Next connection attempt will occur in ~")).size() >= 3;
        })) << c.name;
        EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Socket Error: SslHandshakeFailedError")))
            << c.name;
        // A wait follows an attempt, so three logged waits imply at least three attempts.
        EXPECT_GE(log.linesContaining(QStringLiteral("Connecting to: 127.0.0.1:")).size(), 3) << c.name;
        EXPECT_FALSE(server.output().contains("REDODED:")) << c.name;
    }
}
