#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>

namespace test_support {
class TemporaryFolder;
}

// A small OAuth token endpoint on 127.0.0.1: a script on Node's http2 module (HTTP/1.1
// allowed) with the given certificate. It reports every request it receives and answers as
// the request URL's query says:
//   status=N   the HTTP status (200 unless given);
//   delay=MS   answer after that many milliseconds;
//   reply=B64  the body, Base64url;
//   size=N     a body of N bytes "a" instead.
// A missing node fails the test that starts it.
class TokenEndpointServer
{
public:
    TokenEndpointServer(const QString &certificatePath, const QString &keyPath);
    ~TokenEndpointServer();

    // Starts the script and waits until it listens.
    bool start();

    // https://127.0.0.1:port/token with a query that sets the answer.
    QUrl tokenUrl(const QByteArray &reply, int status = 200, int delayMillis = 0) const;
    QUrl tokenUrlWithBodySize(qint64 size) const;

    // The requests received so far: "method", "path", "contentType", "body", "httpVersion".
    QList<QJsonObject> requests();

private:
    void readOutput();

    QString m_certificatePath;
    QString m_keyPath;
    std::unique_ptr<test_support::TemporaryFolder> m_folder;
    QProcess m_process;
    QByteArray m_output;
    int m_port = 0;
    QList<QJsonObject> m_requests;
};
