/*
 * Runs Firefox on a profile written for the test and drives one tab with JSON commands over a
 * WebSocket. start() has to succeed first: it finds the endpoint in the browser's output, opens
 * the session and stores the tab's id in m_context, which the page commands send along. Each
 * command goes through call(), which turns the event loop until the socket's handler has put the
 * reply with the same id into m_replies. Error lines of the console arrive as events in between
 * and are gathered in m_consoleErrors.
 */
#include "support/FirefoxPage.h"

#include "test_support/EventLoopWaiter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace browser_test {

namespace {

// The profile's preferences: no first-run pages, and nothing but loopback reached (every
// other address goes to a proxy on a closed loopback port).
const char *const firefoxProfilePreferences = R"(
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("app.normandy.enabled", false);
user_pref("messaging-system.rsexperimentloader.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.no_proxies_on", "127.0.0.1,localhost");
user_pref("network.proxy.allow_hijacking_localhost", false);
)";

} // namespace

FirefoxPage::~FirefoxPage()
{
    m_socket.abort();
    if (m_process.state() != QProcess::NotRunning) {
        // The browser is killed, not asked to quit, and the wait lets it end before the QProcess
        // member is destroyed.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool FirefoxPage::start(const QString &profileFolder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("firefox-esr"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "firefox-esr is missing: install it with scripts/install-dependencies.sh";
        return false;
    }
    QDir().mkpath(profileFolder);
    QFile preferences(profileFolder + QStringLiteral("/user.js"));
    if (!preferences.open(QIODevice::WriteOnly) || preferences.write(firefoxProfilePreferences) < 0) {
        ADD_FAILURE() << "cannot write the profile of firefox";
        return false;
    }
    // Closing flushes the file. Firefox reads user.js when it starts, so the preferences must be
    // on disk before the process is launched.
    preferences.close();

    // Firefox tells the address of its BiDi endpoint on its error output.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyRead, &m_process, [this] {
        m_output += m_process.readAll();
        // The browser may write for as long as it runs, so beyond 1 MiB only the last 64 KiB are
        // kept. The endpoint's line is needed only during start().
        if (m_output.size() > 1024 * 1024) {
            m_output = m_output.right(64 * 1024);
        }
    });
    // Port 0 lets the browser pick a free port, so parallel runs do not collide; the port is then
    // known only from its output.
    m_process.start(program,
        {"--headless", "--no-remote", "--profile", profileFolder, "--remote-debugging-port=0",
            "--window-size", "1200,800", "about:blank"});
    if (!m_process.waitForStarted(WaitMillis)) {
        ADD_FAILURE() << "firefox-esr did not start";
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("WebDriver BiDi listening on (ws://[^\\s]+)"));
    QString endpoint;
    test_support::runEventLoopUntil(
        [&] {
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_output));
            if (match.hasMatch()) {
                endpoint = match.captured(1);
            }
            // A browser that has exited ends the wait too, so a crash at startup is reported
            // without sitting out the whole timeout.
            return !endpoint.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        WaitMillis);
    if (endpoint.isEmpty()) {
        ADD_FAILURE() << "firefox-esr did not open its WebDriver BiDi endpoint: " << m_output.toStdString();
        return false;
    }

    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // Replies carry the id of their command, events carry none. Ids start at 1, so a reply
        // whose id is null is filed under 0 and matches no command.
        if (message.contains(QStringLiteral("id"))) {
            m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
            return;
        }
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        if (message.value(QStringLiteral("method")).toString() == QLatin1String("log.entryAdded")
            && params.value(QStringLiteral("level")).toString() == QLatin1String("error")) {
            m_consoleErrors.append(params.value(QStringLiteral("text")).toString());
        }
    });
    m_socket.open(QUrl(endpoint + QStringLiteral("/session")));
    if (!test_support::runEventLoopUntil(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, WaitMillis)) {
        ADD_FAILURE() << "firefox-esr's BiDi endpoint cannot be reached";
        return false;
    }
    // The test server's certificate is its own.
    const QJsonObject session = call(QStringLiteral("session.new"),
        {{"capabilities", QJsonObject {{"alwaysMatch", QJsonObject {{"acceptInsecureCerts", true}}}}}});
    // The first context is the tab opened with about:blank. If the call failed, the chain of
    // lookups ends in an empty string, which the check below catches.
    const QJsonObject tree = call(QStringLiteral("browsingContext.getTree"));
    m_context = tree.value(QStringLiteral("contexts"))
                    .toArray()
                    .first()
                    .toObject()
                    .value(QStringLiteral("context"))
                    .toString();
    if (session.isEmpty() || m_context.isEmpty()) {
        ADD_FAILURE() << "firefox-esr's page cannot be driven";
        return false;
    }
    // The console's lines: log.entryAdded events.
    call(QStringLiteral("session.subscribe"), {{"events", QJsonArray {QStringLiteral("log.entryAdded")}}});
    // The subscription is in place before the first navigate(), so errors logged while a page
    // loads are gathered as well.
    return true;
}

QJsonObject FirefoxPage::call(const QString &method, const QJsonObject &params, int timeoutMillis)
{
    const int id = ++m_lastId;
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(
        QJsonObject {{"id", id}, {"method", method},
            {"params", params}}).toJson(QJsonDocument::Compact)));
    // Replies are matched by id and not by order. One that comes after the timeout stays in
    // m_replies unused, since ids are not given out twice.
    if (!test_support::runEventLoopUntil([this, id] { return m_replies.contains(id); }, timeoutMillis)) {
        ADD_FAILURE() << "firefox-esr did not answer " << method.toStdString();
        return {};
    }
    const QJsonObject reply = m_replies.take(id);
    // An error reply is recorded as a test failure here, so callers only have to deal with an
    // empty object.
    if (reply.value(QStringLiteral("type")).toString() != QLatin1String("success")) {
        ADD_FAILURE() << method.toStdString() << ": " << QJsonDocument(reply).toJson().toStdString();
        return {};
    }
    return reply.value(QStringLiteral("result")).toObject();
}

bool FirefoxPage::navigate(const QString &url)
{
    // With "wait" set to "complete" the reply comes only once the page has loaded, so WaitMillis
    // limits the whole load. A successful reply names the URL and is therefore not empty.
    return !call(QStringLiteral("browsingContext.navigate"),
        {{"context", m_context}, {"url", url}, {"wait", "complete"}}, WaitMillis)
                .isEmpty();
}

QJsonValue FirefoxPage::evaluate(const QString &expression)
{
    // awaitPromise makes an expression that yields a promise give its settled value. For "1 + 1"
    // the reply's inner result is {"type": "number", "value": 2}, and 2 is returned. A script that
    // throws still counts as an answered command, so no test failure is recorded for it.
    const QJsonObject result = call(QStringLiteral("script.evaluate"),
        {{"expression", expression}, {"target", QJsonObject {{"context", m_context}}}, {"awaitPromise", true},
            {"resultOwnership", "none"}});
    // Strings, numbers and booleans come with their value; everything else, and a script that
    // threw, as null.
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

QByteArray FirefoxPage::screenshotPng()
{
    const QJsonObject shot
        = call(QStringLiteral("browsingContext.captureScreenshot"), {{"context", m_context}});
    // The image comes as base64 text; after a failed command the returned array is empty.
    return QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
}

} // namespace browser_test
