#include "RestRoutesTestServer.h"

#include "EngineImpl.h"
#include "HttpRequestProcessor.h"
#include "NetworkMessageProcessor.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "WebApiAccessToken.h"
#include "WebApiAccessTokens.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace rest_routes_test {

namespace {

// A self-signed EC certificate for 127.0.0.1, made once with the openssl tool.
constexpr char RestRoutesCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBfjCCASWgAwIBAgIUPrK8RCyF5hqUMJrOohG3F6rLkJ0wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMjExMTMyMloYDzIxMjYxMTE4
MTExMzIyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAR3ULlnmusP1J3QVbB/QoG1QB+4e8Ll6byVQX/GppuSh64j3/AEPgXM
KYw3+39xdOcKOtRPvbmRp8qDh/ymPrDao1MwUTAdBgNVHQ4EFgQUBsyrzsUMQcdk
T/XCFYZTfm0q92kwHwYDVR0jBBgwFoAUBsyrzsUMQcdkT/XCFYZTfm0q92kwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAEqJiNk6Kw3DuSfGvlJfB0
QCiWhPadGb+9tPvFCAPhwwIgRYeeRDjEjul0iaNT3gqMhlbi80JQ0RYu4bJ2xLsy
1i8=
-----END CERTIFICATE-----
)";

constexpr char RestRoutesPrivateKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgNq9R7gs2SV6JVV1I
PEJ+q8VjwNSI8c0L3Y0EE7byramhRANCAAR3ULlnmusP1J3QVbB/QoG1QB+4e8Ll
6byVQX/GppuSh64j3/AEPgXMKYw3+39xdOcKOtRPvbmRp8qDh/ymPrDa
-----END PRIVATE KEY-----
)";

QString restRoutesWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

} // namespace

RestRoutesTestServer::RestRoutesTestServer(const QString &folder)
    : m_databasePath(folder + QStringLiteral("/database.db"))
{
    m_storage = new StorageImpl(m_databasePath);
    m_storage->database()->exec("PRAGMA synchronous = OFF");
    m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storage, nullptr), nullptr);

    const SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0),
        SslArgs(restRoutesWriteFile(folder + QStringLiteral("/cert.pem"), RestRoutesCertificatePem),
            restRoutesWriteFile(folder + QStringLiteral("/key.pem"), RestRoutesPrivateKeyPem), QByteArray()),
        false, folder + QStringLiteral("/attachments"), 1800, 604800);
    m_server = std::make_unique<SorbelServer>(config, m_engine.get());
    auto *processor = new NetworkMessageProcessor(m_server.get(), m_server.get());
    QObject::connect(
        m_server.get(), &SorbelServer::networkMessage, processor, &NetworkMessageProcessor::onNetworkMessage);
    HttpRequestProcessor *http
        = HttpRequestProcessor::create(m_server.get(), processor, QString(), m_server.get());
    QObject::connect(
        m_server.get(), &SorbelServer::newHttpConnection, http, &HttpRequestProcessor::handleHttpConnection);
    m_server->restartTcpUdpListeners();
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

RestRoutesTestServer::~RestRoutesTestServer()
{
    m_server.reset();
    finishTurn();
    m_engine.reset();
}

Engine *RestRoutesTestServer::engine() const
{
    return m_engine.get();
}

quint16 RestRoutesTestServer::port() const
{
    return m_server->listeningHostPort().port();
}

QString RestRoutesTestServer::url(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port()).arg(path);
}

qint64 RestRoutesTestServer::createUser(const QString &userName, const QString &password, bool isAdmin)
{
    UserEngine *users = m_engine->userEngine();
    const qint64 userId = users->nextUserId();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    users->createUser(User(userId, userName, User::hashPassword(password), UserStatus::Active, isAdmin,
        UserProperties(), now, now));
    return userId;
}

void RestRoutesTestServer::createPublicRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const qint64 userId : memberIds)
        members.insert(UserToRoomRelation(userId, roomId, {}));
    m_engine->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
}

qint64 RestRoutesTestServer::createPrivateRoom(qint64 firstUserId, qint64 secondUserId)
{
    m_engine->roomEngine()->createPrivateRoom(firstUserId, secondUserId);
    return m_engine->roomEngine()->findPrivateRoomByUserIds(firstUserId, secondUserId).roomId();
}

qint64 RestRoutesTestServer::createTextMessage(
    qint64 userId, qint64 roomId, const QString &text, qint64 parentId)
{
    return m_engine->textMessageEngine()->createTextMessage(userId, roomId, parentId,
        TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties());
}

QByteArray RestRoutesTestServer::createWebApiAccessToken(qint64 userId)
{
    QByteArray secret;
    const WebApiAccessToken token = WebApiAccessToken::generate(userId, &secret);
    WebApiAccessTokens tokens = m_engine->serverPropertyEngine()->webApiAccessTokens();
    tokens.insert(token);
    m_engine->serverPropertyEngine()->setWebApiAccessTokens(tokens);
    finishTurn();
    return secret.toHex();
}

void RestRoutesTestServer::finishTurn()
{
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return !m_storage->database()->isInTransaction(); }, 10000));
}

RestAnswer RestRoutesTestServer::curl(const QStringList &arguments, int timeoutMs)
{
    RestAnswer answer;
    QProcess process;
    process.start(QStringLiteral("curl"),
        QStringList({QStringLiteral("-sS"), QStringLiteral("-k"), QStringLiteral("--http1.1"),
            QStringLiteral("-w"), QStringLiteral("\n%{http_code}")})
            + arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "curl is missing: install it with scripts/install-dependencies.sh";
        return answer;
    }
    process.closeWriteChannel();
    // The server runs on this thread: its event loop turns while curl works.
    if (!test_support::runEventLoopUntil(
            [&process] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        ADD_FAILURE() << "curl did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    const QByteArray output = process.readAllStandardOutput();
    answer.trace = process.readAllStandardError();
    const qsizetype statusAt = output.lastIndexOf('\n');
    answer.status = output.mid(statusAt + 1).trimmed().toInt();
    answer.body = output.left(qMax<qsizetype>(statusAt, 0));
    answer.json = QJsonDocument::fromJson(answer.body).object();
    return answer;
}

RestCaller::RestCaller(RestRoutesTestServer *server, RestCredentials credentials, qint64 userId,
    const QString &userName, const QString &password, const QString &folder)
    : m_server(server)
    , m_bodyFile(folder + QStringLiteral("/body-%1.json").arg(userId))
{
    if (credentials == RestCredentials::WebApiToken) {
        m_credentialArguments = {QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer ")
                + QString::fromLatin1(server->createWebApiAccessToken(userId))};
        m_isReady = true;
        return;
    }
    const QString jar = folder + QStringLiteral("/cookies-%1.txt").arg(userId);
    const QJsonObject login {{QStringLiteral("userName"), userName}, {QStringLiteral("password"), password}};
    restRoutesWriteFile(m_bodyFile, QJsonDocument(login).toJson());
    const RestAnswer answer = server->curl(
        {QStringLiteral("-c"), jar, QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-H"),
            QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"),
            QLatin1Char('@') + m_bodyFile, server->url(QStringLiteral("/api/v1/login"))});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString() << answer.trace.toStdString();
    m_credentialArguments = {QStringLiteral("-b"), jar};
    m_isReady = answer.status == 200;
}

RestAnswer RestCaller::get(const QString &path)
{
    return send(QStringLiteral("GET"), path, nullptr);
}

RestAnswer RestCaller::post(const QString &path, const QByteArray &body)
{
    return send(QStringLiteral("POST"), path, &body);
}

RestAnswer RestCaller::put(const QString &path, const QByteArray &body)
{
    return send(QStringLiteral("PUT"), path, &body);
}

RestAnswer RestCaller::deleteResource(const QString &path)
{
    return send(QStringLiteral("DELETE"), path, nullptr);
}

RestAnswer RestCaller::send(const QString &method, const QString &path, const QByteArray *body)
{
    QStringList arguments = m_credentialArguments;
    arguments << QStringLiteral("-X") << method;
    if (body != nullptr) {
        restRoutesWriteFile(m_bodyFile, *body);
        arguments << QStringLiteral("-H") << QStringLiteral("Content-Type: application/json")
                  << QStringLiteral("--data-binary") << QLatin1Char('@') + m_bodyFile;
    }
    arguments << m_server->url(path);
    return m_server->curl(arguments);
}

} // namespace rest_routes_test
