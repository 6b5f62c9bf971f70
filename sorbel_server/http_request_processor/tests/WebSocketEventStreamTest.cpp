#include "Attachment.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "WebClientOptions.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/websockets/JsonEvent.h"
#include "impl/websockets/JsonEventType.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using http_request_processor_impl::JsonEvent;
using http_request_processor_impl::JsonEventType;
using http_request_processor_impl::WebSocketServer;
using http_request_processor_impl::WebSocketServerSettings;
using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

// Room 10: users 1 and 2. Room 20: users 2 and 3. User 3 is no member of room 10.
class WebSocketEventStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<StreamTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3}) {
            m_server->createUser(userId);
        }
        m_server->createRoom(10, {1, 2});
        m_server->createRoom(20, {2, 3});
    }

    // An open stream of a new session of the user.
    std::unique_ptr<StreamTestClient> openStream(qint64 userId)
    {
        UserSession *session = m_server->createSession(userId);
        auto client = std::make_unique<StreamTestClient>(m_server->port(), streamCookieValue(session));
        EXPECT_TRUE(client->waitConnected());
        // Let in by the server, not only by the handshake.
        EXPECT_TRUE(test_support::runEventLoopUntil([this, userId] { return streamCountOf(userId) > 0; }));
        return client;
    }

    int streamCountOf(qint64 userId) const
    {
        int count = 0;
        for (const auto *connection : m_server->webSocketServer()->connections()) {
            count += connection->userSession() != nullptr && connection->userSession()->userId() == userId
                ? 1
                : 0;
        }
        return count;
    }

    http_request_processor_impl::WebSocketConnection *streamOfClientPort(quint16 clientPort) const
    {
        return m_server->streamOfClientPort(clientPort);
    }

    std::unique_ptr<QSslSocket> openUnreadStream(UserSession *session)
    {
        return m_server->openUnreadStream(session);
    }

    // Streams of the user that are open and not closing.
    int openStreamCountOf(qint64 userId) const
    {
        int count = 0;
        for (const auto *connection : m_server->webSocketServer()->connections()) {
            count += connection->userSession() != nullptr && connection->userSession()->userId() == userId
                    && !connection->isClosing()
                ? 1
                : 0;
        }
        return count;
    }

    static QJsonObject dataOf(const QJsonObject &event)
    {
        return event.value(QStringLiteral("data")).toObject();
    }
    static QJsonArray messagesOf(const QJsonObject &event)
    {
        return dataOf(event).value(QStringLiteral("messages")).toArray();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StreamTestServer> m_server;
};

} // namespace

TEST(WebSocketJsonEvent, WireFormAndTypeNames)
{
    const char *names[] = {"TextMessagesCreated", "TextMessagesUpdated", "TextMessageDeleted", "RoomCreated",
        "RoomUpdated", "RoomDeleted"};
    for (int value = 0; value < 6; ++value) {
        EXPECT_EQ(JsonEventType::fromInt(value).name(), QString::fromLatin1(names[value]));
    }
    test_support::LogCapture log;
    EXPECT_EQ(JsonEventType::fromInt(6).name(), QStringLiteral("6"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected JsonEventType value: 6")));

    const QString text = JsonEvent(JsonEventType::RoomDeleted, QJsonObject {{"roomId", 7}}).toJson();
    EXPECT_EQ(text,
        QStringLiteral(
            "{\n    \"data\": {\n        \"roomId\": 7\n    },\n    \"type\": \"RoomDeleted\"\n}\n"));
}

TEST_F(WebSocketEventStreamTest, HandshakesWithoutAValidSessionOrFromAForeignPageAreRefused)
{
    UserSession *ended = m_server->createSession(1);
    const QString endedCookie = streamCookieValue(ended);
    delete ended;
    UserSession *session = m_server->createSession(1);
    const QString cookie = streamCookieValue(session);
    const QString ownOrigin = QStringLiteral("https://127.0.0.1:%1").arg(m_server->port());

    struct Case
    {
        const char *name;
        QString cookie;
        QString origin;
        bool isAccepted;
        QString reason;
    };
    const Case cases[] = {
        {"no cookie", QString(), QString(), false, QStringLiteral("Authentication failed")},
        {"ended session", endedCookie, QString(), false, QStringLiteral("Authentication failed")},
        {"not hexadecimal", QStringLiteral("xyz"), QString(), false, QStringLiteral("Authentication failed")},
        {"foreign origin", cookie, QStringLiteral("https://evil.example"), false,
            QStringLiteral("Origin not allowed")},
        {"origin without https", cookie, QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()), false,
            QStringLiteral("Origin not allowed")},
        {"no origin", cookie, QString(), true, QString()},
        {"own origin", cookie, ownOrigin, true, QString()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StreamTestClient client(m_server->port(), testCase.cookie, testCase.origin);
        if (testCase.isAccepted) {
            ASSERT_TRUE(client.waitConnected());
            // The stream is live: a message of the user's room arrives.
            m_server->createTextMessage(2, 10, QStringLiteral("hello"));
            ASSERT_TRUE(client.waitForEvents(1));
            EXPECT_EQ(client.eventTypes().first(), QStringLiteral("TextMessagesCreated"));
            EXPECT_TRUE(client.isConnected());
        } else {
            ASSERT_TRUE(client.waitClosed());
            EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
            EXPECT_EQ(client.closeReason(), testCase.reason);
            EXPECT_TRUE(client.events().isEmpty());
        }
    }
}

// A quoted session id is not hexadecimal and is refused; the refusal logs its length only, not
// the id it holds.
TEST_F(WebSocketEventStreamTest, AnUnreadableCookieIsLoggedByItsLengthOnly)
{
    UserSession *session = m_server->createSession(1);
    const QString quoted = QLatin1Char('"') + streamCookieValue(session) + QLatin1Char('"');
    test_support::LogCapture log;
    StreamTestClient client(m_server->port(), quoted);
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.closeReason(), QStringLiteral("Authentication failed"));
    EXPECT_EQ(
        log.linesContaining(QStringLiteral("Cannot parse userSessionIdHex: %1 characters").arg(quoted.size()))
            .size(),
        1);
    for (const test_support::CapturedLogLine &line : log.lines()) {
        EXPECT_FALSE(line.text.contains(streamCookieValue(session))) << line.text.toStdString();
    }
}

TEST_F(WebSocketEventStreamTest, LogoutClosesTheStreamNormally)
{
    UserSession *session = m_server->createSession(1);
    const QString cookie = streamCookieValue(session);
    StreamTestClient client(m_server->port(), cookie);
    ASSERT_TRUE(client.waitConnected());
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCountOf(1) == 1; }));

    // The browser logs out through the REST interface with the same cookie.
    QProcess curl;
    curl.start(QStringLiteral("curl"),
        {"-sS", "-k", "--http1.1", "-o", "/dev/null", "-w", "%{http_code}", "-X", "POST", "-b",
            "SorbelUserSessionId=" + cookie,
            QStringLiteral("https://127.0.0.1:%1/api/v1/logout").arg(m_server->port())});
    ASSERT_TRUE(curl.waitForStarted(5000))
        << "curl is missing: install it with scripts/install-dependencies.sh";
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&curl] { return curl.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(curl.readAllStandardOutput(), QByteArray("200")) << curl.readAllStandardError().toStdString();

    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->webSocketServer()->socketCount() == 0; }));
}

TEST_F(WebSocketEventStreamTest, NewMessagesReachMembersOnlyWithTheirRoom)
{
    auto member = openStream(1);
    auto outsider = openStream(3);
    const qint64 messageId = m_server->createTextMessage(2, 10, QStringLiteral("for room 10"));
    ASSERT_TRUE(member->waitForEvents(2));
    EXPECT_EQ(member->eventTypes(), QList<QString>({"TextMessagesCreated", "RoomUpdated"}));
    const QJsonArray messages = messagesOf(member->events().at(0));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0)["messageId"].toInteger(), messageId);
    EXPECT_EQ(messages.at(0)["text"].toString(), QStringLiteral("for room 10"));
    EXPECT_EQ(messages.at(0)["userId"].toInteger(), 2);
    EXPECT_EQ(messages.at(0)["commentCount"].toInt(), 0);
    const QJsonObject room = dataOf(member->events().at(1))["room"].toObject();
    EXPECT_EQ(room["roomId"].toInteger(), 10);
    EXPECT_EQ(room["unreadMessageCount"].toInt(), 1);
    EXPECT_EQ(room["lastMessage"].toObject()["messageId"].toInteger(), messageId);
    EXPECT_EQ(room["displayName"].toString(), QStringLiteral("room10"));

    // The outsider hears of its own room's message, and of nothing before it.
    m_server->createTextMessage(2, 20, QStringLiteral("for room 20"));
    ASSERT_TRUE(outsider->waitForEvents(2));
    EXPECT_EQ(messagesOf(outsider->events().at(0)).at(0)["roomId"].toInteger(), 20);
    EXPECT_EQ(outsider->events().size(), 2);
}

TEST_F(WebSocketEventStreamTest, DiscussionReplyUpdatesItsParent)
{
    const qint64 parentId = m_server->createTextMessage(1, 10, QStringLiteral("topic"));
    auto member = openStream(1);
    const qint64 replyId = m_server->createTextMessage(2, 10, QStringLiteral("reply"), parentId);
    ASSERT_TRUE(member->waitForEvents(3));
    EXPECT_EQ(
        member->eventTypes(), QList<QString>({"TextMessagesCreated", "TextMessagesUpdated", "RoomUpdated"}));
    EXPECT_EQ(messagesOf(member->events().at(0)).at(0)["messageId"].toInteger(), replyId);
    EXPECT_EQ(messagesOf(member->events().at(0)).at(0)["parentMessageId"].toInteger(), parentId);
    const QJsonObject parent = messagesOf(member->events().at(1)).at(0).toObject();
    EXPECT_EQ(parent["messageId"].toInteger(), parentId);
    EXPECT_EQ(parent["commentCount"].toInt(), 1);

    // Deleting the reply: deleted with its parent, the parent without it, the room.
    member->clearEvents();
    m_server->engine()->textMessageEngine()->deleteTextMessageByTextMessageId(replyId);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(3));
    EXPECT_EQ(
        member->eventTypes(), QList<QString>({"TextMessageDeleted", "TextMessagesUpdated", "RoomUpdated"}));
    EXPECT_EQ(dataOf(member->events().at(0))["parentMessageId"].toInteger(), parentId);
    EXPECT_EQ(messagesOf(member->events().at(1)).at(0)["commentCount"].toInt(), 0);
}

TEST_F(WebSocketEventStreamTest, ChangedMessagesAndTheirAttachments)
{
    const qint64 messageId = m_server->createTextMessage(1, 10, QStringLiteral("with a file"));
    auto member = openStream(1);
    AttachmentEngine *attachments = m_server->engine()->attachmentEngine();
    const Attachment attachment = attachments->createAttachment(messageId, QStringLiteral("notes.txt"), 5);
    attachments->updateAttachmentState(
        attachment.attachmentId(), AttachmentState::UploadFromClientToServerInProgress);
    m_server->finishTurn();
    attachments->updateAttachmentState(
        attachment.attachmentId(), AttachmentState::ReadyForDownloadFromServerToClient);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(1));
    test_support::runEventLoopFor(100);
    ASSERT_EQ(member->eventTypes(), QList<QString>({"TextMessagesUpdated"}));
    const QJsonObject message = messagesOf(member->events().at(0)).at(0).toObject();
    EXPECT_EQ(message["messageId"].toInteger(), messageId);
    const QJsonArray listed = message["attachments"].toArray();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0)["attachmentId"].toInteger(), attachment.attachmentId());
    EXPECT_EQ(listed.at(0)["fileName"].toString(), QStringLiteral("notes.txt"));

    // Its deletion shows the message without it.
    member->clearEvents();
    attachments->deleteAttachmentByAttachmentId(attachment.attachmentId());
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(1));
    EXPECT_EQ(member->eventTypes(), QList<QString>({"TextMessagesUpdated"}));
    EXPECT_TRUE(messagesOf(member->events().at(0)).at(0)["attachments"].toArray().isEmpty());

    // An edited message, then its room.
    member->clearEvents();
    TextMessage edited = m_server->engine()->textMessageEngine()->textMessageByTextMessageId(messageId);
    edited.setText(QStringLiteral("edited"));
    m_server->engine()->textMessageEngine()->updateTextMessage(edited);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(2));
    EXPECT_EQ(member->eventTypes(), QList<QString>({"TextMessagesUpdated", "RoomUpdated"}));
    EXPECT_EQ(messagesOf(member->events().at(0)).at(0)["text"].toString(), QStringLiteral("edited"));
}

TEST_F(WebSocketEventStreamTest, TopLevelDeletionAndRoomDeletion)
{
    const qint64 messageId = m_server->createTextMessage(1, 10, QStringLiteral("to delete"));
    auto member = openStream(1);
    auto otherMember = openStream(2);
    m_server->engine()->textMessageEngine()->deleteTextMessageByTextMessageId(messageId);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(2));
    test_support::runEventLoopFor(100);
    EXPECT_EQ(member->eventTypes(), QList<QString>({"TextMessageDeleted", "RoomUpdated"}));
    EXPECT_EQ(dataOf(member->events().at(0)),
        QJsonObject({{"roomId", 10}, {"messageId", messageId}, {"parentMessageId", 0}}));
    EXPECT_FALSE(dataOf(member->events().at(1))["room"].toObject().contains(QStringLiteral("lastMessage")));

    // The memberships are gone when the deletion is announced; the former members still hear.
    member->clearEvents();
    otherMember->clearEvents();
    m_server->engine()->roomEngine()->deleteRoomByRoomId(10);
    m_server->finishTurn();
    for (StreamTestClient *client : {member.get(), otherMember.get()}) {
        ASSERT_TRUE(client->waitForEvents(1));
        EXPECT_EQ(client->eventTypes().last(), QStringLiteral("RoomDeleted"));
        EXPECT_EQ(dataOf(client->events().last()), QJsonObject({{"roomId", 10}}));
    }
}

TEST_F(WebSocketEventStreamTest, OtherChangesSendNothing)
{
    auto member = openStream(1);
    User user = m_server->engine()->userEngine()->userByUserId(2);
    user.setStatus(UserStatus::Suspended);
    m_server->engine()->userEngine()->updateUser(user);
    m_server->createUser(4);
    m_server->engine()->serverPropertyEngine()->setWebClientOptions(WebClientOptions(true, true));
    // A room of other users.
    m_server->createRoom(30, {3, 4});
    m_server->finishTurn();
    // A marker that the member does see: nothing arrived before it.
    m_server->createTextMessage(2, 10, QStringLiteral("marker"));
    ASSERT_TRUE(member->waitForEvents(2));
    EXPECT_EQ(member->eventTypes(), QList<QString>({"TextMessagesCreated", "RoomUpdated"}));
}

TEST_F(WebSocketEventStreamTest, FramesWaitForTheCommitAndGoWhenItFails)
{
    auto member = openStream(1);
    SQLiteDatabase *database = m_server->database();
    database->exec("PRAGMA foreign_keys = ON");
    database->exec("CREATE TABLE STREAM_TEST_CHILD (ID INTEGER PRIMARY KEY, USER_ID INTEGER REFERENCES "
                   "USER (USER_ID) DEFERRABLE INITIALLY DEFERRED)");
    // A turn that commits: its frames are held until then.
    m_server->engine()->textMessageEngine()->createTextMessage(2, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("kept"), TextMessageProperties());
    auto *connection = *m_server->webSocketServer()->connections().cbegin();
    EXPECT_EQ(connection->heldFrameCount(), 2);
    m_server->finishTurn();
    ASSERT_TRUE(member->waitForEvents(2));

    // A turn whose COMMIT fails: nothing of it reaches the browser, which is told to reload.
    member->clearEvents();
    test_support::LogCapture log;
    m_server->engine()->textMessageEngine()->createTextMessage(2, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("lost"), TextMessageProperties());
    database->exec("INSERT INTO STREAM_TEST_CHILD (USER_ID) VALUES (987654321)");
    m_server->finishTurn();
    ASSERT_TRUE(member->waitClosed());
    EXPECT_EQ(member->closeCode(), QWebSocketProtocol::CloseCodeBadOperation);
    EXPECT_TRUE(member->events().isEmpty());
}

TEST_F(WebSocketEventStreamTest, BrowserThatStopsReadingIsClosed)
{
    WebSocketServerSettings settings;
    settings.maxPendingOutputSize = 256 * 1024;
    settings.closeTimeoutMillis = 500;
    m_server->webSocketServer()->setSettings(settings);
    UserSession *session = m_server->createSession(1);

    // A client that sends the upgrade and then never reads: its receive window fills, then
    // the server's socket buffer, then what waits in the server.
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setReadBufferSize(4096);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&socket] { return socket.isEncrypted(); }));
    socket.write(
        "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nCookie: "
        "SorbelUserSessionId="
        + streamCookieValue(session).toLatin1() + "\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCountOf(1) == 1; }));

    const QString text(60000, QLatin1Char('x'));
    bool isClosed = false;
    for (int i = 0; i < 400 && !isClosed; ++i) {
        m_server->createTextMessage(2, 10, text);
        isClosed
            = streamCountOf(1) == 0 || (*m_server->webSocketServer()->connections().cbegin())->isClosing();
    }
    EXPECT_TRUE(isClosed) << "the stream of a client that does not read stays open";
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->webSocketServer()->socketCount() == 0; }));
    EXPECT_TRUE(m_server->webSocketServer()->connections().isEmpty());
}

TEST_F(WebSocketEventStreamTest, PeerThatPingsWithoutReadingIsClosed)
{
    WebSocketServerSettings settings;
    settings.maxPendingOutputSize = 256 * 1024;
    settings.closeTimeoutMillis = 500;
    m_server->webSocketServer()->setSettings(settings);
    UserSession *session = m_server->createSession(1);

    // Every ping is answered by a pong of the same size: a client that pings and never reads
    // makes the server hold its answers, not only its events.
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setReadBufferSize(4096);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&socket] { return socket.isEncrypted(); }));
    socket.write(
        "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nCookie: "
        "SorbelUserSessionId="
        + streamCookieValue(session).toLatin1() + "\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCountOf(1) == 1; }));

    // A masked ping with 125 bytes of payload (a zero mask leaves the payload as it is).
    QByteArray ping("\x89\xfd\x00\x00\x00\x00", 6);
    ping.append(125, 'p');
    const QByteArray pings = ping.repeated(1000);
    const auto isClosed = [this] {
        const auto &connections = m_server->webSocketServer()->connections();
        return connections.isEmpty() || (*connections.cbegin())->isClosing();
    };
    bool closed = false;
    for (int i = 0; i < 500 && !closed && socket.state() == QAbstractSocket::ConnectedState; ++i) {
        socket.write(pings);
        closed = test_support::runEventLoopUntil(
                     [&socket, &isClosed] { return isClosed() || socket.bytesToWrite() < qint64(64 * 1024); },
                     5000)
            && isClosed();
    }
    EXPECT_TRUE(closed || isClosed()) << "the stream of a client that pings without reading stays open";
    socket.abort();
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->webSocketServer()->socketCount() == 0; }));
    EXPECT_TRUE(m_server->webSocketServer()->connections().isEmpty());
}

TEST_F(WebSocketEventStreamTest, ThousandConnectsAndClosesLeaveNoSocket)
{
    // Every stream here is one user's: a batch of them open at once stays within the user's
    // bound, so that none is closed to make room.
    WebSocketServerSettings settings;
    settings.maxStreamsPerAccount = 50;
    // Upgrades advance on this thread's turns, which a loaded machine stretches: no socket here
    // may end by the handshake's time limit, so every one ends by its peer's doing.
    settings.handshakeTimeoutMillis = 600000;
    m_server->webSocketServer()->setSettings(settings);
    UserSession *session = m_server->createSession(1);
    const QString cookie = streamCookieValue(session);
    constexpr int Total = 1000;
    constexpr int Batch = 50;
    int accepted = 0;
    int refused = 0;
    for (int start = 0; start < Total; start += Batch) {
        std::vector<std::unique_ptr<StreamTestClient>> clients;
        std::vector<std::unique_ptr<QSslSocket>> dropped;
        for (int i = start; i < start + Batch; ++i) {
            if (i % 10 == 5) {
                // Gone in the middle of its upgrade request.
                auto socket = std::make_unique<QSslSocket>();
                socket->setPeerVerifyMode(QSslSocket::VerifyNone);
                socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
                dropped.push_back(std::move(socket));
                continue;
            }
            // Every third without a cookie: refused by the server.
            clients.push_back(
                std::make_unique<StreamTestClient>(m_server->port(), i % 3 == 0 ? QString() : cookie));
        }
        for (auto &socket : dropped) {
            QSslSocket *raw = socket.get();
            EXPECT_TRUE(
                test_support::runEventLoopUntil(
                    [raw] { return raw->isEncrypted() || raw->state() == QAbstractSocket::UnconnectedState; },
                    60000)
                && raw->isEncrypted())
                << raw->errorString().toStdString();
            raw->write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n");
            raw->flush();
        }
        for (auto &client : clients) {
            if (client->waitConnected()) {
                ++accepted;
                client->socket()->close();
            } else if (client->closeCode() == QWebSocketProtocol::CloseCodePolicyViolated) {
                ++refused;
            } else {
                ADD_FAILURE() << "neither accepted nor refused: close code " << int(client->closeCode())
                              << ", " << client->socket()->errorString().toStdString();
            }
        }
        for (auto &socket : dropped) {
            socket->abort();
        }
        for (auto &client : clients) {
            EXPECT_TRUE(client->waitClosed());
        }
    }
    EXPECT_EQ(accepted + refused, Total - Total / 10);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->webSocketServer()->socketCount() == 0; }, 60000))
        << m_server->webSocketServer()->socketCount() << " sockets left";
    EXPECT_TRUE(m_server->webSocketServer()->connections().isEmpty());
}

TEST_F(WebSocketEventStreamTest, LimitsOfWhatThePeerSends)
{
    WebSocketServerSettings settings;
    settings.handshakeTimeoutMillis = 300;
    m_server->webSocketServer()->setSettings(settings);

    // An upgrade request that never ends is cut off.
    QSslSocket slow;
    slow.setPeerVerifyMode(QSslSocket::VerifyNone);
    slow.connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server->port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&slow] { return slow.isEncrypted(); }));
    slow.write(
        "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n");
    ASSERT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->webSocketServer()->socketCount() == 1; }));
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&slow] { return slow.state() == QAbstractSocket::UnconnectedState; }, 60000));
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->webSocketServer()->socketCount() == 0; }));

    // Nothing the browser sends is read; a message beyond the limit ends the stream.
    UserSession *session = m_server->createSession(1);
    StreamTestClient client(m_server->port(), streamCookieValue(session));
    ASSERT_TRUE(client.waitConnected());
    client.socket()->sendTextMessage(QString(1000, QLatin1Char('a')));
    m_server->createTextMessage(2, 10, QStringLiteral("still open"));
    ASSERT_TRUE(client.waitForEvents(1));
    client.socket()->sendTextMessage(QString(settings.maxIncomingMessageSize + 1, QLatin1Char('a')));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return m_server->webSocketServer()->socketCount() == 0; }));
}

// A user holds at most the bound of open streams: a further one, as a reloaded page opens,
// closes that user's oldest with 1008 and leaves the others, and other users, alone. One
// address holds at most its own bound, whatever the users: a further stream is refused.
TEST_F(WebSocketEventStreamTest, StreamsOfAUserAndOfAnAddressAreBounded)
{
    WebSocketServerSettings settings;
    settings.maxStreamsPerAccount = 3;
    settings.closeTimeoutMillis = 500;
    m_server->webSocketServer()->setSettings(settings);
    auto otherUser = openStream(2);
    auto oldest = openStream(1);
    std::vector<std::unique_ptr<StreamTestClient>> newer;
    for (int i = 0; i < 2; ++i) {
        newer.push_back(openStream(1));
    }
    EXPECT_EQ(openStreamCountOf(1), 3);
    EXPECT_TRUE(oldest->isConnected());

    newer.push_back(openStream(1));
    ASSERT_TRUE(oldest->waitClosed());
    EXPECT_EQ(oldest->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(oldest->closeReason(), QStringLiteral("Too many streams of the user"));
    EXPECT_EQ(openStreamCountOf(1), 3);
    // The rest stream on: the newest three of the user and the other user's one.
    m_server->createTextMessage(2, 10, QStringLiteral("after the bound"));
    for (auto &client : newer) {
        ASSERT_TRUE(client->waitForEvents(2));
        EXPECT_EQ(messagesOf(client->events().first()).first().toObject().value("text").toString(),
            QStringLiteral("after the bound"));
    }
    ASSERT_TRUE(otherUser->waitForEvents(2));
    EXPECT_TRUE(otherUser->isConnected());

    // Every stream here comes from 127.0.0.1: with a bound of 5 for the address, the sixth is
    // refused, and those it would have joined stay.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->webSocketServer()->connections().size() == 4; }));
    settings.maxStreamsPerAccount = 8;
    settings.maxStreamsPerPeer = 5;
    m_server->webSocketServer()->setSettings(settings);
    auto fifth = openStream(3);
    StreamTestClient refused(m_server->port(), streamCookieValue(m_server->createSession(3)));
    ASSERT_TRUE(refused.waitClosed());
    EXPECT_EQ(refused.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(refused.closeReason(), QStringLiteral("Too many streams"));
    EXPECT_EQ(openStreamCountOf(3), 1);
    EXPECT_EQ(m_server->webSocketServer()->connections().size(), 5);
    // A stream that ends makes room for the next.
    fifth->socket()->close();
    ASSERT_TRUE(fifth->waitClosed());
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return openStreamCountOf(3) == 0; }));
    EXPECT_TRUE(openStream(3)->isConnected());
}

// Streams whose browsers take nothing of what waits for them are cut off once that has lasted
// the stall time-out (on the test's clock); one that reads slowly but keeps reading stays. The
// member who opens many such streams holds no more than the user's bound of them meanwhile.
TEST_F(WebSocketEventStreamTest, StreamsWhoseBrowsersTakeNothingAreCutOffAfterTheStallTimeOut)
{
    const auto clock = std::make_shared<std::atomic<qint64>>(1000000);
    WebSocketServerSettings settings;
    // Far above what the test makes wait: the stall, not the output limits of a stream, its
    // user, its address or the server, ends the streams.
    settings.maxPendingOutputSize = 256 * 1024 * 1024;
    settings.maxPendingOutputPerAccount = 1024 * 1024 * 1024;
    settings.maxPendingOutputPerPeer = 1024 * 1024 * 1024;
    settings.maxPendingOutputForServer = 1024 * 1024 * 1024;
    settings.closeTimeoutMillis = 500;
    settings.maxStreamsPerAccount = 4;
    settings.outputStallTimeoutMillis = 60000;
    settings.stallCheckIntervalMillis = 10;
    settings.clock = [clock] { return clock->load(); };
    m_server->webSocketServer()->setSettings(settings);

    UserSession *member = m_server->createSession(1);
    std::vector<std::unique_ptr<QSslSocket>> unread;
    for (int i = 0; i < 7; ++i) {
        unread.push_back(openUnreadStream(member));
        EXPECT_LE(openStreamCountOf(1), 4) << i;
    }
    EXPECT_EQ(openStreamCountOf(1), 4);
    // The slow reader: another member of the room, whose client reads only when told.
    auto slow = openUnreadStream(m_server->createSession(2));
    const QPointer<http_request_processor_impl::WebSocketConnection> slowStream
        = streamOfClientPort(slow->localPort());
    ASSERT_FALSE(slowStream.isNull());

    // Events until output waits in the server for every stream that is still open: more than
    // the system's buffers would leave there while they take bytes.
    const auto stalledStreamCount = [this] {
        int count = 0;
        for (const auto *connection : m_server->webSocketServer()->connections()) {
            count += !connection->isClosing() && connection->outputStalledSince() >= 0
                    && connection->pendingOutputBytes() > 512 * 1024
                ? 1
                : 0;
        }
        return count;
    };
    // The slow reader's stream holds more than its reader takes at once below.
    const QString text(60000, QLatin1Char('x'));
    for (int i = 0;
         i < 2000 && (stalledStreamCount() < 5 || slowStream->pendingOutputBytes() < 4 * 1024 * 1024); ++i) {
        m_server->createTextMessage(2, 10, text);
    }
    ASSERT_EQ(stalledStreamCount(), 5);
    ASSERT_GE(slowStream->pendingOutputBytes(), 4 * 1024 * 1024);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->webSocketServer()->connections().size() == 5; }));

    // Half the time-out later the slow reader takes a little of its stream, 4 KiB at a time,
    // until the server sees bytes of it leave while more still waits.
    *clock += 30000;
    const qint64 progressAt = clock->load();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        slow->readAll();
        return slowStream.isNull() || slowStream->outputStalledSince() == progressAt;
    })) << "the server did not see the slow reader take bytes";
    ASSERT_FALSE(slowStream.isNull());
    EXPECT_GT(slowStream->pendingOutputBytes(), 0);

    test_support::LogCapture log;
    *clock += 30000;
    // The time-out has passed for the streams that took nothing: each is cut off, in the same
    // round that looks at the slow reader's stream.
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCountOf(1) == 0; }));
    // Logged, as far as the lines per address allow.
    EXPECT_FALSE(log.linesContaining(QStringLiteral("Closing a WebSocket stream whose browser takes nothing"))
                     .isEmpty());
    ASSERT_FALSE(slowStream.isNull());
    EXPECT_FALSE(slowStream->isClosing());
    EXPECT_EQ(streamCountOf(2), 1);
    // The cut-off clients see their connections end.
    for (auto &socket : unread) {
        QSslSocket *raw = socket.get();
        EXPECT_TRUE(test_support::runEventLoopUntil([raw] {
            raw->readAll();
            return raw->state() == QAbstractSocket::UnconnectedState;
        }));
    }
}
