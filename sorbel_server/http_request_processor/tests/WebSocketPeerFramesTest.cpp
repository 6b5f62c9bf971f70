#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketFrameReader.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "support/StreamTestServer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

using http_request_processor_impl::WebSocketFrameReader;
using http_request_processor_impl::WebSocketServerSettings;
using stream_test::streamCookieValue;
using stream_test::StreamTestClient;
using stream_test::StreamTestServer;

namespace {

constexpr int PeerWaitMillis = 60000;

// A client frame: FIN and opcode in the first byte, the payload masked with a fixed key and
// its length in the shortest form.
QByteArray peerMaskedFrame(quint8 firstByte, const QByteArray &payload)
{
    static const char mask[4] = {'\x37', '\xfa', '\x21', '\x3d'};
    QByteArray frame(1, char(firstByte));
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        frame.append(char(0x80 | 126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xFF));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(char((quint64(payload.size()) >> shift) & 0xFF));
        }
    }
    frame.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i) {
        frame.append(char(payload[i] ^ mask[i % 4]));
    }
    return frame;
}

QByteArray peerClosePayload(quint16 code, const QByteArray &reason = QByteArray())
{
    QByteArray payload(2, '\0');
    qToBigEndian(code, payload.data());
    return payload + reason;
}

struct PeerTestServerFrame
{
    int opCode = -1;
    QByteArray payload;
};

// A browser's stream spoken byte by byte over TLS or plain TCP: the upgrade request as
// given, then frames of the test's making; it keeps the server's answer head and frames.
class PeerTestRawClient
{
public:
    explicit PeerTestRawClient(bool isEncrypted = true)
    {
        if (isEncrypted) {
            auto *sslSocket = new QSslSocket();
            sslSocket->setPeerVerifyMode(QSslSocket::VerifyNone);
            m_socket.reset(sslSocket);
        } else {
            m_socket = std::make_unique<QTcpSocket>();
        }
        QObject::connect(m_socket.get(), &QTcpSocket::readyRead, m_socket.get(), [this] { readAll(); });
    }

    // A client that stops reading leaves the server's answers to pile up on the way (its own
    // buffer then holds at most a few KiB).
    void setReading(bool isReading)
    {
        m_isReading = isReading;
        m_socket->setReadBufferSize(isReading ? 0 : 4096);
        if (isReading) {
            readAll();
        }
    }

    // A client that reads at a bounded pace: at most bytesPerTick every 20 ms, however much
    // waits for it.
    void setPacedReading(qint64 bytesPerTick)
    {
        m_isReading = false;
        m_socket->setReadBufferSize(bytesPerTick);
        m_pacer.callOnTimeout([this] {
            m_received += m_socket->readAll();
            parse();
        });
        m_pacer.start(20);
    }

    bool connect(quint16 port)
    {
        if (auto *sslSocket = qobject_cast<QSslSocket *>(m_socket.get())) {
            sslSocket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            return test_support::runEventLoopUntil(
                [sslSocket] { return sslSocket->isEncrypted(); }, PeerWaitMillis);
        }
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        return test_support::runEventLoopUntil(
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState; }, PeerWaitMillis);
    }

    // Sends the upgrade request and returns the answer's head; empty when none came.
    QByteArray upgrade(quint16 port, const QString &cookieValue,
        const QByteArray &connectionLine = QByteArrayLiteral("Connection: Upgrade"))
    {
        m_socket->write("GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nUpgrade: websocket\r\n" + connectionLine
            + "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
              "Cookie: SorbelUserSessionId="
            + cookieValue.toLatin1() + "\r\n\r\n");
        test_support::runEventLoopUntil(
            [this] { return !m_head.isEmpty() || isDisconnected(); }, PeerWaitMillis);
        return m_head;
    }

    void send(const QByteArray &bytes) { m_socket->write(bytes); }

    // The first frame of that opcode, waited for.
    PeerTestServerFrame waitForFrame(int opCode)
    {
        PeerTestServerFrame found;
        test_support::runEventLoopUntil(
            [&] {
                for (const PeerTestServerFrame &frame : m_frames) {
                    if (frame.opCode == opCode) {
                        found = frame;
                        return true;
                    }
                }
                return isDisconnected();
            },
            PeerWaitMillis);
        return found;
    }

    // The status code of the server's close frame; -1 without one.
    int waitForCloseCode()
    {
        const PeerTestServerFrame frame = waitForFrame(0x8);
        return frame.payload.size() >= 2 ? qFromBigEndian<quint16>(frame.payload.constData()) : -1;
    }

    bool waitDisconnected()
    {
        // A paced reader has all of it once nothing stays unread either.
        return test_support::runEventLoopUntil(
            [this] { return isDisconnected() && (!m_pacer.isActive() || m_socket->bytesAvailable() == 0); },
            PeerWaitMillis);
    }

    bool isDisconnected() const { return m_socket->state() == QAbstractSocket::UnconnectedState; }
    const QList<PeerTestServerFrame> &frames() const { return m_frames; }
    QTcpSocket *socket() const { return m_socket.get(); }

private:
    void readAll()
    {
        if (!m_isReading) {
            return;
        }
        m_received += m_socket->readAll();
        parse();
    }

    void parse()
    {
        if (m_head.isEmpty()) {
            const qsizetype end = m_received.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            m_head = m_received.left(end + 4);
            m_received.remove(0, end + 4);
        }
        while (m_received.size() >= 2) {
            const int lengthCode = quint8(m_received[1]) & 0x7F;
            const int headerSize = lengthCode == 126 ? 4 : (lengthCode == 127 ? 10 : 2);
            if (m_received.size() < headerSize) {
                return;
            }
            qint64 length = lengthCode;
            if (lengthCode == 126) {
                length = qFromBigEndian<quint16>(m_received.constData() + 2);
            } else if (lengthCode == 127) {
                length = qint64(qFromBigEndian<quint64>(m_received.constData() + 2));
            }
            if (m_received.size() < headerSize + length) {
                return;
            }
            m_frames.append({quint8(m_received[0]) & 0x0F, m_received.mid(headerSize, length)});
            m_received.remove(0, headerSize + length);
        }
    }

    std::unique_ptr<QTcpSocket> m_socket;
    bool m_isReading = true;
    QTimer m_pacer;
    QByteArray m_received;
    QByteArray m_head;
    QList<PeerTestServerFrame> m_frames;
};

class WebSocketPeerFramesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<StreamTestServer>(m_folder.path());
        m_server->createUser(1);
        m_server->createUser(2);
        m_server->createRoom(10, {1, 2});
    }

    int streamCount() const { return int(m_server->webSocketServer()->connections().size()); }

    // A raw client whose stream the server has let in.
    std::unique_ptr<PeerTestRawClient> openRawStream(UserSession *session)
    {
        auto client = std::make_unique<PeerTestRawClient>();
        EXPECT_TRUE(client->connect(m_server->port()));
        const int before = streamCount();
        const QByteArray head = client->upgrade(m_server->port(), streamCookieValue(session));
        EXPECT_TRUE(head.startsWith("HTTP/1.1 101")) << head.toStdString();
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return streamCount() > before; }, PeerWaitMillis));
        return client;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StreamTestServer> m_server;
};

} // namespace

TEST(WebSocketFrameReader, FramesSplitAnywhereReadTheSame)
{
    // Every length form (7 bits, 16 bits, 64 bits), text with a character split between
    // fragments, control frames between fragments.
    const QByteArray stream = peerMaskedFrame(0x01, "a\xe2\x82") + peerMaskedFrame(0x89, "ping one")
        + peerMaskedFrame(0x00, QByteArray("\xac", 1) + QByteArray(300, 'x'))
        + peerMaskedFrame(0x8A, QByteArray()) + peerMaskedFrame(0x80, "\xf0\x9f\x98\x80")
        + peerMaskedFrame(0x82, QByteArray(70000, '\0')) + peerMaskedFrame(0x89, QByteArray(125, 'p'))
        + peerMaskedFrame(0x88, peerClosePayload(1001, "gone"));
    const QStringList expected
        = {"ping:ping one", "pong:", "ping:" + QString(125, QLatin1Char('p')), "close:1001"};
    for (const qsizetype pieceSize : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(13),
             qsizetype(4096), stream.size()}) {
        SCOPED_TRACE(pieceSize);
        WebSocketFrameReader reader(1024 * 1024, 1024 * 1024);
        QStringList seen;
        for (qsizetype start = 0; start < stream.size(); start += pieceSize) {
            QByteArrayView piece
                = QByteArrayView(stream).sliced(start, qMin(pieceSize, stream.size() - start));
            while (!piece.isEmpty()) {
                qsizetype consumed = 0;
                const WebSocketFrameReader::Result result = reader.read(piece, &consumed);
                ASSERT_GT(consumed, 0);
                piece = piece.sliced(consumed);
                switch (result.kind) {
                case WebSocketFrameReader::Kind::NeedMore:
                    break;
                case WebSocketFrameReader::Kind::Ping:
                    seen.append("ping:" + QString::fromLatin1(result.payload));
                    break;
                case WebSocketFrameReader::Kind::Pong:
                    seen.append("pong:" + QString::fromLatin1(result.payload));
                    break;
                case WebSocketFrameReader::Kind::Close:
                    seen.append(QStringLiteral("close:%1").arg(int(result.closeCode)));
                    break;
                case WebSocketFrameReader::Kind::Failed:
                    FAIL() << result.reason.toStdString();
                }
            }
        }
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(WebSocketPeerFramesTest, ConnectionFieldIsAListOfTokens)
{
    UserSession *session = m_server->createSession(1);
    for (const QByteArray &line :
        {QByteArrayLiteral("Connection: keep-alive, Upgrade"), QByteArrayLiteral("connection: upgrade")}) {
        SCOPED_TRACE(line.toStdString());
        PeerTestRawClient client;
        ASSERT_TRUE(client.connect(m_server->port()));
        const QByteArray head = client.upgrade(m_server->port(), streamCookieValue(session), line);
        ASSERT_TRUE(head.startsWith("HTTP/1.1 101")) << head.toStdString();
        // Let in, and live: a message of the user's room arrives.
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCount() == 1; }, PeerWaitMillis));
        m_server->createTextMessage(2, 10, QStringLiteral("hello"));
        EXPECT_TRUE(client.waitForFrame(0x1).payload.contains("TextMessagesCreated"));
        client.send(peerMaskedFrame(0x88, peerClosePayload(1000)));
        EXPECT_EQ(client.waitForCloseCode(), 1000);
        EXPECT_TRUE(client.waitDisconnected());
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCount() == 0; }, PeerWaitMillis));
    }
}

TEST_F(WebSocketPeerFramesTest, UpgradeWithoutEncryptionIsRedirectedAndOpensNoStream)
{
    UserSession *session = m_server->createSession(1);
    PeerTestRawClient client(false);
    ASSERT_TRUE(client.connect(m_server->port()));
    const QByteArray head = client.upgrade(m_server->port(), streamCookieValue(session));
    // The answer of any plain HTTP request.
    EXPECT_TRUE(head.startsWith("HTTP/1.1 301")) << head.toStdString();
    EXPECT_TRUE(head.contains(QStringLiteral("\r\nLocation: https://127.0.0.1:%1/api/v1/events\r\n")
                                  .arg(m_server->port())
                                  .toLatin1()))
        << head.toStdString();
    // Nothing of the user's room crosses the plain connection.
    m_server->createTextMessage(2, 10, QStringLiteral("secret"));
    test_support::runEventLoopUntil([&client] { return client.isDisconnected(); }, 30000);
    EXPECT_TRUE(client.frames().isEmpty());
    EXPECT_EQ(streamCount(), 0);
    EXPECT_EQ(m_server->webSocketServer()->socketCount(), 0);

    // Through the library's own client as well.
    QWebSocket webSocket;
    QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(m_server->port())));
    request.setRawHeader("Cookie", "SorbelUserSessionId=" + streamCookieValue(session).toLatin1());
    bool isDone = false;
    QObject::connect(&webSocket, &QWebSocket::disconnected, &webSocket, [&isDone] { isDone = true; });
    QObject::connect(&webSocket, &QWebSocket::connected, &webSocket, [&isDone] { isDone = true; });
    webSocket.open(request);
    ASSERT_TRUE(test_support::runEventLoopUntil([&isDone] { return isDone; }, PeerWaitMillis));
    EXPECT_NE(webSocket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(streamCount(), 0);
}

TEST_F(WebSocketPeerFramesTest, FramesAClientMayNotSendCloseTheStream)
{
    UserSession *session = m_server->createSession(1);
    const QByteArray text = peerMaskedFrame(0x81, "hello");
    const QByteArray unmaskedText("\x81\x05hello", 7);
    const QByteArray unmaskedPing("\x89\x00", 2);
    QByteArray unmaskedBig("\x82\x7e\x01\x00", 4);
    unmaskedBig.append(256, 'u');

    struct Case
    {
        const char *name;
        QByteArray bytes;
        int closeCode;
    };
    const Case cases[] = {
        {"unmasked text", unmaskedText, 1002},
        {"unmasked ping", unmaskedPing, 1002},
        {"unmasked binary of 256 bytes", unmaskedBig, 1002},
        {"unmasked after a masked frame", text + unmaskedText, 1002},
        {"reserved bit 1", peerMaskedFrame(0xC1, "hello"), 1002},
        {"reserved bit 3", peerMaskedFrame(0x91, "hello"), 1002},
        {"reserved data opcode", peerMaskedFrame(0x83, "x"), 1002},
        {"reserved control opcode", peerMaskedFrame(0x8B, "x"), 1002},
        {"fragmented ping", peerMaskedFrame(0x09, "x"), 1002},
        {"ping of 126 bytes", peerMaskedFrame(0x89, QByteArray(126, 'p')), 1002},
        {"continuation without a message", peerMaskedFrame(0x80, "x"), 1002},
        {"text inside a fragmented message", peerMaskedFrame(0x01, "a") + peerMaskedFrame(0x81, "b"), 1002},
        {"length 5 in two bytes", QByteArray("\x81\xfe\x00\x05\x00\x00\x00\x00hello", 13), 1002},
        {"length 200 in eight bytes",
            QByteArray("\x82\xff\x00\x00\x00\x00\x00\x00\x00\xc8\x00\x00\x00\x00", 14) + QByteArray(200, 'b'),
            1002},
        {"close of one byte", peerMaskedFrame(0x88, "\x03"), 1002},
        {"close with a reason not in UTF-8", peerMaskedFrame(0x88, peerClosePayload(1000, "\xff")), 1007},
        {"text not in UTF-8", peerMaskedFrame(0x81, "abc\xff"), 1007},
        {"overlong form of '/'", peerMaskedFrame(0x81, "\xc0\xaf"), 1007},
        {"surrogate", peerMaskedFrame(0x81, "\xed\xa0\x80"), 1007},
        {"past U+10FFFF", peerMaskedFrame(0x81, "\xf4\x90\x80\x80"), 1007},
        {"text that ends inside a character", peerMaskedFrame(0x81, "\xe2\x82"), 1007},
        {"frame past the limit", peerMaskedFrame(0x82, QByteArray(64 * 1024 + 1, 'b')), 1009},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto client = openRawStream(session);
        client->send(testCase.bytes);
        EXPECT_EQ(client->waitForCloseCode(), testCase.closeCode);
        EXPECT_TRUE(client->waitDisconnected());
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [this] { return m_server->webSocketServer()->socketCount() == 0; }, PeerWaitMillis));
    }
}

TEST_F(WebSocketPeerFramesTest, FramesAClientMaySendKeepTheStreamOpen)
{
    UserSession *session = m_server->createSession(1);
    auto client = openRawStream(session);
    // Text in three fragments with characters split between them and a ping among them;
    // binary data; an unasked empty pong.
    client->send(peerMaskedFrame(0x01, "caf\xc3"));
    client->send(peerMaskedFrame(0x89, "in between"));
    client->send(peerMaskedFrame(0x00, "\xa9 and \xe2\x82"));
    client->send(peerMaskedFrame(0x80, "\xac"));
    client->send(peerMaskedFrame(0x82, QByteArray(70000 / 2, '\xff')));
    client->send(peerMaskedFrame(0x8A, QByteArray()));
    // Sent byte by byte, a ping arrives in pieces.
    for (const char byte : peerMaskedFrame(0x89, "last")) {
        client->send(QByteArray(1, byte));
        client->socket()->flush();
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&client] {
            int pongs = 0;
            for (const PeerTestServerFrame &frame : client->frames()) {
                pongs += frame.opCode == 0xA ? 1 : 0;
            }
            return pongs == 2 || client->isDisconnected();
        },
        PeerWaitMillis));
    QList<QByteArray> pongs;
    for (const PeerTestServerFrame &frame : client->frames()) {
        EXPECT_NE(frame.opCode, 0x8) << frame.payload.toStdString();
        if (frame.opCode == 0xA) {
            pongs.append(frame.payload);
        }
    }
    EXPECT_EQ(pongs, (QList<QByteArray> {"in between", "last"}));

    // Still streaming.
    m_server->createTextMessage(2, 10, QStringLiteral("still open"));
    EXPECT_TRUE(client->waitForFrame(0x1).payload.contains("still open"));

    // A close without a status is answered with a normal closure, and the server ends the
    // connection.
    client->send(peerMaskedFrame(0x88, QByteArray()));
    EXPECT_EQ(client->waitForCloseCode(), 1000);
    EXPECT_TRUE(client->waitDisconnected());
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->webSocketServer()->socketCount() == 0; }, PeerWaitMillis));
}

TEST_F(WebSocketPeerFramesTest, OpenStreamKeepsItsSessionAliveWhileThePeerAnswers)
{
    WebSocketServerSettings settings;
    settings.keepAliveIntervalMillis = 50;
    m_server->webSocketServer()->setSettings(settings);

    // A browser answers the server's pings by itself; a peer that has gone does not.
    UserSession *reader = m_server->createSession(1);
    StreamTestClient browser(m_server->port(), streamCookieValue(reader));
    ASSERT_TRUE(browser.waitConnected());
    UserSession *silent = m_server->createSession(2);
    auto gone = openRawStream(silent);
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return streamCount() == 2; }, PeerWaitMillis));

    UserSessionExpirer *readerExpirer = reader->userSessionExpirer();
    UserSessionExpirer *silentExpirer = silent->userSessionExpirer();
    ASSERT_NE(readerExpirer, nullptr);
    ASSERT_NE(silentExpirer, nullptr);
    const qint64 silentActivity = silentExpirer->lastActivityUtcMillis();
    // Several pings answered, one after the other.
    for (int round = 0; round < 3; ++round) {
        const qint64 activity = readerExpirer->lastActivityUtcMillis();
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return readerExpirer->lastActivityUtcMillis() > activity; }, PeerWaitMillis))
            << "round " << round;
    }
    EXPECT_TRUE(readerExpirer->isCounting());
    // The silent peer has received pings and answered none: its session counts down from
    // the opening of its stream.
    const PeerTestServerFrame ping = gone->waitForFrame(0x9);
    ASSERT_EQ(ping.opCode, 0x9);
    EXPECT_EQ(silentExpirer->lastActivityUtcMillis(), silentActivity);

    // Once it answers, that counts as activity too.
    gone->send(peerMaskedFrame(0x8A, ping.payload));
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return silentExpirer->lastActivityUtcMillis() > silentActivity; }, PeerWaitMillis));
}

// A close frame's code is echoed when a peer may send it (the codes of RFC 6455 an endpoint
// sends, and those of libraries and applications); any other code is answered with 1002.
TEST_F(WebSocketPeerFramesTest, CloseCodesAreEchoedWhenValidAndAnsweredWithAProtocolErrorOtherwise)
{
    UserSession *session = m_server->createSession(1);
    const struct
    {
        int sent;
        int answered;
    } cases[] = {
        {1000, 1000},
        {1001, 1001},
        {1002, 1002},
        {1003, 1003},
        {1007, 1007},
        {1008, 1008},
        {1009, 1009},
        {1010, 1010},
        {1011, 1011},
        {3000, 3000},
        {3999, 3999},
        {4000, 4000},
        {4321, 4321},
        {4999, 4999},
        {0, 1002},
        {999, 1002},
        {1004, 1002},
        {1005, 1002},
        {1006, 1002},
        {1012, 1002},
        {1014, 1002},
        {1015, 1002},
        {1016, 1002},
        {2999, 1002},
        {5000, 1002},
        {65535, 1002},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.sent);
        auto client = openRawStream(session);
        client->send(peerMaskedFrame(0x88, peerClosePayload(quint16(testCase.sent), "bye")));
        EXPECT_EQ(client->waitForCloseCode(), testCase.answered);
        EXPECT_TRUE(client->waitDisconnected());
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [this] { return m_server->webSocketServer()->socketCount() == 0; }, PeerWaitMillis));
    }
    // The server lives on: a new stream opens and streams.
    auto client = openRawStream(session);
    m_server->createTextMessage(2, 10, QStringLiteral("after the closes"));
    EXPECT_TRUE(client->waitForFrame(0x1).payload.contains("after the closes"));
}

// A burst of pings in one write is answered ping by ping, in order, over several turns: no
// turn handles more than its share of frames, and the rest waits for the next turn.
TEST_F(WebSocketPeerFramesTest, ABurstOfPingsIsAnsweredInOrder)
{
    using http_request_processor_impl::WebSocketConnection;
    UserSession *session = m_server->createSession(1);
    auto client = openRawStream(session);
    ASSERT_EQ(streamCount(), 1);
    const QPointer<WebSocketConnection> stream(*m_server->webSocketServer()->connections().cbegin());
    const int turnsBefore = stream->peerFrameTurnCount();
    QByteArray burst;
    constexpr int perTurn = WebSocketConnection::MaxPeerFramesPerTurn;
    const int count = 5 * perTurn + 3;
    for (int i = 0; i < count; ++i) {
        burst += peerMaskedFrame(0x89, QByteArray::number(i));
    }
    // One write: the burst crosses in one TLS record, so the server has all of it at once.
    client->send(burst);
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return client->frames().size() >= count; }, PeerWaitMillis));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(client->frames().at(i).opCode, 0xA);
        EXPECT_EQ(client->frames().at(i).payload, QByteArray::number(i));
    }
    ASSERT_FALSE(stream.isNull());
    // The first turn found the whole burst and handled its share of it; the rest took a turn
    // for each share.
    EXPECT_EQ(stream->mostPeerFramesInOneTurn(), perTurn);
    EXPECT_GE(stream->peerFrameTurnCount() - turnsBefore, (count + perTurn - 1) / perTurn);
    m_server->createTextMessage(2, 10, QStringLiteral("after the burst"));
    EXPECT_TRUE(client->waitForFrame(0x1).payload.contains("after the burst"));
}

// A peer that pings without reading the pongs is closed with 1008 as soon as more than the
// output limit waits for it: its answers never pile up past one frame over the limit. The
// close frame reaches a peer that then reads at a bounded pace, slower than the limit's worth
// of answers could leave within the close time-out: what waited is dropped, and only a time-out
// without progress cuts the connection off.
TEST_F(WebSocketPeerFramesTest, APingFloodThatDoesNotReadIsClosedAtTheOutputLimit)
{
    WebSocketServerSettings settings;
    settings.maxPendingOutputSize = 8 * 1024 * 1024;
    // 8 MiB within this time would need 4 MiB/s; the peer takes at most 1.6 MiB/s.
    settings.closeTimeoutMillis = 2000;
    // Only the server's answers come before its close frame: no keep-alive ping of its own,
    // which a busy machine's slow flood would otherwise outlast.
    settings.keepAliveIntervalMillis = 24 * 3600 * 1000;
    m_server->webSocketServer()->setSettings(settings);
    UserSession *session = m_server->createSession(1);
    auto client = openRawStream(session);
    ASSERT_EQ(streamCount(), 1);
    using http_request_processor_impl::WebSocketConnection;
    WebSocketConnection *stream = *m_server->webSocketServer()->connections().cbegin();
    // What waits at the moment the stream begins to close, taken then: the stream itself may
    // be gone by the time the test looks again.
    qint64 pendingAtClose = -1;
    QObject::connect(
        stream, &WebSocketConnection::closing, stream,
        [&pendingAtClose, stream] { pendingAtClose = stream->pendingOutputBytes(); }, Qt::DirectConnection);
    client->setReading(false);
    test_support::LogCapture log;
    QByteArray chunk;
    for (int i = 0; i < 500; ++i) {
        chunk += peerMaskedFrame(0x89, QByteArray(125, 'p'));
    }
    qint64 sent = 0;
    // At most 256 MiB of pings: far past what the network's buffers take.
    while (pendingAtClose < 0 && sent < 256 * 1024 * 1024 && !client->isDisconnected()) {
        client->send(chunk);
        sent += chunk.size();
        test_support::runEventLoopUntil(
            [&] { return client->socket()->bytesToWrite() == 0 || pendingAtClose >= 0; }, 30000);
    }
    ASSERT_GE(pendingAtClose, 0) << sent
                                 << " bytes of pings sent; disconnected: " << client->isDisconnected();
    // Closed for its output, once: the line gives what waited when the limit was passed. Never
    // more than the limit and a frame (with its encryption) waited, however many pings each
    // turn brought.
    const auto lines = log.linesContaining(QStringLiteral("WebSocket output limit reached"));
    ASSERT_EQ(lines.size(), 1);
    const QRegularExpressionMatch waited
        = QRegularExpression(QStringLiteral(" (\\d+) bytes of answers")).match(lines.first().text);
    ASSERT_TRUE(waited.hasMatch()) << lines.first().text.toStdString();
    EXPECT_GT(waited.captured(1).toLongLong(), settings.maxPendingOutputSize);
    EXPECT_LE(waited.captured(1).toLongLong(), settings.maxPendingOutputSize + 1024);
    // What had not reached the socket was dropped at the close: only the close frame follows
    // what the socket held.
    EXPECT_LE(pendingAtClose, WebSocketConnection::PongWindow + 4096);
    // The pongs that had not reached the socket are dropped, and once the peer reads, the
    // last frame it gets, after whole pongs, is the close frame with 1008.
    client->setPacedReading(32768);
    EXPECT_TRUE(client->waitDisconnected());
    ASSERT_FALSE(client->frames().isEmpty());
    EXPECT_EQ(client->frames().last().opCode, 0x8);
    EXPECT_EQ(client->waitForCloseCode(), 1008);
    const QList<PeerTestServerFrame> &frames = client->frames();
    for (qsizetype i = 0; i + 1 < frames.size(); ++i) {
        ASSERT_EQ(frames[i].opCode, 0xA) << i;
        ASSERT_EQ(frames[i].payload, QByteArray(125, 'p')) << i;
    }
    // Fewer pongs than pings: those still queued were dropped.
    EXPECT_LT(qint64(frames.size() - 1), sent / 131);
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return streamCount() == 0; }, PeerWaitMillis));
}
