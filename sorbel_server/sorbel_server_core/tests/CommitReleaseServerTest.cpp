#include "CommitTestSupport.h"
#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "TcpConnection.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

// Clients of the whole server, with a receiver of SorbelServer::networkMessage that writes a
// user through the engine for every request and answers it at once: whenever a client holds
// an answer, a new sqlite3 shell, which sees only what is on disk, finds its user.
TEST(CommitReleaseServerTest, EveryAnswerAClientHoldsIsAlreadyStored)
{
    constexpr int ClientCount = 10;
    constexpr int RequestsPerClient = 20;
    test_support::TemporaryFolder folder;
    commit_test::CommitTestStorage storage(folder.filePath(QStringLiteral("database.db")), 5000);
    server_core_test::storeSelfSigned(storage.engine(), QStringLiteral("server"));
    ASSERT_TRUE(storage.finishTurn());
    const SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        folder.filePath(QStringLiteral("attachments")), 1800, 604800);
    SorbelServer server(config, storage.engine());
    QObject::connect(&server, &SorbelServer::networkMessage, &server,
        [&storage](const NetworkMessage &message, TcpConnection *connection) {
            if (message.type() != NetworkMessageType::TcpPingRequest)
                return;
            const auto &ping = static_cast<const TcpPingRequest &>(message);
            storage.createUser(ping.requestId());
            connection->sendToClient(TcpPingResponse(ping.requestId(), ping.clientTimestampUtcInMillis(), 0));
        });
    server.restartTcpUdpListeners();
    const quint16 port = server.listeningHostPort().port();
    ASSERT_NE(port, 0);

    std::vector<std::unique_ptr<commit_test::CommitTestClient>> clients;
    QStringList unstored;
    int answered = 0;
    for (int index = 0; index < ClientCount; ++index) {
        auto client = std::make_unique<commit_test::CommitTestClient>(port);
        client->onReceived = [&](const NetworkMessage &message) {
            ASSERT_EQ(message.type(), NetworkMessageType::TcpPingResponse);
            const qint32 requestId = static_cast<const TcpPingResponse &>(message).requestId();
            ++answered;
            const QString found = commit_test::commitTestShellQuery(storage.databasePath(),
                QStringLiteral("SELECT count(*) FROM USER WHERE USER_NAME = '%1'")
                    .arg(commit_test::commitTestUserName(requestId)));
            if (found != QStringLiteral("1"))
                unstored.append(QString::number(requestId));
        };
        ASSERT_TRUE(client->waitConnected());
        clients.push_back(std::move(client));
    }
    // Bursts from every client, so that turns carry the writes of several requests.
    for (int round = 0; round < RequestsPerClient; round += 4) {
        for (int index = 0; index < ClientCount; ++index) {
            for (int request = round; request < round + 4; ++request)
                clients[index]->send(TcpPingRequest(1000 * (index + 1) + request, 0, 0));
        }
        test_support::runEventLoopFor(20);
    }
    // Each answer starts the database's shell once, which a loaded machine under the sanitizers
    // can take a second or more for: the wait only ends a run whose answers stopped coming.
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return answered == ClientCount * RequestsPerClient; }, 600000))
        << answered;
    EXPECT_TRUE(unstored.isEmpty()) << unstored.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(commit_test::commitTestShellQuery(storage.databasePath(),
                  QStringLiteral("SELECT count(*) FROM USER WHERE USER_NAME LIKE 'commit%'")),
        QString::number(ClientCount * RequestsPerClient));
}

} // namespace
