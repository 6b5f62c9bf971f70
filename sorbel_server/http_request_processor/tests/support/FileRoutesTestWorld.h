#pragma once

#include "Attachment.h"
#include "AttachmentSet.h"
#include "RoomType.h"
#include "TextMarkupType.h"
#include "core/NetworkMessage.h"
#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QSharedPointer>
#include <QSslSocket>
#include <QString>
#include <QStringList>

#include <memory>

class TcpConnection;

namespace file_routes_test {

// The web front end over real storage with what the file routes need around it: rooms,
// messages, callers' credentials, and the attachment records and files as stored.
class FileRoutesTestWorld
{
public:
    explicit FileRoutesTestWorld(const QString &folder);

    http_test::HttpTestServer &server() { return m_server; }
    Engine *engine() const { return m_server.engine(); }

    void createRoom(qint64 roomId, const QList<qint64> &memberIds, RoomType roomType = RoomType::Public);
    qint64 createTextMessage(qint64 userId, qint64 roomId, const QString &text,
        TextMarkupType markupType = TextMarkupType::TextPlain);
    // The curl arguments of a bearer of a new session of the user.
    QStringList authorization(qint64 userId);

    // An attachment of the message whose file holds the content, ready for download.
    qint64 createStoredAttachment(qint64 textMessageId, const QString &fileName, const QByteArray &content);
    Attachment attachment(qint64 attachmentId) const;
    AttachmentSet attachmentsOfTextMessage(qint64 textMessageId) const;
    QString attachmentFilePath(qint64 attachmentId) const;
    // The stored file's bytes; empty when there is none.
    QByteArray storedFile(qint64 attachmentId) const;
    // The text messages of the room, oldest first.
    QList<qint64> textMessageIdsOfRoom(qint64 roomId) const;

    http_test::CurlResult curl(const QStringList &arguments, int timeoutMs = 60000) const
    {
        return m_server.curl(arguments, timeoutMs);
    }
    QString url(const QString &path) const { return m_server.url(path); }
    // Starts curl (TLS not verified, HTTP/1.1, silent) and returns at once; the caller turns
    // the event loop until it has finished.
    std::unique_ptr<QProcess> startCurl(const QStringList &arguments) const;
    // Runs curl (TLS not verified) writing the body into the file; curl's exit code.
    int curlToFile(const QStringList &arguments, const QString &outputPath) const;

private:
    http_test::HttpTestServer m_server;
};

// A frame-protocol client of a logged-in user over TLS on loopback that collects what the
// server sends it.
class FileRoutesFrameClient
{
public:
    FileRoutesFrameClient(FileRoutesTestWorld *world, qint64 userId);
    ~FileRoutesFrameClient();

    void send(const client_server_protocol::NetworkMessage &message);
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> receivedOf(
        client_server_protocol::NetworkMessageType type) const;
    // Waits for the answer to a ping; false when none came in time.
    bool ping(int timeoutMs = 60000);
    // Sends a request and waits for its response; null when none came.
    QSharedPointer<client_server_protocol::NetworkMessage> request(
        const client_server_protocol::Request &request, int timeoutMs = 60000);

private:
    void collect();

    std::unique_ptr<QSslSocket> m_socket;
    QPointer<TcpConnection> m_connection;
    QByteArray m_buffer;
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> m_received;
};

} // namespace file_routes_test
