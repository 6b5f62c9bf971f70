#include "Engine.h"
#include "TextMessageEngine.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "support/BrowserPage.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

using browser_test::BrowserPage;
using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

QString browserScriptString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

// The browser client in each browser that the tests drive.
class BrowserClientTest : public ::testing::TestWithParam<const char *>
{
protected:
    QString browserName() const { return QString::fromLatin1(GetParam()); }

    test_support::TemporaryFolder m_folder;
};

} // namespace

TEST_P(BrowserClientTest, LogsInShowsARoomSendsAndReceivesMessagesAsText)
{
    // The server as started without a web root folder: the client comes from the archive.
    StreamTestServer server(m_folder.filePath(QStringLiteral("server")));
    server.createUser(1);
    server.createUser(2);
    server.createRoom(10, {1, 2});
    server.createTextMessage(2, 10, QStringLiteral("Welcome to room ten"));
    UserSession *otherSession = server.createSession(2);
    StreamTestClient otherMember(server.port(), streamCookieValue(otherSession));
    ASSERT_TRUE(otherMember.waitConnected());

    const std::unique_ptr<BrowserPage> browser = BrowserPage::create(browserName());
    BrowserPage &page = *browser;
    ASSERT_TRUE(page.start(m_folder.filePath(browserName() + QStringLiteral("-profile"))));
    ASSERT_TRUE(page.navigate(QStringLiteral("https://127.0.0.1:%1/").arg(server.port())));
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
                                   .arg(browserScriptString(html))))
        << "the other member's message did not show";
    EXPECT_TRUE(page.evaluate(QStringLiteral("document.getElementById('message-list').textContent"
                                             ".includes('Reply from user 2')"))
                    .toBool());
    test_support::runEventLoopFor(300);
    EXPECT_TRUE(page.evaluate(QStringLiteral("window.scriptRan === undefined")).toBool())
        << "the message's HTML ran";
    EXPECT_TRUE(
        page.evaluate(QStringLiteral("document.querySelector('#message-list img, #message-list b') === null"))
            .toBool());

    // The server cuts the page's stream with 1008 while its session holds (as for a page that
    // fell too far behind): the page stays logged in and follows the stream again.
    const auto streamOfUser1
        = [&server](bool isClosing) -> http_request_processor_impl::WebSocketConnection * {
        for (auto *connection : server.webSocketServer()->connections()) {
            if (connection->userSession() != nullptr && connection->userSession()->userId() == 1
                && connection->isClosing() == isClosing) {
                return connection;
            }
        }
        return nullptr;
    };
    ASSERT_NE(streamOfUser1(false), nullptr);
    streamOfUser1(false)->close(
        QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Output limit reached"));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return streamOfUser1(false) != nullptr; }, 20000))
        << "the page did not open its stream again";
    EXPECT_TRUE(page.evaluate(QStringLiteral("!document.getElementById('main-view').hidden")).toBool())
        << "the page went back to the login";
    server.createTextMessage(2, 10, QStringLiteral("After the cut"));
    EXPECT_TRUE(page.waitUntil(
        QStringLiteral("document.getElementById('message-list').textContent.includes('After the cut')")));

    // The screenshot stays beside the test program.
    const QByteArray png = page.screenshotPng();
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test_artefacts");
    QDir().mkpath(artefacts);
    QFile file(artefacts + QStringLiteral("/browser_client_%1.png").arg(browserName()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png);
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserClientTest, ::testing::Values("chromium", "firefox"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
