/*
 * Drives a headless Chromium over its DevTools protocol. Starting goes from the process to the
 * port it writes into its profile, then to an HTTP list of targets, and last to the WebSocket of a
 * page. Over that socket, commands go out with a number and their replies are collected under it,
 * while messages without a number are events, from which console errors are gathered. Navigation,
 * scripts and screenshots are all single commands, so start must have succeeded before them.
 * Waiting is done by running the event loop, which lets the socket deliver messages meanwhile.
 */
#include "support/ChromiumPage.h"

#include "test_support/EventLoopWaiter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpSocket>

#include <optional>

#include <gtest/gtest.h>

namespace browser_test {

namespace {

// The body of a complete HTTP answer in the bytes received: with a Content-Length, once that many
// bytes follow the headers; without one, only once the connection has closed.
std::optional<QByteArray> devToolsAnswerBody(const QByteArray &received, bool isClosed)
{
    const qsizetype bodyStart = received.indexOf("\r\n\r\n");
    if (bodyStart < 0) {
        // Closed before the headers ended: an empty body, not nullopt, so that the caller stops
        // waiting.
        return isClosed ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    }
    const QByteArray body = received.mid(bodyStart + 4);
    for (const QByteArray &line : received.left(bodyStart).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // The header name with its colon is 15 characters long, and splitting at '\n' leaves a
            // '\r' that trimmed removes: "Content-Length: 312\r" gives 312.
            const qsizetype length = line.mid(15).trimmed().toLongLong();
            if (body.size() >= length) {
                return body.left(length);
            }
            // The body is still short of its length: more must come, unless the connection has
            // closed, and then what arrived is returned.
            break;
        }
    }
    return isClosed ? std::optional<QByteArray>(body) : std::nullopt;
}

// GET of a DevTools HTTP endpoint on 127.0.0.1. Chromium may keep the connection open after its
// answer, Connection: close or not: the answer ends where its Content-Length says.
QByteArray chromiumDevToolsGet(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!test_support::runEventLoopUntil(
            [&socket] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        // An empty answer parses as an empty target list, so start simply asks again.
        return {};
    }
    // The page addresses that chromium hands out are built from this Host.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\n\r\n");
    QByteArray received;
    std::optional<QByteArray> body;
    test_support::runEventLoopUntil(
        [&] {
            // Each readAll empties the socket's buffer, so the pieces are added up and the whole
            // answer is examined anew each time.
            received += socket.readAll();
            body = devToolsAnswerBody(received, socket.state() == QAbstractSocket::UnconnectedState);
            return body.has_value();
        },
        60000);
    return body.value_or(QByteArray());
}

} // namespace

ChromiumPage::~ChromiumPage()
{
    m_socket.abort();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the killed process to end, for at most 10 seconds.
        m_process.waitForFinished(10000);
    }
}

bool ChromiumPage::start(const QString &profileFolder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "chromium is missing: install it with scripts/install-dependencies.sh";
        return false;
    }
    QDir().mkpath(profileFolder);
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Port 0 lets the system choose a free port, so browsers running side by side do not collide;
    // the chosen one is read back from the profile below.
    m_process.start(program,
        {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--disable-extensions", "--disable-background-networking", "--disable-dev-shm-usage",
            "--ignore-certificate-errors", "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=0", "--window-size=1200,800", "--user-data-dir=" + profileFolder,
            "about:blank"});
    if (!m_process.waitForStarted(WaitMillis)) {
        ADD_FAILURE() << "chromium did not start";
        return false;
    }
    // Chromium writes the port it listens on into its profile.
    const QString portFile = profileFolder + QStringLiteral("/DevToolsActivePort");
    quint16 port = 0;
    test_support::runEventLoopUntil(
        [&] {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) {
                // A missing, empty or unreadable number leaves the port at 0, which means not
                // known yet, and the file is read again. A first line of "41873" gives 41873.
                port = file.readLine().trimmed().toUShort();
            }
            // A browser that has already exited ends the wait at once instead of using up the full
            // timeout.
            return port != 0 || m_process.state() == QProcess::NotRunning;
        },
        WaitMillis);
    if (port == 0) {
        ADD_FAILURE() << "chromium did not open its DevTools port";
        return false;
    }
    QString pageUrl;
    test_support::runEventLoopUntil(
        [&] {
            const QJsonArray targets
                = QJsonDocument::fromJson(chromiumDevToolsGet(port, "/json/list")).array();
            for (const QJsonValue &target : targets) {
                // Targets can be other things than pages, such as workers. If several pages are
                // listed, the last one is taken.
                if (target[QStringLiteral("type")].toString() == QLatin1String("page")) {
                    pageUrl = target[QStringLiteral("webSocketDebuggerUrl")].toString();
                }
            }
            return !pageUrl.isEmpty();
        },
        WaitMillis);
    if (pageUrl.isEmpty() || !open(pageUrl)) {
        ADD_FAILURE() << "chromium's page cannot be driven";
        return false;
    }
    // Runtime and Log events arrive only once their domains are enabled, so this comes before any
    // navigation; otherwise a page's early errors would be missed.
    call(QStringLiteral("Page.enable"));
    call(QStringLiteral("Runtime.enable"));
    call(QStringLiteral("Log.enable"));
    return true;
}

bool ChromiumPage::open(const QString &webSocketUrl)
{
    // Connected before the socket opens, so that no message is lost. Replies are only stored here;
    // call, waiting in the event loop, picks them up.
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QStringLiteral("id"))) {
            m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
            return;
        }
        const QString method = message.value(QStringLiteral("method")).toString();
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        if (method == QLatin1String("Runtime.consoleAPICalled")
            && params.value(QStringLiteral("type")).toString() == QLatin1String("error")) {
            QStringList texts;
            for (const QJsonValue &argument : params.value(QStringLiteral("args")).toArray()) {
                // Strings come as a value, while objects and errors are told by their description:
                // console.error("load", new Error("x")) gives a line that begins "load Error: x".
                texts.append(argument[QStringLiteral("value")].isString()
                        ? argument[QStringLiteral("value")].toString()
                        : argument[QStringLiteral("description")].toString());
            }
            m_consoleErrors.append(texts.join(QLatin1Char(' ')));
        } else if (method == QLatin1String("Runtime.exceptionThrown")) {
            const QJsonObject details = params.value(QStringLiteral("exceptionDetails")).toObject();
            m_consoleErrors.append(details[QStringLiteral("text")].toString() + QLatin1Char(' ')
                + details[QStringLiteral("exception")][QStringLiteral("description")].toString());
        } else if (method == QLatin1String("Log.entryAdded")) {
            const QJsonObject entry = params.value(QStringLiteral("entry")).toObject();
            if (entry.value(QStringLiteral("level")).toString() == QLatin1String("error")) {
                m_consoleErrors.append(entry.value(QStringLiteral("text")).toString() + QLatin1Char(' ')
                    + entry.value(QStringLiteral("url")).toString());
            }
        }
    });
    m_socket.open(QUrl(webSocketUrl));
    return test_support::runEventLoopUntil(
        [this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, WaitMillis);
}

// Sends one command and waits for the reply with the same id, so events and other replies may
// arrive in between. A timeout or an error reply is recorded as a test failure and gives an empty
// object, which callers read as failure.
QJsonObject ChromiumPage::call(const QString &method, const QJsonObject &params, int timeoutMillis)
{
    const int id = ++m_lastId;
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(
        QJsonObject {{"id", id}, {"method", method},
            {"params", params}}).toJson(QJsonDocument::Compact)));
    if (!test_support::runEventLoopUntil([this, id] { return m_replies.contains(id); }, timeoutMillis)) {
        ADD_FAILURE() << "chromium did not answer " << method.toStdString();
        return {};
    }
    // Taking the reply out keeps the map from growing with every command.
    const QJsonObject reply = m_replies.take(id);
    EXPECT_FALSE(reply.contains(QStringLiteral("error")))
        << method.toStdString() << ": " << QJsonDocument(reply).toJson().toStdString();
    return reply.value(QStringLiteral("result")).toObject();
}

bool ChromiumPage::navigate(const QString &url)
{
    // An unanswered or refused command gives an empty result, hence false.
    return !call(QStringLiteral("Page.navigate"), {{"url", url}}).isEmpty();
}

QJsonValue ChromiumPage::evaluate(const QString &expression)
{
    // By value, the script's result arrives as JSON and not as a reference to an object in the
    // page. The reply nests it: for 1 + 2, the outer result holds an inner result whose value is
    // 3.
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
        {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

QByteArray ChromiumPage::screenshotPng()
{
    const QJsonObject shot = call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
    // The picture comes as base64 text; without it the array is empty.
    return QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
}

} // namespace browser_test
