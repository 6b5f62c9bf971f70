/*
 * Runs a Node script as a child process that plays the push services, and talks to it in lines of
 * text. Rules and release commands go to its standard input; its port, its acknowledgements and
 * the requests it received come back on standard output. readOutput() is the one place that parses
 * those lines and updates the counters and the request list. The waiting methods run the event
 * loop until these reach the wanted state, so start() must succeed before rules are added.
 */
#include "PushServiceServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A request is reported once its body has ended and before its answer is chosen, so silent and
// held requests are recorded too. The rule is picked at that moment; one added later does not
// change a request already waiting. Silent wins over held, and a held answer ignores the delay.
// Bodies travel as base64 in both directions, which keeps binary data intact inside the JSON
// lines. Listening on port 0 lets the system choose a free port, which the PORT line reports.
const char pushServiceScript[] = R"JS(
'use strict';
const fs = require('fs');
const http2 = require('http2');
const readline = require('readline');
const [certPath, keyPath] = process.argv.slice(2);
const rules = [];
const held = [];
const server = http2.createSecureServer({
    cert: fs.readFileSync(certPath), key: fs.readFileSync(keyPath), allowHTTP1: true });
server.on('request', (req, res) => {
    const chunks = [];
    req.on('data', chunk => chunks.push(chunk));
    req.on('end', () => {
        const headers = [];
        for (let i = 0; i + 1 < req.rawHeaders.length; i += 2) {
            if (!req.rawHeaders[i].startsWith(':'))
                headers.push([req.rawHeaders[i].toLowerCase(), req.rawHeaders[i + 1]]);
        }
        process.stdout.write('REQUEST ' + JSON.stringify({
            method: req.method, path: req.url, httpVersion: req.httpVersion, headers: headers,
            body: Buffer.concat(chunks).toString('base64') }) + '\n');
        let rule = { status: 200, body: '', delayMillis: 0, isSilent: false };
        for (const candidate of rules) {
            if (req.url.startsWith(candidate.pathPrefix))
                rule = candidate;
        }
        if (rule.isSilent)
            return;
        if (rule.isHeld) {
            held.push({ res: res, rule: rule });
            return;
        }
        setTimeout(() => answer(res, rule), rule.delayMillis);
    });
});
// Whether the answer was written: not when the client has gone.
function answer(res, rule) {
    if (res.destroyed || res.writableEnded || res.stream && res.stream.destroyed)
        return false;
    res.writeHead(rule.status, { 'content-type': 'application/json' });
    res.end(Buffer.from(rule.body, 'base64'));
    return true;
}
server.on('sessionError', () => {});
server.on('tlsClientError', () => {});
process.on('uncaughtException', error => process.stderr.write(String(error) + '\n'));
readline.createInterface({ input: process.stdin }).on('line', line => {
    if (line === 'RELEASE') {
        const released = held.splice(0);
        let written = 0;
        for (const waiting of released)
            written += answer(waiting.res, waiting.rule) ? 1 : 0;
        process.stdout.write('RELEASED ' + written + ' ' + (released.length - written) + '\n');
        return;
    }
    rules.push(JSON.parse(line));
    process.stdout.write('RULE\n');
});
server.listen(0, '127.0.0.1', () => process.stdout.write('PORT ' + server.address().port + '\n'));
// The test process going away closes standard input: end with it.
process.stdin.on('end', () => process.exit(0));
)JS";

} // namespace

QString PushServiceServer::Request::header(const QString &name) const
{
    for (const auto &header : headers) {
        // The comparison is case-sensitive and the script stores names in lower case, so ask for
        // content-type, not Content-Type.
        if (header.first == name)
            return header.second;
    }
    return QString();
}

QStringList PushServiceServer::Request::headerNames() const
{
    QStringList names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

PushServiceServer::PushServiceServer(const QString &certificatePath, const QString &keyPath)
    : m_certificatePath(certificatePath)
    , m_keyPath(keyPath)
    , m_folder(std::make_unique<test_support::TemporaryFolder>())
{
    // The process is a member of this object, so the connection ends with it and the captured
    // pointer does not outlive its target.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

PushServiceServer::~PushServiceServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing standard input makes the script exit by itself. The kill is for a script that
        // has not ended after two seconds.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(2000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

bool PushServiceServer::start()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        ADD_FAILURE() << "node is missing: run scripts/install-dependencies.sh";
        return false;
    }
    // The file lies in the temporary folder that this object owns, so it stays there while the
    // process runs.
    const QString script = m_folder->writeFile(QStringLiteral("push_service.js"), pushServiceScript);
    // Errors of the script go to the test's own error output, which keeps them out of the lines
    // that readOutput() parses.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(node, {script, m_certificatePath, m_keyPath});
    if (!m_process.waitForStarted(10000)) {
        ADD_FAILURE() << "node did not start: " << m_process.errorString().toStdString();
        return false;
    }
    // The wait also ends when the process dies, so a script that fails at once does not cost the
    // full minute. The port check then tells that case from success.
    if (!test_support::runEventLoopUntil(
            [this] { return m_port != 0 || m_process.state() == QProcess::NotRunning; }, 60000)
        || m_port == 0) {
        ADD_FAILURE() << "The push service did not start listening";
        return false;
    }
    return true;
}

bool PushServiceServer::addRule(const Rule &rule)
{
    const QJsonObject object {
        {"pathPrefix", rule.pathPrefix},
        {"status", rule.status},
        {"body", QString::fromLatin1(rule.body.toBase64())},
        {"delayMillis", rule.delayMillis},
        {"isSilent", rule.isSilent},
        {"isHeld", rule.isHeld},
    };
    // The line break ends the command for the script's line reader. Compact JSON holds no raw line
    // break, so a rule stays on one line.
    m_process.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
    // Acknowledgements are counted, not matched by content: the third rule waits until three RULE
    // lines have been read. Once this returns true, requests that arrive later are answered with
    // the rule in mind.
    const int expected = ++m_ruleCount;
    return test_support::runEventLoopUntil([this, expected] { return m_acknowledgedRuleCount >= expected; });
}

bool PushServiceServer::releaseHeldAnswers()
{
    m_process.write("RELEASE\n");
    const int expected = ++m_releaseCount;
    // readOutput() adds up the written and dropped answers before it counts the acknowledgement,
    // so both totals are current when this wait succeeds.
    return test_support::runEventLoopUntil(
        [this, expected] { return m_acknowledgedReleaseCount >= expected; });
}

QString PushServiceServer::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

QList<PushServiceServer::Request> PushServiceServer::requests()
{
    // Takes in output that has arrived but was not parsed yet, so the list is up to date for a
    // caller that polls.
    readOutput();
    return m_requests;
}

bool PushServiceServer::waitForRequests(qsizetype count, int timeoutMillis)
{
    return test_support::runEventLoopUntil(
        [this, count] { return requests().size() >= count; }, timeoutMillis);
}

QList<PushServiceServer::Request> PushServiceServer::requestsTo(const QString &pathPrefix)
{
    QList<Request> matching;
    for (const Request &request : requests()) {
        // A plain text prefix: /a also matches /ab. The order of arrival is kept.
        if (request.path.startsWith(pathPrefix))
            matching.append(request);
    }
    return matching;
}

void PushServiceServer::readOutput()
{
    // A read can end in the middle of a line, so the rest stays in m_output until its line break
    // comes. From "RULE\nREQ" one rule is counted and "REQ" is kept for the next call.
    m_output += m_process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QByteArray line = m_output.left(end);
        m_output.remove(0, end + 1);
        if (line.startsWith("PORT ")) {
            m_port = line.mid(5).toInt();
        } else if (line == "RULE") {
            ++m_acknowledgedRuleCount;
        } else if (line.startsWith("RELEASED ")) {
            // "RELEASED 2 1" adds 2 written and 1 dropped answers. The totals run over all
            // releases. value() gives an empty text for a missing number, which counts as 0.
            const QList<QByteArray> counts = line.mid(9).split(' ');
            m_heldAnswersWritten += counts.value(0).toInt();
            m_heldAnswersDropped += counts.value(1).toInt();
            ++m_acknowledgedReleaseCount;
        } else if (line.startsWith("REQUEST ")) {
            const QJsonObject object = QJsonDocument::fromJson(line.mid(8)).object();
            Request request;
            request.method = object.value("method").toString();
            request.path = object.value("path").toString();
            request.httpVersion = object.value("httpVersion").toString();
            // Headers come as pairs in an array, so repeated names and their order survive, which
            // a JSON object would not keep.
            for (const QJsonValue &header : object.value("headers").toArray())
                request.headers.append(
                    {header.toArray().at(0).toString(), header.toArray().at(1).toString()});
            request.body = QByteArray::fromBase64(object.value("body").toString().toLatin1());
            m_requests.append(request);
        }
    }
}
