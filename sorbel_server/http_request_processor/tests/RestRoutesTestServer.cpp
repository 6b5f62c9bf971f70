#include "RestRoutesTestServer.h"

#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace rest_routes_test {

namespace {

void restRoutesWriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

} // namespace

RestRoutesTestServer::RestRoutesTestServer(const QString &folder)
    : m_http(folder)
    , m_databasePath(folder + QStringLiteral("/storage/database.db"))
{
    EXPECT_TRUE(QFile::exists(m_databasePath)) << m_databasePath.toStdString();
}

RestRoutesTestServer::~RestRoutesTestServer() = default;

qint64 RestRoutesTestServer::createUser(const QString &userName, const QString &password, bool isAdmin)
{
    UserEngine *users = engine()->userEngine();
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
    engine()->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
}

qint64 RestRoutesTestServer::createPrivateRoom(qint64 firstUserId, qint64 secondUserId)
{
    engine()->roomEngine()->createPrivateRoom(firstUserId, secondUserId);
    return engine()->roomEngine()->findPrivateRoomByUserIds(firstUserId, secondUserId).roomId();
}

qint64 RestRoutesTestServer::createTextMessage(
    qint64 userId, qint64 roomId, const QString &text, qint64 parentId)
{
    return engine()->textMessageEngine()->createTextMessage(userId, roomId, parentId,
        TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties());
}

QByteArray RestRoutesTestServer::createWebApiAccessToken(qint64 userId)
{
    return m_http.createAccessToken(userId).toHex();
}

RestAnswer RestRoutesTestServer::curl(const QStringList &arguments, int timeoutMs) const
{
    const http_test::CurlResult result = m_http.curl(arguments, timeoutMs);
    RestAnswer answer;
    answer.status = result.status;
    answer.body = result.body;
    answer.json = QJsonDocument::fromJson(result.body).object();
    answer.trace = result.head + result.errors;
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
