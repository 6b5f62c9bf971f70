#pragma once

#include "test_support/TemporaryFolder.h"

#include <QByteArray>
#include <QFlags>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace email_kit_test {

// A real SMTP server (Debian's python3-aiosmtpd) run by the script smtp_test_server.py on
// 127.0.0.1 and a free port, recording what it receives into a folder of its own.
class AiosmtpdServer
{
public:
    enum Option {
        NoOption = 0,
        // Offers STARTTLS with the test CA's server certificate.
        StartTls = 1,
        // TLS from the first byte, same certificate.
        ImplicitTls = 2,
        // Offers AUTH LOGIN only.
        ExcludePlain = 4,
        // Refuses every log-in with 535.
        RefuseAuth = 8,
        // Reads each connection at SlowReadRate bytes per second through a small receive
        // buffer, as behind a slow link.
        SlowReader = 16,
    };
    Q_DECLARE_FLAGS(Options, Option)

    static constexpr int SlowReadRate = 10 * 1024;

    // The account the server accepts.
    static QString userName();
    static QString password();

    AiosmtpdServer() = default;
    ~AiosmtpdServer();
    AiosmtpdServer(const AiosmtpdServer &) = delete;
    AiosmtpdServer &operator=(const AiosmtpdServer &) = delete;

    // Starts the server and waits until it listens; false with *errorText when it could not
    // start (no python3, no aiosmtpd, no certificates).
    bool start(Options options, QString *errorText);

    quint16 port() const { return m_port; }

    // Every byte that connection number (from 1) sent, so far.
    QByteArray sessionBytes(int number) const;
    int sessionCount() const;
    // Runs the event loop until connection number has sent bytes ending with the tail.
    bool waitForSessionEnding(int number, const QByteArray &tail, int timeoutMs = 30000) const;

    // Accepted messages, numbered from 1: the content as received and the envelope
    // ("mail_from", "rcpt_tos", "session").
    int messageCount() const;
    QByteArray messageContent(int number) const;
    QJsonObject messageEnvelope(int number) const;
    QString messagePath(int number) const;
    // What Python's email package reads from the message (see inspect_message.py); empty
    // when the script failed.
    QJsonObject parsedMessage(int number) const;

private:
    test_support::TemporaryFolder m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AiosmtpdServer::Options)

} // namespace email_kit_test
