#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace test_support {
class TemporaryFolder;
}

// FCM, APNs and the push-token service in one: a script on Node's http2 module on 127.0.0.1,
// with the given certificate, HTTP/1.1 allowed. It records every request it receives and
// answers 200 with an empty body, unless a rule for the request path's beginning says
// otherwise (the latest rule that matches counts). A missing node fails the test that
// starts it.
class PushServiceServer
{
public:
    struct Request
    {
        QString method;
        // As sent: percent-encoding, query and all.
        QString path;
        QString httpVersion;
        // Without the HTTP/2 pseudo-headers, names in lower case, in the order received.
        QList<QPair<QString, QString>> headers;
        QByteArray body;

        // The value of the first header of that name; empty when there is none.
        QString header(const QString &name) const;
        // The names of the headers, in order.
        QStringList headerNames() const;
    };

    struct Rule
    {
        QString pathPrefix;
        int status = 200;
        QByteArray body;
        int delayMillis = 0;
        // Never answer.
        bool isSilent = false;
        // Answer only once releaseHeldAnswers() is called.
        bool isHeld = false;
    };

    PushServiceServer(const QString &certificatePath, const QString &keyPath);
    ~PushServiceServer();

    // Starts the script and waits until it listens.
    bool start();
    // Sets a rule and waits until the script has taken it.
    bool addRule(const Rule &rule);

    // "https://127.0.0.1:port".
    QString origin() const;

    // The requests received so far.
    QList<Request> requests();
    // Answers the requests that held rules keep waiting, and waits until the script has done so
    // (or found the request gone). What it did with them is counted.
    bool releaseHeldAnswers();
    int heldAnswersWritten() const { return m_heldAnswersWritten; }
    int heldAnswersDropped() const { return m_heldAnswersDropped; }
    // Runs the event loop until that many requests have arrived in all.
    bool waitForRequests(qsizetype count, int timeoutMillis = 60000);
    // The requests whose path begins with the prefix.
    QList<Request> requestsTo(const QString &pathPrefix);

private:
    void readOutput();

    QString m_certificatePath;
    QString m_keyPath;
    std::unique_ptr<test_support::TemporaryFolder> m_folder;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    int m_ruleCount = 0;
    int m_acknowledgedRuleCount = 0;
    int m_releaseCount = 0;
    int m_acknowledgedReleaseCount = 0;
    int m_heldAnswersWritten = 0;
    int m_heldAnswersDropped = 0;
    QList<Request> m_requests;
};
