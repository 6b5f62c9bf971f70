#include "support/HttpTestServer.h"

#include "Engine.h"
#include "HttpServer.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomPermissions.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "diagnostics/PeerLogLimiter.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/SorbelHttpServer.h"
#include "session/UserSession.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>

using http_test::CurlResult;
using http_test::HttpTestServer;

namespace {

constexpr int BoundsWaitMillis = 20000;

// One raw TLS connection to the server: bytes are sent as the test cuts them and what comes
// back is kept.
class BoundsTlsClient
{
public:
    explicit BoundsTlsClient(quint16 port, const QHostAddress &localAddress = QHostAddress())
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (!localAddress.isNull()) {
            m_socket.bind(localAddress);
        }
        QObject::connect(
            &m_socket, &QSslSocket::readyRead, &m_socket, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        m_isEncrypted
            = test_support::runEventLoopUntil([this] { return m_socket.isEncrypted(); }, BoundsWaitMillis);
    }

    bool isEncrypted() const { return m_isEncrypted; }
    // Writes the bytes and waits until they have left.
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        test_support::runEventLoopUntil(
            [this] { return m_socket.encryptedBytesToWrite() == 0 && m_socket.bytesToWrite() == 0; },
            BoundsWaitMillis);
    }
    // Writes the bytes and returns at once: what the server does not read yet waits in the
    // socket while the event loop turns.
    void post(const QByteArray &bytes) { m_socket.write(bytes); }
    // Waits until the received bytes hold the text; returns them all.
    QByteArray waitFor(const QByteArray &text)
    {
        test_support::runEventLoopUntil(
            [&] { return m_received.contains(text) || isClosed(); }, BoundsWaitMillis);
        return m_received;
    }
    bool waitClosed()
    {
        return test_support::runEventLoopUntil([this] { return isClosed(); }, BoundsWaitMillis);
    }
    bool isClosed() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    QByteArray received() const { return m_received; }

private:
    QSslSocket m_socket;
    QByteArray m_received;
    bool m_isEncrypted = false;
};

// The status of the first answer in the bytes; 0 without one.
int boundsStatus(const QByteArray &received)
{
    if (!received.startsWith("HTTP/1.1 ")) {
        return 0;
    }
    return received.mid(9, 3).toInt();
}

QJsonObject boundsJson(const QByteArray &received)
{
    const qsizetype start = received.indexOf("\r\n\r\n");
    return start < 0 ? QJsonObject() : QJsonDocument::fromJson(received.mid(start + 4)).object();
}

class WebSurfaceBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<HttpTestServer>(m_folder.path());
        for (const qint64 userId : {1, 2, 3}) {
            m_server->createUser(userId);
        }
        // Room 10: users 1 and 2; user 2 may not write in it. Room 11: user 3 alone.
        RoomPermissions readOnly;
        readOnly.m_canSendTextMessagesInMainThread = PermissionState::Denied;
        readOnly.m_canSendFilesIntoRoomInMainThread = PermissionState::Denied;
        UserToRoomRelationProperties readOnlyMember;
        readOnlyMember.m_personalRoomPermissions = readOnly;
        createRoom(10, {UserToRoomRelation(1, 10, {}), UserToRoomRelation(2, 10, readOnlyMember)});
        createRoom(11, {UserToRoomRelation(3, 11, {})});
        m_messageInRoom11
            = m_server->engine()->textMessageEngine()->createTextMessage(3, 11, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("theirs"), TextMessageProperties());
        m_server->finishTurn();
    }

    void createRoom(qint64 roomId, const QList<UserToRoomRelation> &relations)
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UserToRoomRelationSet members;
        for (const UserToRoomRelation &relation : relations) {
            members.insert(relation);
        }
        m_server->engine()->roomEngine()->createRoom(
            Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
            members);
        m_server->finishTurn();
    }

    HttpServer *httpServer() const
    {
        auto *processor = qobject_cast<http_request_processor_impl::HttpRequestProcessorImpl *>(
            m_server->httpRequestProcessor());
        return processor != nullptr ? processor->httpServer() : nullptr;
    }

    static QByteArray basic(qint64 userId)
    {
        return "Authorization: Basic "
            + (HttpTestServer::userName(userId) + QLatin1Char(':') + HttpTestServer::password(userId))
                  .toUtf8()
                  .toBase64()
            + "\r\n";
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<HttpTestServer> m_server;
    qint64 m_messageInRoom11 = 0;
};

} // namespace

// A framing other than chunked alone leaves the end of the body unknown: 400, the connection
// closes, and the bytes after the head are never run as a request of their own.
TEST_F(WebSurfaceBoundsTest, ATransferCodingOtherThanChunkedAloneIsRefusedAndClosesTheConnection)
{
    const QByteArray hidden = "POST /api/v1/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(1) + "\r\n";
    for (const QByteArray &coding : {QByteArray("identity"), QByteArray("gzip"), QByteArray("gzip, chunked"),
             QByteArray("chunked, identity")}) {
        SCOPED_TRACE(coding.toStdString());
        BoundsTlsClient client(m_server->port());
        ASSERT_TRUE(client.isEncrypted());
        client.send("POST /api/v1/rooms/10/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(1)
            + "Content-Type: application/json\r\nTransfer-Encoding: " + coding + "\r\n\r\n" + hidden);
        EXPECT_TRUE(client.waitClosed());
        EXPECT_EQ(boundsStatus(client.received()), 400) << client.received().toStdString();
        EXPECT_EQ(client.received().count("HTTP/1.1 "), 1) << client.received().toStdString();
    }
    // The session of user 1 was never logged out by a hidden request: nothing was posted either.
    EXPECT_TRUE(m_server->engine()->textMessageEngine()->lastTopLevelTextMessageByRoomId(10).isNull());
}

// Whether a caller may post, attach or share is decided from the head: the refusal comes
// before any byte of the body, as 403 (or 404 where the room or message does not exist for
// the caller) in the JSON form of every refusal.
TEST_F(WebSurfaceBoundsTest, PostsAttachmentsAndSharesTheCallerMayNotMakeAreRefusedFromTheirHeads)
{
    const struct
    {
        const char *name;
        qint64 userId;
        QByteArray target;
        QByteArray contentType;
        int status;
        QString errorText;
    } cases[] = {
        {"post into a room without the right to write", 2, "/api/v1/rooms/10/messages", "application/json",
            403, "Permission denied for CreateTextMessageRequest"},
        {"post into a room of others", 1, "/api/v1/rooms/11/messages", "application/json", 404,
            "Room not found"},
        {"post into no room", 1, "/api/v1/rooms/999/messages", "application/json", 404, "Room not found"},
        {"comment on a message of others", 1,
            "/api/v1/messages/" + QByteArray::number(m_messageInRoom11) + "/comments", "application/json",
            404, "Message not found"},
        {"attach to a message of others", 1,
            "/api/v1/messages/" + QByteArray::number(m_messageInRoom11) + "/attachments",
            "multipart/form-data; boundary=B", 404, "Message not found"},
        {"share into a room without the right to write", 2, "/api/v1/share-files?roomId=10",
            "multipart/form-data; boundary=B", 403, "Permission denied for CreateTextMessageRequest"},
        {"share into a room of others", 1, "/api/v1/share-files?roomId=10&roomId=11",
            "multipart/form-data; boundary=B", 404, "Room not found"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        BoundsTlsClient client(m_server->port());
        ASSERT_TRUE(client.isEncrypted());
        // A head that announces 4 MiB, and none of it sent.
        client.send("POST " + testCase.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(testCase.userId)
            + "Content-Type: " + testCase.contentType + "\r\nContent-Length: 4194304\r\n\r\n");
        const QByteArray received = client.waitFor("}");
        EXPECT_EQ(boundsStatus(received), testCase.status) << received.toStdString();
        EXPECT_EQ(boundsJson(received),
            QJsonObject({{"httpStatusCode", testCase.status}, {"errorText", testCase.errorText}}))
            << received.toStdString();
        EXPECT_TRUE(client.waitClosed());
    }
    // Nothing was posted anywhere.
    EXPECT_TRUE(m_server->engine()->textMessageEngine()->lastTopLevelTextMessageByRoomId(10).isNull());
    // The member who may write posts as before.
    const CurlResult posted = m_server->curl({"-u", "user1:password1", "-H", "Content-Type: application/json",
        "--data-binary", R"({"content": "hello"})", m_server->url("/api/v1/rooms/10/messages")});
    EXPECT_EQ(posted.status, 200) << posted.body.toStdString();
}

// Bodies are charged with what they hold as it arrives, after their heads were vetted, and
// one address or one member takes at most a share: slow bodies that declare much hold little,
// and a login goes through while they hang.
TEST_F(WebSurfaceBoundsTest, BodiesHoldWhatTheySentAndOthersStillLogIn)
{
    HttpServer *server = httpServer();
    ASSERT_NE(server, nullptr);
    // The slow bodies stay until the test closes them, however long opening all of them takes
    // on a loaded machine.
    HttpServerLimits limits = server->limits();
    limits.bodyIdleTimeoutMs = 600000;
    limits.minBodyBytesPerSecond = 0;
    server->setLimits(limits);
    // A caller nobody knows declares 128 MiB for a login: refused from the head, nothing held.
    BoundsTlsClient bigLogin(m_server->port());
    bigLogin.send("POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: 134217728\r\n\r\n{");
    EXPECT_EQ(boundsStatus(bigLogin.waitFor("\r\n\r\n")), 413);
    EXPECT_EQ(server->bodyMemoryInUse(), 0);

    // A member opens 32 connections, each declaring 8 MiB and sending a little.
    std::vector<std::unique_ptr<BoundsTlsClient>> slow;
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<BoundsTlsClient>(m_server->port()));
        ASSERT_TRUE(slow.back()->isEncrypted());
        slow.back()->send("POST /api/v1/rooms/10/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(1)
            + "Content-Type: application/json\r\nContent-Length: 8388608\r\n\r\n" + QByteArray(2048, ' '));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [server] { return server->bodyMemoryInUse() == 32 * 2048; }, BoundsWaitMillis))
        << server->bodyMemoryInUse();
    // A login from another address goes through at once.
    BoundsTlsClient login(m_server->port(), QHostAddress(QStringLiteral("127.0.0.2")));
    const QByteArray body = R"({"userName": "user2", "password": "password2"})";
    login.send("POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(boundsStatus(login.waitFor("}")), 200) << login.received().toStdString();
    slow.clear();
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [server] { return server->bodyMemoryInUse() == 0; }, BoundsWaitMillis));

    // An upload without a Content-Length holds on disk what came, not the largest upload.
    BoundsTlsClient upload(m_server->port());
    upload.send("POST /api/v1/share-files?roomId=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(1)
        + "Content-Type: multipart/form-data; boundary=B\r\n\r\n"
          "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.txt\"\r\n\r\n"
        + QByteArray(1000, 'u'));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [server] { return server->spoolBytesInUse() > 1000; }, BoundsWaitMillis));
    EXPECT_LT(server->spoolBytesInUse(), 2000);
    upload.send("\r\n--B--\r\n");
    EXPECT_EQ(boundsStatus(upload.waitFor("}")), 200) << upload.received().toStdString();
}

// Four members, each from an address of its own, keep large message bodies open just short of
// their end. Whatever they hold, logins and a small post from a fifth address are answered:
// the members share what is left of the large pool, and small bodies draw on their reserve.
TEST_F(WebSurfaceBoundsTest, FourMembersHoldingLargeBodiesLeaveLoginsAndSmallPostsToOthers)
{
    HttpServer *server = httpServer();
    ASSERT_NE(server, nullptr);
    constexpr qint64 kib = 1024;
    HttpServerLimits limits = server->limits();
    limits.maxBodyMemory = 4096 * kib;
    // The holders stay for the whole test, however long it takes.
    limits.bodyIdleTimeoutMs = 600000;
    limits.minBodyBytesPerSecond = 0;
    limits.responseStallTimeoutMs = 600000;
    server->setLimits(limits);
    for (const qint64 userId : {4, 5}) {
        m_server->createUser(userId);
    }
    createRoom(12,
        {UserToRoomRelation(1, 12, {}), UserToRoomRelation(2, 12, {}), UserToRoomRelation(3, 12, {}),
            UserToRoomRelation(4, 12, {}), UserToRoomRelation(5, 12, {})});

    std::vector<std::unique_ptr<BoundsTlsClient>> holders;
    for (const qint64 member : {1, 2, 3, 4}) {
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(10 + member));
        for (int i = 0; i < 4; ++i) {
            holders.push_back(std::make_unique<BoundsTlsClient>(m_server->port(), address));
            ASSERT_TRUE(holders.back()->isEncrypted());
            holders.back()->post("POST /api/v1/rooms/12/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                + basic(member) + "Content-Type: application/json\r\nContent-Length: 524288\r\n\r\n"
                + QByteArray(512 * kib - kib, ' '));
        }
    }
    // However their bytes arrive, four members each at their fair part hold half the budget.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [server, &limits] { return server->bodyMemoryInUse() >= limits.maxBodyMemory / 2; }, 60000))
        << server->bodyMemoryInUse();

    const QHostAddress fifth(QStringLiteral("127.0.0.20"));
    std::vector<std::unique_ptr<BoundsTlsClient>> logins;
    const QByteArray credentials = R"({"userName": "user5", "password": "password5"})";
    for (int i = 0; i < 8; ++i) {
        logins.push_back(std::make_unique<BoundsTlsClient>(m_server->port(), fifth));
        ASSERT_TRUE(logins.back()->isEncrypted());
        logins.back()->post("POST /api/v1/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                            "application/json\r\nContent-Length: "
            + QByteArray::number(credentials.size()) + "\r\n\r\n" + credentials);
    }
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QByteArray answer = logins[i]->waitFor("}");
        EXPECT_EQ(boundsStatus(answer), 200) << answer.left(300).toStdString();
        EXPECT_TRUE(answer.contains("Set-Cookie: SorbelUserSessionId=")) << answer.toStdString();
    }
    BoundsTlsClient post(m_server->port(), fifth);
    ASSERT_TRUE(post.isEncrypted());
    const QByteArray message = R"({"content": "still served"})";
    post.post("POST /api/v1/rooms/12/messages HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(5)
        + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(message.size())
        + "\r\n\r\n" + message);
    const QByteArray posted = post.waitFor("}");
    EXPECT_EQ(boundsStatus(posted), 200) << posted.toStdString();

    // The holders got no answer and hold no more than the budget.
    for (const auto &holder : holders) {
        EXPECT_TRUE(holder->received().isEmpty()) << holder->received().left(300).toStdString();
    }
    EXPECT_LE(server->bodyMemoryInUse(), limits.maxBodyMemory);
}

// However TCP cuts an upload's bytes, the same body gets the same answer.
TEST_F(WebSurfaceBoundsTest, AnUploadGetsTheSameAnswerHoweverItsBytesAreCut)
{
    const QByteArray body = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"cut.txt\"\r\n\r\n"
                            "some\r\ncontent\r\n--B--";
    const QByteArray head = "POST /api/v1/share-files?roomId=10 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basic(1)
        + "Content-Type: multipart/form-data; boundary=B\r\nConnection: close\r\n";
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
    } cases[] = {
        {"closing delimiter without its line end where the declared length ends",
            head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body, 200},
        {"with its line end", head + "\r\n" + body + "\r\n", 200},
        {"within a declared length",
            head + "Content-Length: " + QByteArray::number(body.size() + 2) + "\r\n\r\n" + body + "\r\n",
            200},
        {"followed by a stray byte", head + "\r\n" + body.chopped(5) + "--BX\r\n", 400},
        // Without a declared length only the CR LF ends the closing delimiter.
        {"closing delimiter followed by another byte", head + "\r\n" + body + "X", 400},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const qsizetype bodyStart = testCase.request.indexOf("\r\n\r\n") + 4;
        for (const qsizetype fromEnd : {0, 1, 2, 3, 4, 5, 6, 9}) {
            const qsizetype cut = testCase.request.size() - fromEnd;
            if (cut <= bodyStart) {
                continue;
            }
            SCOPED_TRACE(fromEnd);
            BoundsTlsClient client(m_server->port());
            ASSERT_TRUE(client.isEncrypted());
            client.send(testCase.request.left(cut));
            client.send(testCase.request.mid(cut));
            EXPECT_EQ(boundsStatus(client.waitFor("\r\n\r\n")), testCase.status)
                << client.received().toStdString();
        }
    }
}

// The redirect to HTTPS takes nothing from the Host field: name and port are the server's.
TEST_F(WebSurfaceBoundsTest, TheRedirectUsesTheServersOwnPort)
{
    const QString own = QStringLiteral("https://127.0.0.1:%1/x?y=1").arg(m_server->port());
    for (const QByteArray &host :
        {QByteArray("127.0.0.1:1"), QByteArray("127.0.0.1"), QByteArray("evil.example:8443")}) {
        SCOPED_TRACE(host.toStdString());
        QTcpSocket plain;
        QByteArray received;
        QObject::connect(&plain, &QTcpSocket::readyRead, &plain, [&] { received += plain.readAll(); });
        plain.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return plain.state() == QAbstractSocket::ConnectedState; }, BoundsWaitMillis));
        plain.write("GET /x?y=1 HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return received.contains("\r\n\r\n"); }, BoundsWaitMillis));
        EXPECT_EQ(boundsStatus(received), 301) << received.toStdString();
        EXPECT_TRUE(received.contains("\r\nLocation: " + own.toLatin1() + "\r\n")) << received.toStdString();
    }
}

// Lines about a peer's behaviour: the first few as they are, then nothing more that minute
// but one summary with the count.
TEST_F(WebSurfaceBoundsTest, ForeignOriginsLogAFewLinesPerAddress)
{
    HttpServer *server = httpServer();
    ASSERT_NE(server, nullptr);
    qint64 now = 0;
    // A table of the server's own, on the test's clock (not the process's).
    server->setPeerLogLimiter(std::make_shared<PeerLogLimiter>());
    server->peerLogLimiter()->setClock([&now] { return now; });
    const QString cookie = "Cookie: SorbelUserSessionId="
        + QString::fromLatin1(m_server->createSession(1)->userSessionId().toHex());
    test_support::LogCapture log;
    const QString line = QStringLiteral("Refused a request from the foreign origin");
    const auto exactLines = [&] {
        int count = 0;
        for (const auto &captured : log.linesContaining(line)) {
            count += captured.text.startsWith(line) ? 1 : 0;
        }
        return count;
    };
    for (int i = 0; i < 20; ++i) {
        BoundsTlsClient client(m_server->port());
        client.send("POST /api/v1/logout HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie.toLatin1()
            + "\r\nOrigin: https://evil.example\r\nConnection: close\r\n\r\n");
        ASSERT_EQ(boundsStatus(client.waitFor("}")), 403);
    }
    EXPECT_EQ(exactLines(), PeerLogLimiter::DefaultExactLines);
    now += PeerLogLimiter::DefaultIntervalMillis;
    server->peerLogLimiter()->flushExpired();
    // Only this line's summary: other parts of the process tell their own kinds on their clocks.
    const auto summaries
        = log.linesContaining(QStringLiteral("lines \"") + line + QStringLiteral("\" about"));
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_TRUE(summaries.first().text.startsWith(QString::number(20 - PeerLogLimiter::DefaultExactLines)))
        << summaries.first().text.toStdString();
}
