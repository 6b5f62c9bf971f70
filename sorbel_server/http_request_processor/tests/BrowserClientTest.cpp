#include "Engine.h"
#include "TextMarkupType.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"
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

// A message as a native client may write it, in its own markup; its id.
qint64 createMessage(
    StreamTestServer &server, qint64 userId, qint64 roomId, TextMarkupType markupType, const QString &text)
{
    const qint64 id = server.engine()->textMessageEngine()->createTextMessage(
        userId, roomId, 0, TextMessageType::Regular, markupType, text, TextMessageProperties());
    server.finishTurn();
    return id;
}

// A greeting of the shape the server writes into a fresh server's welcome room.
const char *const welcomeHtml = "\n<h2>Welcome to the team!\U0001F44B</h2>\n"
                                "<p>You can now begin creating your collaboration space."
                                " Here's what you can do next:</p>\n<ul>\n"
                                "\t<li>Watch the <a href=\"https://example.org/start\">video guide</a></li>\n"
                                "\t<li>Use the test users to explore</li>\n</ul>\n";

// The browser client in each browser that the tests drive.
class BrowserClientTest : public ::testing::TestWithParam<const char *>
{
protected:
    QString browserName() const { return QString::fromLatin1(GetParam()); }

    // The user's unread count of the room as the REST interface tells it; -1 when unreadable.
    static int unreadCount(StreamTestServer &server, UserSession *session, qint64 roomId)
    {
        const http_test::CurlResult rooms = server.curl({QStringLiteral("-H"),
            QStringLiteral("Cookie: SorbelUserSessionId=") + streamCookieValue(session),
            server.url(QStringLiteral("/api/v1/rooms"))});
        for (const QJsonValue &room :
            QJsonDocument::fromJson(rooms.body).object().value(QStringLiteral("rooms")).toArray()) {
            if (room[QStringLiteral("roomId")].toInteger() == roomId) {
                return room[QStringLiteral("unreadMessageCount")].toInt(-1);
            }
        }
        return -1;
    }

    void saveScreenshot(BrowserPage &page, const QString &name)
    {
        const QByteArray png = page.screenshotPng();
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        const QString artefacts = QCoreApplication::applicationDirPath() + QStringLiteral("/test_artefacts");
        QDir().mkpath(artefacts);
        QFile file(artefacts + QStringLiteral("/%1_%2.png").arg(name, browserName()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
    }

    test_support::TemporaryFolder m_folder;
};

} // namespace

TEST_P(BrowserClientTest, LogsInShowsMessagesAsWrittenMarksThemReadAndFollowsTheStream)
{
    // The server as started without a web root folder: the client comes from the archive.
    StreamTestServer server(m_folder.filePath(QStringLiteral("server")));
    server.createUser(1);
    server.createUser(2);
    server.createRoom(10, {1, 2});
    server.createTextMessage(2, 10, QStringLiteral("Welcome to room ten"));
    server.createRoom(11, {1, 2});
    createMessage(server, 2, 11, TextMarkupType::TextHtml, QString::fromUtf8(welcomeHtml));
    server.createRoom(12, {1, 2});
    for (int i = 1; i <= 3; ++i) {
        server.createTextMessage(2, 12, QStringLiteral("Unread %1").arg(i));
    }
    UserSession *ownRestSession = server.createSession(1);
    ASSERT_EQ(unreadCount(server, ownRestSession, 12), 3);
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
    // A fresh load leaves nothing in the console (no status asked without a session).
    EXPECT_EQ(page.consoleErrors(), QStringList());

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

    // The welcome room shows its greeting formatted: a heading and a list, no tags.
    ASSERT_TRUE(page.waitUntil(
        QStringLiteral("document.querySelector('#room-list li[data-room-id=\"11\"]') !== null")));
    page.evaluate(
        QStringLiteral("document.querySelector('#room-list li[data-room-id=\"11\"]').click(); true"));
    ASSERT_TRUE(
        page.waitUntil(QStringLiteral("document.querySelector('#message-list .message-text h2') !== null")));
    EXPECT_TRUE(
        page.evaluate(QStringLiteral(
                          "(() => { const text = document.querySelector('#message-list .message-text');"
                          " return text.querySelector('h2').textContent.startsWith('Welcome to the team!')"
                          " && text.querySelectorAll('ul > li').length === 2"
                          " && !text.textContent.includes('<')"
                          " && text.querySelector('a').target === '_blank'; })()"))
            .toBool());
    saveScreenshot(page, QStringLiteral("browser_client_welcome"));

    // A room with three unread messages: opening it reads them, on the page and on the server.
    ASSERT_TRUE(page.waitUntil(QStringLiteral(
        "document.querySelector('#room-list li[data-room-id=\"12\"] .unread')?.textContent === '3'")));
    page.evaluate(
        QStringLiteral("document.querySelector('#room-list li[data-room-id=\"12\"]').click(); true"));
    ASSERT_TRUE(page.waitUntil(
        QStringLiteral("document.getElementById('message-list').textContent.includes('Unread 3')"
                       " && document.querySelector('#room-list li[data-room-id=\"12\"] .unread') === null")))
        << "the badge of the read room stayed";
    EXPECT_EQ(unreadCount(server, ownRestSession, 12), 0);
    // A message that arrives while the room is open and seen is read as well.
    const qint64 arrivedId = server.createTextMessage(2, 12, QStringLiteral("Arrived while open"));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return server.engine()
            ->textMessageEngine()
            ->textMessageByTextMessageId(arrivedId)
            .properties()
            .m_textMessageReadTimestamps.contains(1);
    })) << "the message that arrived in the open room was not marked read";
    EXPECT_EQ(unreadCount(server, ownRestSession, 12), 0);
    // While the page is hidden a new message stays unread; it is read once the page shows again.
    const auto setPageHidden = [&page](bool isHidden) {
        page.evaluate(QStringLiteral("Object.defineProperty(document, 'visibilityState',"
                                     " {configurable: true, get: () => '%1'});"
                                     " document.dispatchEvent(new Event('visibilitychange')); true")
                          .arg(isHidden ? QStringLiteral("hidden") : QStringLiteral("visible")));
    };
    setPageHidden(true);
    const qint64 unseenId = server.createTextMessage(2, 12, QStringLiteral("Arrived while hidden"));
    ASSERT_TRUE(page.waitUntil(QStringLiteral(
        "document.getElementById('message-list').textContent.includes('Arrived while hidden')")));
    // A read mark would be on its way by now: the page sends it as soon as it shows a message.
    test_support::runEventLoopFor(500);
    EXPECT_EQ(unreadCount(server, ownRestSession, 12), 1);
    setPageHidden(false);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return server.engine()
            ->textMessageEngine()
            ->textMessageByTextMessageId(unseenId)
            .properties()
            .m_textMessageReadTimestamps.contains(1);
    })) << "the message was not marked read when the page showed again";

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
        60000))
        << "the browser's message did not reach the other member";

    // The other member writes in each markup: plain text and code stay text, HTML and Markdown
    // show formatted, and nothing in them runs, loads or links out of the page's reach.
    struct MarkupCase
    {
        TextMarkupType markupType;
        QString text;
        QString shows; // a script over the message's text element, true when it shows right
    };
    const QList<MarkupCase> cases {
        {TextMarkupType::TextPlain, QStringLiteral("<b>tags</b> stay *text*"),
            QStringLiteral("text.textContent === '<b>tags</b> stay *text*' && text.children.length === 0")},
        {TextMarkupType::TextHtml,
            QStringLiteral("<p>Hi <b>bold</b></p><img src=x onerror=\"window.pwned=1\">"
                           "<script>window.pwned=2</script><a href=\"javascript:alert(1)\">x</a>"),
            QStringLiteral(
                "text.textContent.startsWith('Hi bold') && text.querySelector('b').textContent === 'bold'"
                " && Number(getComputedStyle(text.querySelector('b')).fontWeight) >= 600"
                " && text.querySelector('img, script') === null"
                " && [...text.querySelectorAll('a')].every(link => !link.hasAttribute('href'))")},
        {TextMarkupType::TextHtml,
            QStringLiteral(
                "<p><a href=\"https://example.org/\">web</a> <a href=\"mailto:a@example.org\">mail</a>"
                " <a href=\"/api/v1/logout\">local</a> <span style=\"position:fixed\" class=\"x\""
                " onclick=\"window.pwned=3\">span</span><iframe src=\"https://example.org/\"></iframe>"
                "<style>*{display:none}</style></p>"),
            QStringLiteral("(() => { const links = [...text.querySelectorAll('a')];"
                           " return links.length === 3 && links[0].href === 'https://example.org/'"
                           " && links[1].href === 'mailto:a@example.org' && !links[2].hasAttribute('href')"
                           " && links.slice(0, 2).every(link => link.target === '_blank'"
                           " && link.rel === 'noopener noreferrer')"
                           " && text.querySelector('span').attributes.length === 0"
                           " && text.querySelector('iframe, style') === null; })()")},
        {TextMarkupType::TextMarkdown, QStringLiteral("**bold** and `code`"),
            QStringLiteral("text.querySelector('strong')?.textContent === 'bold'"
                           " && text.querySelector('code')?.textContent === 'code'"
                           " && text.textContent.trim() === 'bold and code'")},
        {TextMarkupType::TextMarkdown,
            QStringLiteral("[site](https://example.org/) [bad](javascript:alert(1)) <img src=x "
                           "onerror=\"window.pwned=4\">"),
            QStringLiteral("(() => { const links = [...text.querySelectorAll('a')];"
                           " return links.length === 2 && links[0].href === 'https://example.org/'"
                           " && links[0].rel === 'noopener noreferrer' && !links[1].hasAttribute('href')"
                           " && text.querySelector('img') === null; })()")},
        {TextMarkupType::TextCode, QStringLiteral("int main() { return 0; }"),
            QStringLiteral(
                "text.querySelector('pre > code')?.textContent === 'int main() { return 0; }'"
                " && getComputedStyle(text.querySelector('code')).fontFamily.includes('monospace')")},
    };
    server.createTextMessage(2, 10, QStringLiteral("Reply from user 2"));
    QList<qint64> caseIds;
    for (const MarkupCase &markupCase : cases) {
        caseIds.append(createMessage(server, 2, 10, markupCase.markupType, markupCase.text));
    }
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString shows = QStringLiteral("(() => { const text = document.querySelector('#message-list "
                                             "[data-message-id=\"%1\"] .message-text');"
                                             " return text !== null && (%2); })()")
                                  .arg(caseIds[i])
                                  .arg(cases[i].shows);
        EXPECT_TRUE(page.waitUntil(shows))
            << "case " << i << ": " << cases[i].text.toStdString() << " shows as "
            << page.evaluate(QStringLiteral("document.querySelector('#message-list [data-message-id=\"%1\"]"
                                            " .message-text')?.innerHTML")
                                 .arg(caseIds[i]))
                   .toString()
                   .toStdString();
    }
    EXPECT_TRUE(page.evaluate(QStringLiteral("document.getElementById('message-list').textContent"
                                             ".includes('Reply from user 2')"))
                    .toBool());
    test_support::runEventLoopFor(300);
    EXPECT_TRUE(page.evaluate(QStringLiteral("window.pwned === undefined")).toBool())
        << "a message's HTML ran";
    EXPECT_TRUE(
        page.evaluate(QStringLiteral("document.querySelector('#message-list img, #message-list script,"
                                     " #message-list a[href^=\"javascript:\"]') === null"))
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
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return streamOfUser1(false) != nullptr; }, 60000))
        << "the page did not open its stream again";
    EXPECT_TRUE(page.evaluate(QStringLiteral("!document.getElementById('main-view').hidden")).toBool())
        << "the page went back to the login";
    server.createTextMessage(2, 10, QStringLiteral("After the cut"));
    EXPECT_TRUE(page.waitUntil(
        QStringLiteral("document.getElementById('message-list').textContent.includes('After the cut')")));

    // Nothing along the way showed an error in the console, but for the policy's reports of the
    // inline handlers and styles that the messages carried: a browser may report them while the
    // sanitiser parses a message (nothing runs; they never reach the page).
    QStringList pageErrors;
    for (const QString &error : page.consoleErrors()) {
        if (!(error.contains(QLatin1String("Content Security Policy"))
                && error.endsWith(QLatin1String("/static/js/purify.es.js"))
                && (error.startsWith(QLatin1String("Executing inline event handler"))
                    || error.startsWith(QLatin1String("Applying inline style"))))) {
            pageErrors.append(error);
        }
    }
    EXPECT_EQ(pageErrors, QStringList());

    // The screenshot stays beside the test program.
    saveScreenshot(page, QStringLiteral("browser_client"));
}

// A room of HTML messages shown again and again (every new message renders the list anew):
// each message passes the sanitiser once, so the renderings after the first raise nothing in
// the console, and the messages show the same each time.
TEST(BrowserClientRenderingTest, HtmlMessagesRenderedTenTimesAgainRaiseNoConsoleErrorInChromium)
{
    test_support::TemporaryFolder folder;
    StreamTestServer server(folder.filePath(QStringLiteral("server")));
    server.createUser(1);
    server.createUser(2);
    server.createRoom(10, {1, 2});
    // Formatted messages, and some that carry what the sanitiser takes out.
    const QStringList htmlMessages {
        QString::fromUtf8(welcomeHtml),
        QStringLiteral("<p>Hi <b>bold</b> and <i>italic</i></p><ul><li>one</li><li>two</li></ul>"),
        QStringLiteral("<p><a href=\"https://example.org/\">web</a> <code>code</code></p>"),
        QStringLiteral("<p>styled <span style=\"color:red\" onclick=\"window.pwned=1\">span</span></p>"
                       "<img src=x onerror=\"window.pwned=2\">"),
    };
    for (int i = 0; i < 6; ++i) {
        createMessage(server, 2, 10, TextMarkupType::TextHtml, htmlMessages[i % htmlMessages.size()]);
    }
    UserSession *session = server.createSession(1);
    Q_UNUSED(session)

    const std::unique_ptr<BrowserPage> browser = BrowserPage::create(QStringLiteral("chromium"));
    BrowserPage &page = *browser;
    ASSERT_TRUE(page.start(folder.filePath(QStringLiteral("chromium-profile"))));
    ASSERT_TRUE(page.navigate(QStringLiteral("https://127.0.0.1:%1/").arg(server.port())));
    ASSERT_TRUE(page.waitUntil(QStringLiteral("document.getElementById('login-view') !== null"
                                              " && !document.getElementById('login-view').hidden")));
    page.evaluate(QStringLiteral("document.getElementById('login-user-name').value = 'user1';"
                                 "document.getElementById('login-password').value = 'password1';"
                                 "document.getElementById('login-form').requestSubmit(); true"));
    ASSERT_TRUE(page.waitUntil(QStringLiteral("!document.getElementById('main-view').hidden")));
    ASSERT_TRUE(page.waitUntil(
        QStringLiteral("document.querySelector('#room-list li[data-room-id=\"10\"]') !== null")));
    page.evaluate(
        QStringLiteral("document.querySelector('#room-list li[data-room-id=\"10\"]').click(); true"));
    ASSERT_TRUE(page.waitUntil(
        QStringLiteral("document.querySelectorAll('#message-list .message-text.rich').length === 6")));
    const QString shown = QStringLiteral("[...document.querySelectorAll('#message-list "
                                         ".message-text.rich')].map(text => text.innerHTML).join('|')");
    const QString firstRendering = page.evaluate(shown).toString();
    const QStringList errorsOfTheFirstPass = page.consoleErrors();

    // Ten renderings more: each new message renders the whole list again.
    for (int i = 1; i <= 10; ++i) {
        server.createTextMessage(2, 10, QStringLiteral("Render %1").arg(i));
        ASSERT_TRUE(page.waitUntil(QStringLiteral("document.getElementById('message-list').textContent"
                                                  ".includes('Render %1')")
                                       .arg(i)));
    }
    EXPECT_EQ(page.evaluate(shown).toString(), firstRendering);
    EXPECT_TRUE(page.evaluate(QStringLiteral("window.pwned === undefined")).toBool());
    // Nothing more in the console than the first pass gave: at most the policy's reports of the
    // inline handlers and style that one message carried (the browser may report each more than
    // once while it parses it), none from a rendering after the first.
    EXPECT_EQ(page.consoleErrors(), errorsOfTheFirstPass);
    for (const QString &error : errorsOfTheFirstPass) {
        EXPECT_TRUE(error.contains(QLatin1String("Content Security Policy"))
            && error.endsWith(QLatin1String("/static/js/purify.es.js")))
            << error.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Browsers, BrowserClientTest, ::testing::Values("chromium", "firefox"),
    [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });
