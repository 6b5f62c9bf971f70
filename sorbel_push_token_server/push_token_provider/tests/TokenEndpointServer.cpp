/*
 * Runs a Node script as a local HTTPS token endpoint and talks to it through pipes. start() writes
 * the script to a temporary folder, launches it and waits for the port that it prints; the URL
 * builders need that port, so they are useful only after start() has succeeded. The script prints
 * one line per received request, which readOutput() collects for requests(). Closing the script's
 * standard input ends it.
 */
#include "TokenEndpointServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Standard output carries only "PORT n" and "REQUEST json" lines; errors go to standard error.
// JSON.stringify escapes line breaks, so a request with a multi-line body still takes one line. A
// request is reported once its body is complete and before the answer is scheduled, so even a
// delayed or abandoned answer leaves a record. A size of 0 or more takes precedence over reply.
const char tokenEndpointScript[] = R"JS(
'use strict';
const fs = require('fs');
const http2 = require('http2');
const [certPath, keyPath] = process.argv.slice(2);
const server = http2.createSecureServer({
    cert: fs.readFileSync(certPath), key: fs.readFileSync(keyPath), allowHTTP1: true });
server.on('request', (req, res) => {
    const chunks = [];
    req.on('data', chunk => chunks.push(chunk));
    req.on('end', () => {
        const url = new URL(req.url, 'https://127.0.0.1');
        process.stdout.write('REQUEST ' + JSON.stringify({
            method: req.method, path: url.pathname, contentType: req.headers['content-type'] || '',
            body: Buffer.concat(chunks).toString('utf8'), httpVersion: req.httpVersion }) + '\n');
        const status = parseInt(url.searchParams.get('status') || '200', 10);
        const delay = parseInt(url.searchParams.get('delay') || '0', 10);
        const size = parseInt(url.searchParams.get('size') || '-1', 10);
        const body = size >= 0 ? Buffer.alloc(size, 0x61)
                               : Buffer.from(url.searchParams.get('reply') || '', 'base64url');
        setTimeout(() => {
            if (res.destroyed || res.writableEnded)
                return;
            res.writeHead(status, { 'content-type': 'application/json' });
            res.end(body);
        }, delay);
    });
});
server.on('sessionError', () => {});
server.on('tlsClientError', () => {});
process.on('uncaughtException', error => process.stderr.write(String(error) + '\n'));
server.listen(0, '127.0.0.1', () => process.stdout.write('PORT ' + server.address().port + '\n'));
// The test process going away closes standard input: end with it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
)JS";

} // namespace

TokenEndpointServer::TokenEndpointServer(const QString &certificatePath, const QString &keyPath)
    : m_certificatePath(certificatePath)
    , m_keyPath(keyPath)
    , m_folder(std::make_unique<test_support::TemporaryFolder>())
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

TokenEndpointServer::~TokenEndpointServer()
{
    // The closed channel lets the script exit by itself; it is killed if that takes longer than
    // two seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool TokenEndpointServer::start()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        ADD_FAILURE() << "node is missing: run scripts/install-dependencies.sh";
        return false;
    }
    const QString script = m_folder->writeFile(QStringLiteral("token_endpoint.js"), tokenEndpointScript);
    // The script's errors appear in the test's own error output and stay out of the lines that
    // readOutput() parses.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(node, {script, m_certificatePath, m_keyPath});
    if (!m_process.waitForStarted(10000)) {
        ADD_FAILURE() << "node did not start: " << m_process.errorString().toStdString();
        return false;
    }
    // The event loop has to run here so that readOutput() is called and sets m_port. The wait also
    // ends when the process dies, hence the second check: port 0 means that no PORT line came.
    if (!test_support::runEventLoopUntil(
            [this] { return m_port != 0 || m_process.state() == QProcess::NotRunning; }, 15000)
        || m_port == 0) {
        ADD_FAILURE() << "The token endpoint did not start listening";
        return false;
    }
    return true;
}

// Unpadded Base64url keeps characters with a meaning in queries, such as "+" and "=", out of the
// value. The reply "{}" with the defaults gives status=200&delay=0&reply=e30.
QUrl TokenEndpointServer::tokenUrl(const QByteArray &reply, int status, int delayMillis) const
{
    QUrl url(QStringLiteral("https://127.0.0.1:%1/token").arg(m_port));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QString::number(status));
    query.addQueryItem(QStringLiteral("delay"), QString::number(delayMillis));
    query.addQueryItem(QStringLiteral("reply"),
        QString::fromLatin1(reply.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    url.setQuery(query);
    return url;
}

// Keeps the URL short however large the body is: size=5 is answered with "aaaaa", with status 200
// and no delay.
QUrl TokenEndpointServer::tokenUrlWithBodySize(qint64 size) const
{
    QUrl url(QStringLiteral("https://127.0.0.1:%1/token").arg(m_port));
    url.setQuery(QStringLiteral("size=") + QString::number(size));
    return url;
}

QList<QJsonObject> TokenEndpointServer::requests()
{
    // Takes in output that QProcess holds but has not yet been handled through its signal.
    readOutput();
    return m_requests;
}

// Output arrives in arbitrary pieces, so an unfinished line stays in m_output for the next call:
// "PORT 80" followed by "81" and a line break gives port 8081. Lines with another prefix are
// dropped.
void TokenEndpointServer::readOutput()
{
    m_output += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QByteArray line = m_output.left(end);
        m_output.remove(0, end + 1);
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
        else if (line.startsWith("REQUEST "))
            m_requests.append(QJsonDocument::fromJson(line.mid(8)).object());
    }
}
