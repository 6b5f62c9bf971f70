/*
 * Runs the browser client in a real headless chromium against a test server that lives in this
 * process. The fixture starts chromium, learns its DevTools port from the profile folder and hands
 * the page's WebSocket address to the page driver, which sends commands and matches replies by id.
 * One long test then logs in, opens a room, exchanges messages with a second member, has its
 * stream cut and takes a screenshot. Server, sockets and page share one event loop, so waiting is
 * done by running that loop and not by blocking.
 */
#include "Engine.h"
#include "TextMessageEngine.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

// One page of a headless chromium, driven over its DevTools protocol.
class ChromiumPage
{
public:
    // The handler is connected before the socket opens, so no reply can be missed. Returns false
    // when the connection is not up within 20 seconds.
    bool open(const QString &webSocketUrl)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            // DevTools also sends events, which carry no id; they are dropped, so only replies
            // collect in m_replies.
            if (message.contains(QStringLiteral("id"))) {
                m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
            }
        });
        m_socket.open(QUrl(webSocketUrl));
        return test_support::runEventLoopUntil(
            [this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 20000);
    }

    // The result of one command; empty when it failed or did not come.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, int timeoutMillis = 20000)
    {
        // Ids only rise, so a reply that comes after its call timed out stays under its old id and
        // is never taken for a later call's.
        const int id = ++m_lastId;
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(
            QJsonObject {{"id", id}, {"method", method},
                {"params", params}}).toJson(QJsonDocument::Compact)));
        if (!test_support::runEventLoopUntil([this, id] { return m_replies.contains(id); }, timeoutMillis)) {
            ADD_FAILURE() << "chromium did not answer " << method.toStdString();
            return {};
        }
        // Taking the reply out keeps the table down to answers nobody has fetched.
        const QJsonObject reply = m_replies.take(id);
        // An error reply has no result, so the test is marked as failed and the caller goes on
        // with an empty object.
        EXPECT_FALSE(reply.contains(QStringLiteral("error")))
            << method.toStdString() << ": " << QJsonDocument(reply).toJson().toStdString();
        return reply.value(QStringLiteral("result")).toObject();
    }

    // The value of a script in the page (promises awaited).
    QJsonValue evaluate(const QString &expression)
    {
        // returnByValue brings the value itself and not a handle to an object in the page. A
        // script that throws is no protocol error, so it does not fail the test here; waitUntil
        // sees it as not true yet and asks again.
        const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
            {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
        return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    // Waits until the script's value is true.
    bool waitUntil(const QString &expression, int timeoutMillis = 20000)
    {
        // The condition runs the event loop itself, because evaluate has to wait for chromium's
        // reply. Each evaluation therefore also has the 20 second limit of call.
        return test_support::runEventLoopUntil(
            [this, &expression] {
                if (evaluate(expression).toBool()) {
                    return true;
                }
                // Leaves the page and the server time to work between two questions.
                test_support::runEventLoopFor(50);
                return false;
            },
            timeoutMillis);
    }

private:
    QWebSocket m_socket;
    int m_lastId = 0;
    // Replies that have arrived and wait for their call, by command id.
    QHash<int, QJsonObject> m_replies;
};

// GET of a DevTools HTTP endpoint on 127.0.0.1.
QByteArray chromiumDevToolsGet(quint16 port, const QByteArray &path)
{
    // Speaks just enough HTTP for one answer. The result is empty when the connection fails or no
    // end of the headers arrives.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!test_support::runEventLoopUntil(
            [&socket] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        return {};
    }
    // The page addresses that chromium hands out are built from this Host.
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\n\r\n");
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll(); });
    // The request asks for Connection: close, so the hang-up marks the end of the body and no
    // length has to be parsed. After 10 seconds whatever has come is used.
    test_support::runEventLoopUntil(
        [&socket] { return socket.state() == QAbstractSocket::UnconnectedState; }, 10000);
    // Picks up bytes still buffered when the connection ended.
    received += socket.readAll();
    const qsizetype bodyStart = received.indexOf("\r\n\r\n");
    return bodyStart < 0 ? QByteArray() : received.mid(bodyStart + 4);
}

// Turns text into a JavaScript string literal with its quotes. The text is written as a JSON array
// of one element and the brackets are cut off: a"b becomes ["a\"b"] and then "a\"b".
QString chromiumScriptString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

class BrowserClientChromiumTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Also runs after a failed assertion. Chromium has to be gone before m_folder is removed,
        // since its profile lies in there.
        if (m_chromium.state() != QProcess::NotRunning) {
            m_chromium.kill();
            m_chromium.waitForFinished(10000);
        }
    }

    // Starts chromium and opens its first page; false (with the failure recorded) when it
    // cannot be started.
    bool startChromium(ChromiumPage *page)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (program.isEmpty()) {
            ADD_FAILURE() << "chromium is missing: install it with scripts/install-dependencies.sh";
            return false;
        }
        const QString profile = m_folder.filePath(QStringLiteral("chromium-profile"));
        QDir().mkpath(profile);
        // Nobody reads chromium's output; without this it would pile up in the QProcess buffers.
        m_chromium.setStandardErrorFile(QProcess::nullDevice());
        m_chromium.setStandardOutputFile(QProcess::nullDevice());
        // Port 0 lets chromium choose a free port, so parallel runs do not collide. Certificate
        // errors are ignored so that the page loads whatever certificate the test server shows.
        m_chromium.start(program,
            {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-extensions", "--disable-background-networking",
                "--disable-dev-shm-usage", "--ignore-certificate-errors",
                "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", "--window-size=1200,800",
                "--user-data-dir=" + profile, "about:blank"});
        if (!m_chromium.waitForStarted(20000)) {
            ADD_FAILURE() << "chromium did not start";
            return false;
        }
        // Chromium writes the port it listens on into its profile.
        const QString portFile = profile + QStringLiteral("/DevToolsActivePort");
        // Stays 0 while the file is missing or its first line is not yet a number. The wait also
        // ends when chromium exits, so a crash at the start does not cost the full 60 seconds.
        quint16 port = 0;
        test_support::runEventLoopUntil(
            [&] {
                QFile file(portFile);
                if (file.open(QIODevice::ReadOnly)) {
                    port = file.readLine().trimmed().toUShort();
                }
                return port != 0 || m_chromium.state() == QProcess::NotRunning;
            },
            60000);
        if (port == 0) {
            ADD_FAILURE() << "chromium did not open its DevTools port";
            return false;
        }
        QString pageUrl;
        // The port can be open before a page is listed, so the list is fetched again until a
        // target of type page gives its address. A failed fetch parses to an empty array and
        // simply leads to the next try.
        test_support::runEventLoopUntil(
            [&] {
                const QJsonArray targets
                    = QJsonDocument::fromJson(chromiumDevToolsGet(port, "/json/list")).array();
                for (const QJsonValue &target : targets) {
                    if (target[QStringLiteral("type")].toString() == QLatin1String("page")) {
                        pageUrl = target[QStringLiteral("webSocketDebuggerUrl")].toString();
                    }
                }
                return !pageUrl.isEmpty();
            },
            20000);
        if (pageUrl.isEmpty() || !page->open(pageUrl)) {
            ADD_FAILURE() << "chromium's page cannot be driven";
            return false;
        }
        return true;
    }

    // Declared before the process, so it is destroyed after it.
    test_support::TemporaryFolder m_folder;
    QProcess m_chromium;
};

} // namespace

TEST_F(BrowserClientChromiumTest, LogsInShowsARoomSendsAndReceivesMessagesAsText)
{
    // The server as started without a web root folder: the client comes from the archive.
    StreamTestServer server(m_folder.filePath(QStringLiteral("server")));
    server.createUser(1);
    server.createUser(2);
    server.createRoom(10, {1, 2});
    server.createTextMessage(2, 10, QStringLiteral("Welcome to room ten"));
    // The second member's stream is connected before the browser starts, so it is already
    // listening when the page sends its message.
    UserSession *otherSession = server.createSession(2);
    StreamTestClient otherMember(server.port(), streamCookieValue(otherSession));
    ASSERT_TRUE(otherMember.waitConnected());

    ChromiumPage page;
    ASSERT_TRUE(startChromium(&page));
    page.call(QStringLiteral("Page.enable"));
    page.call(QStringLiteral("Page.navigate"),
        {{"url", QStringLiteral("https://127.0.0.1:%1/").arg(server.port())}});
    // The element is looked for before its hidden flag is read, because just after the navigation
    // the old blank page may still answer.
    ASSERT_TRUE(page.waitUntil(QStringLiteral("document.getElementById('login-view') !== null"
                                              " && !document.getElementById('login-view').hidden")))
        << "the login form did not show";

    // Log in.
    page.evaluate(QStringLiteral("document.getElementById('login-user-name').value = 'user1';"
                                 "document.getElementById('login-password').value = 'password1';"
                                 "document.getElementById('login-form').requestSubmit(); true"));
    ASSERT_TRUE(page.waitUntil(QStringLiteral("!document.getElementById('main-view').hidden")))
        << page.evaluate(QStringLiteral("document.getElementById('login-error').textContent"))
               .toString()
               .toStdString();
    // The stream is open once the page is in.
    ASSERT_TRUE(test_support::runEventLoopUntil([&server] {
        // Asked on the server's side, since the visible main view alone does not prove that the
        // stream is connected. Without an open stream the messages below might not reach the page.
        for (const auto *connection : server.webSocketServer()->connections()) {
            if (connection->userSession() != nullptr && connection->userSession()->userId() == 1) {
                return true;
            }
        }
        return false;
    }));

    // Open the room: its newest message shows.
    ASSERT_TRUE(page.waitUntil(QStringLiteral("[...document.querySelectorAll('#room-list li')]"
                                              ".some(item => item.textContent.includes('room10'))")));
    page.evaluate(
        QStringLiteral("document.querySelector('#room-list li[data-room-id=\"10\"]').click(); true"));
    ASSERT_TRUE(page.waitUntil(QStringLiteral(
        "document.getElementById('message-list').textContent.includes('Welcome to room ten')")));

    // Send a message: the other member's stream carries it.
    page.evaluate(QStringLiteral("document.getElementById('composer-text').value = 'Hello from the browser';"
                                 "document.getElementById('composer').requestSubmit(); true"));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&otherMember] {
            // All events received so far are searched on each pass, so it does not matter which
            // others came before.
            for (const QJsonObject &event : otherMember.events()) {
                if (event[QStringLiteral("type")].toString() == QLatin1String("TextMessagesCreated")
                    && event[QStringLiteral("data")][QStringLiteral("messages")][0][QStringLiteral("text")]
                            .toString()
                        == QLatin1String("Hello from the browser")) {
                    return true;
                }
            }
            return false;
        },
        20000))
        << "the browser's message did not reach the other member";

    // The other member posts, once plain and once with HTML: both show, as text.
    const QString html = QStringLiteral("<img src=x onerror=\"window.scriptRan = true\"><b>bold</b>");
    server.createTextMessage(2, 10, QStringLiteral("Reply from user 2"));
    server.createTextMessage(2, 10, html);
    ASSERT_TRUE(page.waitUntil(QStringLiteral("[...document.querySelectorAll('#message-list .message-text')]"
                                              ".some(item => item.textContent === %1)")
                                   .arg(chromiumScriptString(html))))
        << "the other member's message did not show";
    EXPECT_TRUE(page.evaluate(QStringLiteral("document.getElementById('message-list').textContent"
                                             ".includes('Reply from user 2')"))
                    .toBool());
    // A failed image load is reported later, not at once, so a check without this pause could pass
    // before the handler had its chance.
    test_support::runEventLoopFor(300);
    EXPECT_TRUE(page.evaluate(QStringLiteral("window.scriptRan === undefined")).toBool())
        << "the message's HTML ran";
    // Checks the elements too: markup could have been inserted without its script having run.
    EXPECT_TRUE(
        page.evaluate(QStringLiteral("document.querySelector('#message-list img, #message-list b') === null"))
            .toBool());

    // The server cuts the page's stream with 1008 while its session holds (as for a page that
    // fell too far behind): the page stays logged in and follows the stream again.
    const auto streamOfUser1
        = [&server](bool isClosing) -> http_request_processor_impl::WebSocketConnection * {
        // Looks the stream up afresh on each call, since connections come and go while the event
        // loop runs. The closing flag tells the stream that was cut from the one the page opens
        // after it.
        for (auto *connection : server.webSocketServer()->connections()) {
            if (connection->userSession() != nullptr && connection->userSession()->userId() == 1
                && connection->isClosing() == isClosing) {
                return connection;
            }
        }
        return nullptr;
    };
    // Stops the test here if there is no stream, as the next statement uses the pointer.
    ASSERT_NE(streamOfUser1(false), nullptr);
    streamOfUser1(false)->close(
        QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Output limit reached"));
    // Only a connection that is not closing counts, so the old one winding down cannot satisfy the
    // wait.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return streamOfUser1(false) != nullptr; }, 20000))
        << "the page did not open its stream again";
    EXPECT_TRUE(page.evaluate(QStringLiteral("!document.getElementById('main-view').hidden")).toBool())
        << "the page went back to the login";
    // Written only after the new stream is there, so it checks that the page follows that stream
    // and is not just showing older messages.
    server.createTextMessage(2, 10, QStringLiteral("After the cut"));
    EXPECT_TRUE(page.waitUntil(
        QStringLiteral("document.getElementById('message-list').textContent.includes('After the cut')")));

    // The screenshot stays beside the test program.
    const QJsonObject shot = page.call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}});
    // The screenshot comes as base64 inside the JSON reply, which is plain ASCII, so toLatin1
    // loses nothing.
    const QByteArray png = QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test_artefacts");
    QDir().mkpath(artefacts);
    QFile file(artefacts + QStringLiteral("/browser_client.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
}
