#include "ServerProcess.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <signal.h>

namespace {

namespace csp = client_server_protocol;

constexpr char KillLoopPassword[] = "Kill-Loop-1";

// A frame client that logs in as the administrator and then creates one text message after
// another in the room, keeping the id of every creation the server answered as a success.
class KillLoopClient
{
public:
    KillLoopClient(quint16 port, qint64 roomId, QList<qint64> *confirmedIds)
        : m_roomId(roomId)
        , m_confirmedIds(confirmedIds)
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(&m_socket, &QSslSocket::encrypted, &m_socket, [this] {
            send(csp::LoginRequest(1, QStringLiteral("admin"), QString::fromLatin1(KillLoopPassword),
                ClientType::LinuxDesktop, QString(), false));
        });
        QObject::connect(&m_socket, &QSslSocket::readyRead, &m_socket, [this] { collect(); });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    bool isLoggedIn() const { return m_isLoggedIn; }

private:
    void send(const csp::NetworkMessage &message)
    {
        m_socket.write(DataFrame(message.toByteArray(false)).toByteArray());
    }

    void createNext()
    {
        ++m_requestId;
        send(csp::CreateTextMessageRequest(m_requestId, m_roomId, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, QStringLiteral("kill loop %1").arg(m_requestId), QByteArray()));
    }

    void collect()
    {
        m_buffer += m_socket.readAll();
        for (;;) {
            const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
            if (frame.isNull())
                return;
            std::unique_ptr<csp::NetworkMessage> message(
                csp::NetworkMessage::createFromByteArray(frame.data()));
            if (message == nullptr)
                continue;
            if (message->type() == csp::NetworkMessageType::LoginResponse) {
                const auto *response = static_cast<const csp::LoginResponse *>(message.get());
                m_isLoggedIn = !response->error().isError() && response->userId() > 0;
                if (m_isLoggedIn)
                    createNext();
            } else if (message->type() == csp::NetworkMessageType::CreateTextMessageResponse) {
                const auto *response = static_cast<const csp::CreateTextMessageResponse *>(message.get());
                if (!response->error().isError())
                    m_confirmedIds->append(response->createdTextMessageId());
                createNext();
            }
        }
    }

    QSslSocket m_socket;
    QByteArray m_buffer;
    qint64 m_roomId;
    QList<qint64> *m_confirmedIds;
    qint32 m_requestId = 100;
    bool m_isLoggedIn = false;
};

// What the sqlite3 shell prints for the statement on the database, trimmed.
QString killLoopSqlite(const QString &databasePath, const QString &statement)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {databasePath, statement});
    EXPECT_TRUE(shell.waitForFinished(ServerProcess::DefaultTimeoutMillis))
        << "the sqlite3 shell did not end";
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

quint16 killLoopPort(ServerProcess *server)
{
    EXPECT_TRUE(server->waitForOutput("TcpListener is waiting for incoming connections, address: "))
        << server->allOutput().toStdString();
    const QRegularExpressionMatch match
        = QRegularExpression("waiting for incoming connections, address: 127\\.0\\.0\\.1:(\\d+)")
              .match(server->allOutput());
    EXPECT_TRUE(match.hasMatch()) << server->allOutput().toStdString();
    return quint16(match.captured(1).toUInt());
}

// While four frame clients create messages, the server is killed with SIGKILL at random
// moments and started again: every message whose creation a client saw answered as a
// success is in the database afterwards, and the database passes its integrity check.
TEST(KillLoopProcessTest, EveryAnsweredMessageSurvivesSigkill)
{
    constexpr int Rounds = 10;
    constexpr int ClientCount = 4;
    test_support::TemporaryFolder folder;
    const QString storage = folder.filePath("storage");
    const QString database = storage + QStringLiteral("/sorbel_server_database_v9.db");
    const QStringList serve = QStringList {"--listen", "127.0.0.1:0", "--storage-dir", storage}
        + ServerProcess::certificateArguments(folder);

    // The first start fills the database with its first-start content (the administrator and
    // his rooms); a regular stop ends it.
    {
        ServerProcess first(folder.path());
        ASSERT_TRUE(first.start(serve));
        killLoopPort(&first);
        ASSERT_TRUE(first.waitForOutput("The password of the administrator account"))
            << first.allOutput().toStdString();
        first.terminate();
        ASSERT_TRUE(first.waitForFinished());
    }
    const QString adminId = killLoopSqlite(database, "SELECT USER_ID FROM USER WHERE USER_NAME = 'admin';");
    ASSERT_FALSE(adminId.isEmpty());
    const qint64 roomId = killLoopSqlite(
        database, "SELECT MIN(ROOM_ID) FROM USER_TO_ROOM_RELATION WHERE USER_ID = " + adminId + ";")
                              .toLongLong();
    ASSERT_GT(roomId, 0);

    QList<qint64> confirmedIds;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        ServerProcess server(folder.path());
        ASSERT_TRUE(server.start(serve
            + QStringList {"--change-password", "--username", "admin", "--password", KillLoopPassword}));
        const quint16 port = killLoopPort(&server);
        ASSERT_NE(port, 0);
        std::vector<std::unique_ptr<KillLoopClient>> clients;
        for (int i = 0; i < ClientCount; ++i)
            clients.push_back(std::make_unique<KillLoopClient>(port, roomId, &confirmedIds));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&clients] {
                for (const auto &client : clients) {
                    if (!client->isLoggedIn())
                        return false;
                }
                return true;
            },
            20000))
            << server.allOutput().toStdString();

        // Messages flow until this round has its first answer (however slow the machine), then
        // for a random while more, and the server dies in the middle of its work.
        const qsizetype confirmedBefore = confirmedIds.size();
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return confirmedIds.size() > confirmedBefore; }, 60000))
            << "no message was answered in this round";
        const int aliveMillis = int(QRandomGenerator::global()->bounded(700));
        test_support::runEventLoopUntil([] { return false; }, aliveMillis);
        ::kill(pid_t(server.processId()), SIGKILL);
        ASSERT_TRUE(server.waitForFinished());
        // Answers already on their way are still read, then the clients go.
        test_support::runEventLoopUntil([] { return false; }, 50);
        clients.clear();

        EXPECT_EQ(killLoopSqlite(database, "PRAGMA integrity_check;"), QStringLiteral("ok"));
        QStringList idTexts;
        for (const qint64 id : confirmedIds)
            idTexts.append(QString::number(id));
        const QString stored = killLoopSqlite(database,
            "SELECT COUNT(*) FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID IN (" + idTexts.join(QLatin1Char(','))
                + ");");
        EXPECT_EQ(stored.toLongLong(), confirmedIds.size()) << "answered messages lost";
    }
}

} // namespace
