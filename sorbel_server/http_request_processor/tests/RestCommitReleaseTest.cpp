#include "RestRoutesTestServer.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "SQLiteDatabase.h"
#include "TextMessage.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using rest_routes_test::RestAnswer;
using rest_routes_test::RestRoutesTestServer;

constexpr qint64 CommitRoutesRoomId = 10;

// The sqlite3 shell on the database file, kept open as an operator would; each query is
// written to it and its answer awaited without turning the event loop, so that the server
// cannot commit anything meanwhile.
class RestCommitShell
{
public:
    explicit RestCommitShell(const QString &databasePath)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        EXPECT_FALSE(program.isEmpty()) << "the sqlite3 shell is not installed";
        m_process.start(program, {databasePath});
        EXPECT_TRUE(m_process.waitForStarted(5000));
    }

    ~RestCommitShell()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }

    // The count of stored messages with that text.
    QString countOfText(const QString &text)
    {
        const QByteArray marker = "end-of-answer-" + QByteArray::number(++m_queries);
        m_process.write("SELECT count(*) FROM TEXT_MESSAGE WHERE CAST(TEXT_MESSAGE_TEXT AS TEXT) = '"
            + text.toUtf8() + "';\nSELECT '" + marker + "';\n");
        QByteArray output;
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(marker) && timer.elapsed() < 60000) {
            m_process.waitForReadyRead(100);
            output += m_process.readAllStandardOutput();
        }
        const QByteArray errors = m_process.readAllStandardError();
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        return QString::fromUtf8(output.left(output.indexOf(marker)).trimmed());
    }

private:
    QProcess m_process;
    int m_queries = 0;
};

// A browser-like client on one keep-alive TLS connection: one request at a time, each answer
// read by its Content-Length.
class RestKeepAliveClient
{
public:
    RestKeepAliveClient(quint16 port, const QByteArray &bearer)
        : m_bearer(bearer)
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(&m_socket, &QSslSocket::readyRead, &m_socket, [this] { collect(); });
        QObject::connect(&m_socket, &QSslSocket::encrypted, &m_socket, [this] {
            if (onEncrypted)
                onEncrypted();
        });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    void post(const QByteArray &path, const QByteArray &body)
    {
        m_socket.write("POST " + path
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\nAuthorization: Bearer " + m_bearer
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body);
    }

    std::function<void()> onEncrypted;
    // Called with the status and body of each answer as it arrives.
    std::function<void(int status, const QByteArray &body)> onAnswer;

private:
    void collect()
    {
        m_buffer += m_socket.readAll();
        for (;;) {
            const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QByteArray head = m_buffer.left(headerEnd).toLower();
            const qsizetype lengthAt = head.indexOf("content-length:");
            ASSERT_GE(lengthAt, 0) << head.toStdString();
            const qsizetype lineEnd = head.indexOf("\r\n", lengthAt);
            const qsizetype length
                = head.mid(lengthAt + 15, (lineEnd < 0 ? head.size() : lineEnd) - lengthAt - 15)
                      .trimmed()
                      .toLongLong();
            if (m_buffer.size() < headerEnd + 4 + length)
                return;
            const int status = head.mid(9, 3).toInt();
            const QByteArray body = m_buffer.mid(headerEnd + 4, length);
            m_buffer.remove(0, headerEnd + 4 + length);
            if (onAnswer)
                onAnswer(status, body);
        }
    }

    QSslSocket m_socket;
    QByteArray m_bearer;
    QByteArray m_buffer;
};

// Keep-alive clients that post one message after another, with the sqlite3 shell, on a thread
// of their own: an answer is read and checked as soon as it arrives, while the server's thread
// may still be inside its turn.
class RestCommitClientThread : public QThread
{
public:
    RestCommitClientThread(quint16 port, const QByteArray &bearer, const QString &databasePath,
        int clientCount, int postsPerClient)
        : m_port(port)
        , m_bearer(bearer)
        , m_databasePath(databasePath)
        , m_clientCount(clientCount)
        , m_postsPerClient(postsPerClient)
    { }

    static QString textOf(int client, int post)
    {
        return QStringLiteral("post %1 of client %2").arg(post).arg(client);
    }

    // Read once the thread has finished.
    int answered = 0;
    QStringList unstored;
    QStringList failures;

protected:
    void run() override
    {
        RestCommitShell shell(m_databasePath);
        std::vector<std::unique_ptr<RestKeepAliveClient>> clients;
        std::vector<int> sent(m_clientCount, 0);
        const auto postNext = [&](int client) {
            const QJsonObject body {{QStringLiteral("content"), textOf(client, sent[client])}};
            clients[client]->post(
                "/api/v1/rooms/10/messages", QJsonDocument(body).toJson(QJsonDocument::Compact));
        };
        for (int client = 0; client < m_clientCount; ++client) {
            clients.push_back(std::make_unique<RestKeepAliveClient>(m_port, m_bearer));
            clients.back()->onEncrypted = [&postNext, client] { postNext(client); };
            clients.back()->onAnswer = [&, client](int status, const QByteArray &body) {
                ++answered;
                const QString text = textOf(client, sent[client]);
                if (status != 200)
                    failures.append(QString::number(status) + QLatin1Char(' ') + QString::fromUtf8(body));
                else if (shell.countOfText(text) != QStringLiteral("1"))
                    unstored.append(text);
                if (++sent[client] < m_postsPerClient)
                    postNext(client);
                else if (answered == m_clientCount * m_postsPerClient)
                    quit();
            };
        }
        QTimer::singleShot(60000, [this] { quit(); });
        exec();
    }

private:
    quint16 m_port;
    QByteArray m_bearer;
    QString m_databasePath;
    int m_clientCount;
    int m_postsPerClient;
};

class RestCommitReleaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<RestRoutesTestServer>(m_folder.path());
        m_writer = m_server->createUser(QStringLiteral("writer"), QStringLiteral("writer-secret"));
        m_server->createPublicRoom(CommitRoutesRoomId, {m_writer});
        m_server->finishTurn();
        m_token = m_server->createWebApiAccessToken(m_writer);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RestRoutesTestServer> m_server;
    qint64 m_writer = 0;
    QByteArray m_token;
};

// 200 posts from 10 clients at once: whenever a client holds its 200, the sqlite3 shell,
// which sees only what is on disk, already finds the message. Every COMMIT is held back a
// little (a commit hook), so that an answer that left before its COMMIT would reach the
// clients' thread while its message is not on disk yet.
TEST_F(RestCommitReleaseTest, EveryPostIsStoredWhenItsAnswerArrives)
{
    constexpr int ClientCount = 10;
    constexpr int PostsPerClient = 20;
    // With a write-ahead log the shell is never blocked by a COMMIT in progress: it sees
    // exactly the turns committed before its query.
    m_server->database()->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    sqlite3 *connection = m_server->database()->handle();
    sqlite3_commit_hook(
        connection,
        [](void *) {
            QThread::msleep(10);
            return 0;
        },
        nullptr);
    RestCommitClientThread clients(
        m_server->port(), m_token, m_server->databasePath(), ClientCount, PostsPerClient);
    clients.start();
    EXPECT_TRUE(test_support::runEventLoopUntil([&clients] { return clients.isFinished(); }, 90000));
    clients.wait();
    sqlite3_commit_hook(connection, nullptr, nullptr);
    EXPECT_EQ(clients.answered, ClientCount * PostsPerClient);
    EXPECT_TRUE(clients.failures.isEmpty()) << clients.failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(clients.unstored.isEmpty()) << clients.unstored.join(QLatin1Char('\n')).toStdString();
}

// A post whose turn cannot be committed is not reported as stored, and the next one is.
TEST_F(RestCommitReleaseTest, PostWhoseCommitFailsIsAnsweredAsNotStored)
{
    SQLiteDatabase *database = m_server->database();
    database->exec("PRAGMA foreign_keys = ON");
    database->exec(
        "CREATE TABLE REST_COMMIT_CHILD (ID INTEGER PRIMARY KEY, USER_ID INTEGER REFERENCES USER (USER_ID) "
        "DEFERRABLE INITIALLY DEFERRED)");
    // Within the post's turn, a row that the database refuses only at COMMIT.
    QObject::connect(
        m_server->engine(), &Engine::engineEvent, m_server->engine(), [database](const EngineEvent &event) {
            const auto *created = dynamic_cast<const TextMessagesCreatedEngineEvent *>(&event);
            if (created == nullptr)
                return;
            for (const TextMessage &textMessage : created->textMessages()) {
                if (textMessage.text() == QStringLiteral("doomed"))
                    database->exec("INSERT INTO REST_COMMIT_CHILD (USER_ID) VALUES (987654321)");
            }
        });
    const QStringList bearer {QStringLiteral("-H"),
        QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(m_token), QStringLiteral("-H"),
        QStringLiteral("Content-Type: application/json")};

    RestAnswer answer = m_server->curl(bearer
        + QStringList {QStringLiteral("--data-binary"), QStringLiteral(R"({"content": "doomed"})"),
            m_server->url(QStringLiteral("/api/v1/rooms/10/messages"))});
    EXPECT_EQ(answer.status, 500) << answer.body.toStdString() << answer.trace.toStdString();
    EXPECT_EQ(answer.json.value(QStringLiteral("errorText")).toString(),
        QStringLiteral("The change could not be stored."));
    RestCommitShell shell(m_server->databasePath());
    EXPECT_EQ(shell.countOfText(QStringLiteral("doomed")), QStringLiteral("0"));

    answer = m_server->curl(bearer
        + QStringList {QStringLiteral("--data-binary"), QStringLiteral(R"({"content": "survivor"})"),
            m_server->url(QStringLiteral("/api/v1/rooms/10/messages"))});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString() << answer.trace.toStdString();
    EXPECT_EQ(shell.countOfText(QStringLiteral("survivor")), QStringLiteral("1"));
}

} // namespace
