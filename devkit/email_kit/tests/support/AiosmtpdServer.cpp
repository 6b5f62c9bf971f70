/*
 * Runs a Python SMTP server as a child process and reads back what that process recorded. start()
 * turns the option flags into script arguments and waits for the line that announces the port.
 * Connections and messages are then found as numbered files in m_folder, the folder passed to the
 * script. The reading methods keep no cache: each goes to the folder again, so results can change
 * while the server runs.
 */
#include "support/AiosmtpdServer.h"

#include "support/TestCertificates.h"
#include "test_support/EventLoopWaiter.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace email_kit_test {

namespace {

// A file that cannot be opened reads as empty, so a record not yet written is no error and
// waitForSessionEnding() can poll for a connection that has still to come.
QByteArray readAiosmtpdRecord(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

QString AiosmtpdServer::userName()
{
    return QStringLiteral("mailer@example.test");
}

QString AiosmtpdServer::password()
{
    return QStringLiteral("s3cret Pässword");
}

// The body runs before the members are destroyed, so the script is stopped while its folder still
// exists.
AiosmtpdServer::~AiosmtpdServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool AiosmtpdServer::start(Options options, QString *errorText)
{
    QStringList arguments = {QStringLiteral(EMAIL_KIT_TESTS_DIR "/smtp_test_server.py"),
        QStringLiteral("--folder"), m_folder.path()};
    // Both TLS modes need the certificate. Checking it before the process starts means this
    // failure leaves nothing to stop.
    if (options & (StartTls | ImplicitTls)) {
        const TestCertificates &certificates = TestCertificates::instance();
        if (!certificates.isValid()) {
            *errorText = certificates.errorText();
            return false;
        }
        arguments << QStringLiteral("--cert") << certificates.serverCertificatePath()
                  << QStringLiteral("--key") << certificates.serverKeyPath();
    }
    if (options & StartTls) {
        arguments << QStringLiteral("--starttls");
    }
    if (options & ImplicitTls) {
        arguments << QStringLiteral("--implicit-tls");
    }
    if (options & ExcludePlain) {
        arguments << QStringLiteral("--exclude-plain");
    }
    if (options & RefuseAuth) {
        arguments << QStringLiteral("--refuse-auth");
    }
    if (options & SlowReader) {
        arguments << QStringLiteral("--read-rate") << QString::number(SlowReadRate);
    }
    // Debian's interpreter, which has python3-aiosmtpd; not whatever python3 is first on PATH.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
    QByteArray output;
    const QDeadlineTimer deadline(60000);
    // waitForReadyRead() returns false on a timeout as well as on an exit, so the state tells them
    // apart: a script that died ends the wait early, a slow one gets the full 60 seconds.
    while (!deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning) {
            break;
        }
        output += m_process.readAllStandardOutput();
        const qsizetype ready = output.indexOf("READY ");
        // Output may arrive in pieces, so the port is read only once its line is complete. For
        // "READY 40123\n", ready is 0 and end is 11, so 5 characters from index 6 give 40123;
        // "READY 40" alone has no line feed and the loop goes on.
        const qsizetype end = output.indexOf('\n', ready);
        if (ready >= 0 && end > ready) {
            m_port = output.mid(ready + 6, end - ready - 6).trimmed().toUShort();
            return m_port != 0;
        }
    }
    *errorText
        = QStringLiteral("the SMTP test server did not start (/usr/bin/python3 with python3-aiosmtpd): %1 %2")
              .arg(m_process.errorString(), QString::fromUtf8(m_process.readAllStandardError()));
    // After an expired deadline the process may still be running; it is killed here, once its
    // error output has been read for the message.
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

QByteArray AiosmtpdServer::sessionBytes(int number) const
{
    // Numbers are padded to four digits, so connection 1 is session-0001.raw.
    return readAiosmtpdRecord(
        m_folder.filePath(QStringLiteral("session-%1.raw").arg(number, 4, 10, QLatin1Char('0'))));
}

int AiosmtpdServer::sessionCount() const
{
    return QDir(m_folder.path()).entryList({QStringLiteral("session-*.raw")}, QDir::Files).size();
}

bool AiosmtpdServer::waitForSessionEnding(int number, const QByteArray &tail, int timeoutMs) const
{
    // The file is read again at each check, and the tail must be the very end of it at that
    // moment, not just occur somewhere in it.
    return test_support::runEventLoopUntil([&] { return sessionBytes(number).endsWith(tail); }, timeoutMs);
}

int AiosmtpdServer::messageCount() const
{
    return QDir(m_folder.path()).entryList({QStringLiteral("message-*.eml")}, QDir::Files).size();
}

QString AiosmtpdServer::messagePath(int number) const
{
    return m_folder.filePath(QStringLiteral("message-%1.eml").arg(number, 4, 10, QLatin1Char('0')));
}

QByteArray AiosmtpdServer::messageContent(int number) const
{
    return readAiosmtpdRecord(messagePath(number));
}

QJsonObject AiosmtpdServer::messageEnvelope(int number) const
{
    const QString path
        = m_folder.filePath(QStringLiteral("message-%1.json").arg(number, 4, 10, QLatin1Char('0')));
    // A missing or malformed file gives a null document, whose object() is empty.
    return QJsonDocument::fromJson(readAiosmtpdRecord(path)).object();
}

QJsonObject AiosmtpdServer::parsedMessage(int number) const
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(EMAIL_KIT_TESTS_DIR "/inspect_message.py"), messagePath(number)});
    // This blocks without running the event loop, for up to 60 seconds.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << "inspect_message.py failed:" << process.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace email_kit_test
