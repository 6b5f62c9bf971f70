/*
 * Sets up rooms, messages, sessions and attachments directly through the engine of a running test
 * server, and reaches that server from outside with curl or a TLS socket. Server and clients share
 * one thread, so whatever waits for an answer has to turn the event loop instead of blocking. The
 * methods that write through the engine end with finishTurn(), which turns the loop until the
 * database has left its transaction. The frame client gathers incoming messages in m_received,
 * where request() and receivedOf() look for them.
 */
#include "support/FileRoutesTestWorld.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "core/Request.h"
#include "core/Response.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace file_routes_test {

FileRoutesTestWorld::FileRoutesTestWorld(const QString &folder)
    : m_server(folder)
{ }

void FileRoutesTestWorld::createRoom(qint64 roomId, const QList<qint64> &memberIds, RoomType roomType)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    // The members are passed along with the new room, so it never exists without them.
    for (const qint64 userId : memberIds)
        members.insert(UserToRoomRelation(userId, roomId, {}));
    engine()->roomEngine()->createRoom(
        Room(roomId, roomType, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now), members);
    m_server.finishTurn();
}

qint64 FileRoutesTestWorld::createTextMessage(
    qint64 userId, qint64 roomId, const QString &text, TextMarkupType markupType)
{
    const qint64 id = engine()->textMessageEngine()->createTextMessage(
        userId, roomId, 0, TextMessageType::Regular, markupType, text, TextMessageProperties());
    m_server.finishTurn();
    return id;
}

QStringList FileRoutesTestWorld::authorization(qint64 userId)
{
    // The session is put straight into the server's pool, without a login; its id in hexadecimal
    // is the bearer token.
    const UserSession *session = m_server.createSession(userId);
    return {QStringLiteral("-H"),
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(session->userSessionId().toHex())};
}

qint64 FileRoutesTestWorld::createStoredAttachment(
    qint64 textMessageId, const QString &fileName, const QByteArray &content)
{
    // The order matters: the record comes first because its id names the file, then the bytes are
    // written, and only then does the state say that they can be downloaded.
    const Attachment attachment
        = engine()->attachmentEngine()->createAttachment(textMessageId, fileName, content.size());
    EXPECT_FALSE(attachment.isNull());
    EXPECT_TRUE(AttachmentFileStorage::instance(m_server.server())
                    ->writeAttachmentFile(attachment.attachmentId(), content));
    engine()->attachmentEngine()->updateAttachmentState(
        attachment.attachmentId(), AttachmentState::ReadyForDownloadFromServerToClient);
    m_server.finishTurn();
    return attachment.attachmentId();
}

Attachment FileRoutesTestWorld::attachment(qint64 attachmentId) const
{
    return engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
}

AttachmentSet FileRoutesTestWorld::attachmentsOfTextMessage(qint64 textMessageId) const
{
    return engine()->attachmentEngine()->attachmentsByTextMessageId(textMessageId);
}

QString FileRoutesTestWorld::attachmentFilePath(qint64 attachmentId) const
{
    return AttachmentFileStorage::instance(m_server.server())->attachmentFilePath(attachmentId);
}

QByteArray FileRoutesTestWorld::storedFile(qint64 attachmentId) const
{
    QFile file(attachmentFilePath(attachmentId));
    // A file that cannot be opened and an empty file both give an empty array; a test that must
    // tell them apart can look at attachmentFilePath().
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<qint64> FileRoutesTestWorld::textMessageIdsOfRoom(qint64 roomId) const
{
    return engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(roomId).keys();
}

std::unique_ptr<QProcess> FileRoutesTestWorld::startCurl(const QStringList &arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("curl"), QStringList({"-sS", "-k", "--http1.1"}) + arguments);
    // This blocks only until the program has started. The transfer itself needs the server, and so
    // the event loop, which is left to the caller.
    EXPECT_TRUE(process->waitForStarted(5000))
        << "curl is missing: install it with scripts/install-dependencies.sh";
    return process;
}

int FileRoutesTestWorld::curlToFile(const QStringList &arguments, const QString &outputPath) const
{
    QProcess process;
    // With -o the body goes to the file and not through the process's pipe. An HTTP error status
    // does not by itself change curl's exit code; the arguments would have to ask for that with
    // --fail.
    process.start(
        QStringLiteral("curl"), QStringList({"-sS", "-k", "--http1.1", "-o", outputPath}) + arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "curl is missing: install it with scripts/install-dependencies.sh";
        return -1;
    }
    // The server runs on this thread: its event loop turns while curl works.
    if (!test_support::runEventLoopUntil(
            [&process] { return process.state() == QProcess::NotRunning; }, 60000)) {
        // A curl that hangs is ended before the QProcess leaves scope. The failure is recorded and
        // the method still goes on to return an exit code.
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << "curl did not finish";
    }
    // -sS hides the progress meter but keeps error messages, so a transfer that fails is recorded
    // here even when the test expects its exit code.
    EXPECT_TRUE(process.readAllStandardError().isEmpty());
    return process.exitCode();
}

FileRoutesFrameClient::FileRoutesFrameClient(FileRoutesTestWorld *world, qint64 userId)
    : m_socket(std::make_unique<QSslSocket>())
{
    TcpConnectionPool *connectionPool = world->server().server()->tcpConnectionPool();
    // The signal does not tell which client a connection belongs to: the one created while this
    // handler is connected is taken as this client's, so no other client may connect meanwhile.
    const QMetaObject::Connection created
        = QObject::connect(connectionPool, &TcpConnectionPool::connectionCreated, connectionPool,
            [this](TcpConnection *connection) { m_connection = connection; });
    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // The socket is also the context object, so the handler goes away with it.
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), world->server().port());
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_socket->isEncrypted(); }, 60000))
        << "no TLS connection to the server";
    // The first frame makes the server create the connection; its answer is dropped.
    send(client_server_protocol::TcpPingRequest(1, 0, 0));
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return !m_connection.isNull(); }, 60000));
    // The handler captures this but would live as long as the pool. Left connected, it would
    // replace m_connection with later clients' connections and outlive this object.
    QObject::disconnect(created);
    // The answer has to arrive before the list is cleared, or it would turn up later among the
    // messages a test looks at.
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return !m_received.isEmpty(); }, 60000));
    m_received.clear();
    if (m_connection.isNull())
        return;
    // The login is done on the server's side of the connection: a session from the pool is
    // attached to it, and no login frames are exchanged.
    UserSession *session = world->server().createSession(userId, ClientType::LinuxDesktop);
    m_connection->setClientProtocolVersion(21);
    m_connection->setUserSessionId(session->userSessionId());
}

FileRoutesFrameClient::~FileRoutesFrameClient()
{
    m_socket->abort();
}

void FileRoutesFrameClient::send(const client_server_protocol::NetworkMessage &message)
{
    m_socket->write(DataFrame(message.toByteArray(false)).toByteArray());
}

QList<QSharedPointer<client_server_protocol::NetworkMessage>> FileRoutesFrameClient::receivedOf(
    client_server_protocol::NetworkMessageType type) const
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> messages;
    // Messages stay in m_received, so a second call returns the same ones again, in order of
    // arrival.
    for (const auto &message : m_received) {
        if (message->type() == type)
            messages.append(message);
    }
    return messages;
}

bool FileRoutesFrameClient::ping(int timeoutMs)
{
    // All clients share the counter, and the first ping carries 2000001. Requests that tests build
    // themselves should keep away from these ids, because answers are matched by id.
    static qint32 nextPingRequestId = 2000000;
    return !request(client_server_protocol::TcpPingRequest(++nextPingRequestId, 0, 0), timeoutMs).isNull();
}

QSharedPointer<client_server_protocol::NetworkMessage> FileRoutesFrameClient::request(
    const client_server_protocol::Request &request, int timeoutMs)
{
    // Checking isResponse() first is what makes the cast valid; other messages have no request id
    // to compare.
    const auto isAnswer = [&request](const QSharedPointer<client_server_protocol::NetworkMessage> &message) {
        return message->isResponse()
            && static_cast<const client_server_protocol::Response &>(*message).requestId()
            == request.requestId();
    };
    send(request);
    QSharedPointer<client_server_protocol::NetworkMessage> answer;
    test_support::runEventLoopUntil(
        [&] {
            const auto found = std::find_if(m_received.begin(), m_received.end(), isAnswer);
            if (found == m_received.end())
                return false;
            answer = *found;
            return true;
        },
        timeoutMs);
    // The answer is taken out so that receivedOf() does not report it; the shared pointer keeps it
    // alive for the caller. After a timeout nothing matches here, and an answer that comes later
    // stays in the list.
    m_received.removeIf(isAnswer);
    return answer;
}

void FileRoutesFrameClient::collect()
{
    // One read may bring part of a frame or several frames. The loop takes out the complete ones,
    // and the rest waits in m_buffer for the next readyRead.
    m_buffer += m_socket->readAll();
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
        if (frame.isNull())
            return;
        client_server_protocol::NetworkMessage *message
            = client_server_protocol::NetworkMessage::createFromByteArray(frame.data());
        EXPECT_NE(message, nullptr) << "the server sent a frame that does not decode";
        // The shared pointer takes over the decoded message, which createFromByteArray() returns
        // as a raw pointer.
        if (message != nullptr)
            m_received.append(QSharedPointer<client_server_protocol::NetworkMessage>(message));
    }
}

} // namespace file_routes_test
