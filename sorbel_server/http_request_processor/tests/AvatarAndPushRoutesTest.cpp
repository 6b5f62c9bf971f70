/*
 * Drives the avatar, push payload and file sharing routes with curl against a running test server,
 * with user 1 as the requester. The fixture fills the server with users, pictures and rooms, and
 * each test compares the HTTP answers with what the engines hold. The last test switches the web
 * client options off and checks which of these routes still answer.
 */
#include "support/FileRoutesTestBodies.h"
#include "support/FileRoutesTestWorld.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserPictureProperties.h"

#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QBuffer>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace file_routes_test;

namespace {

// User 1 asks. Users 2 and 1 have pictures, 3 and 4 none. Room 10 is public with 1 and 2;
// private rooms: 30 of 1 and 2, 31 of 1 and 3, 32 of 2 and 4.
class AvatarAndPushRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (qint64 userId = 1; userId <= 4; ++userId)
            m_world.server().createUser(userId);
        for (const qint64 userId : {1, 2}) {
            m_world.engine()->userPictureEngine()->createOrUpdateUserPicture(
                userId, avatarTestJpeg(userId == 1 ? Qt::red : Qt::blue), UserPictureProperties());
        }
        m_world.server().finishTurn();
        m_world.createRoom(10, {1, 2});
        m_world.createRoom(20, {2, 3});
        m_world.createRoom(30, {1, 2}, RoomType::Private);
        m_world.createRoom(31, {1, 3}, RoomType::Private);
        m_world.createRoom(32, {2, 4}, RoomType::Private);
        m_auth = m_world.authorization(1);
    }

    // The two pictures differ in colour, so an answer that carries the requester's own picture
    // cannot equal the one expected from user 2.
    static QByteArray avatarTestJpeg(Qt::GlobalColor color)
    {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(color);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // ASSERT_TRUE works only in functions that return void, so a failed save is recorded here
        // and the helper still returns.
        EXPECT_TRUE(image.save(&buffer, "JPEG"));
        return buffer.data();
    }

    http_test::CurlResult get(const QString &path)
    {
        return m_world.curl(m_auth + QStringList {m_world.url(path)});
    }

    // Must stay above m_world, which is built from its path; members are destroyed in reverse
    // order, so the folder outlasts the server that uses it.
    test_support::TemporaryFolder m_folder;
    FileRoutesTestWorld m_world {m_folder.path()};
    // The curl arguments that identify user 1. They are filled at the end of SetUp and stand in
    // front of the URL in each request.
    QStringList m_auth;
};

} // namespace

TEST_F(AvatarAndPushRoutesTest, PicturesOfUsersAndOfPrivateRooms)
{
    // The expected bytes come from the engine. If they were empty, user 2 could not be told from
    // user 3, whose answer is 200 with no body.
    const QByteArray thumbnailOf2 = m_world.engine()->userPictureEngine()->userThumbnailByUserId(2);
    ASSERT_FALSE(thumbnailOf2.isEmpty());
    struct Case
    {
        const char *path;
        int status;
        QByteArray body;
    };
    // Asked by user, a missing picture is an empty 200; asked by room, it is a 404. Room 10 gives
    // 404 although both its members have pictures, because it is public, and room 32 because user
    // 1 is not in it.
    const QList<Case> cases = {
        {"/api/v1/users/2/avatar.jpg", 200, thumbnailOf2},
        {"/api/v1/users/3/avatar.jpg", 200, QByteArray()},
        // A private room shows the other member's picture.
        {"/api/v1/rooms/30/avatar.jpg", 200, thumbnailOf2},
        // The other member has none: the requester's own does not stand in.
        {"/api/v1/rooms/31/avatar.jpg", 404, QByteArray()},
        {"/api/v1/rooms/10/avatar.jpg", 404, QByteArray()},
        {"/api/v1/rooms/32/avatar.jpg", 404, QByteArray()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        const http_test::CurlResult result = get(testCase.path);
        EXPECT_EQ(result.status, testCase.status) << result.body.toStdString();
        if (testCase.status != 200) {
            // The whole object is compared, so the three refusals must look alike and give no
            // reason.
            EXPECT_EQ(fileRoutesJson(result.body), QJsonObject({{"httpStatusCode", 404}}));
            continue;
        }
        // Comparing inside EXPECT_TRUE keeps the JPEG bytes out of the failure output.
        EXPECT_TRUE(result.body == testCase.body);
        EXPECT_EQ(result.header("Content-Length"), QString::number(testCase.body.size()));
        EXPECT_EQ(result.header("Content-Type"), QStringLiteral("image/jpeg"));
        EXPECT_EQ(result.header("Content-Disposition"), QStringLiteral("inline; filename=\"avatar.jpg\""));
    }
}

TEST_F(AvatarAndPushRoutesTest, PushPayloadOfAMessageInTheCallersRoom)
{
    User sender = m_world.engine()->userEngine()->userByUserId(2);
    UserProperties properties = sender.properties();
    properties.m_nickname = QStringLiteral("Bea");
    sender.setProperties(properties);
    m_world.engine()->userEngine()->updateUser(sender);
    // Markup goes, the cut falls at 256 units of the plain text, and the mention is rendered
    // after the cut.
    const QString markdown = QStringLiteral("**Hello** @user#1 & ") + QString(300, QLatin1Char('x'));
    const qint64 markdownId = m_world.createTextMessage(2, 10, markdown, TextMarkupType::TextMarkdown);
    // Each tag turns into one space, and the entities are decoded without being taken for tags
    // afterwards: the escaped c comes out as <c>.
    const qint64 htmlId
        = m_world.createTextMessage(2, 10, "<p>a<br>b &amp; &lt;c&gt;</p>", TextMarkupType::TextHtml);
    // Text without a markup type keeps its tags. The requester wrote this message himself and
    // still gets its payload.
    const qint64 plainId = m_world.createTextMessage(1, 10, "<b>as written</b>");
    // Room 20 belongs to users 2 and 3, so the requester may not read this one.
    const qint64 foreignId = m_world.createTextMessage(2, 20, "not yours");

    const http_test::CurlResult result = get(QStringLiteral("/api/v1/push-notification/%1").arg(markdownId));
    EXPECT_EQ(result.status, 200) << result.body.toStdString();
    const QJsonObject payload = fileRoutesJson(result.body).value("payload").toObject();
    // The body's length follows from the cut: " Hello @user#1 & " is 17 units, which leaves 256 -
    // 17 = 239 of the 300 x. Rendering the mention then shortens @user#1 to @user1, so the result
    // has 255 units.
    const QJsonObject expected = {
        {"type", 2},
        {"serverId", QString::fromLatin1(m_world.engine()->serverPropertyEngine()->serverId().toHex())},
        {"roomId", 10},
        {"textMessageId", markdownId},
        {"senderUserId", 2},
        {"recipientUserId", 1},
        {"title", "Bea"},
        {"body", QStringLiteral(" Hello @user1 & ") + QString(239, QLatin1Char('x'))},
    };
    EXPECT_EQ(payload, expected);
    EXPECT_EQ(fileRoutesJson(result.body).value("httpStatusCode").toInt(), 200);
    // The expected id was read from the same engine, so an empty one would have matched above.
    EXPECT_FALSE(payload.value("serverId").toString().isEmpty());

    const QList<QPair<qint64, QString>> bodies = {{htmlId, " a b & <c> "}, {plainId, "<b>as written</b>"}};
    for (const auto &[id, body] : bodies) {
        const http_test::CurlResult other = get(QStringLiteral("/api/v1/push-notification/%1").arg(id));
        EXPECT_EQ(fileRoutesJson(other.body).value("payload").toObject().value("body").toString(), body)
            << id;
    }

    const http_test::CurlResult foreign = get(QStringLiteral("/api/v1/push-notification/%1").arg(foreignId));
    EXPECT_EQ(foreign.status, 404);
    EXPECT_EQ(
        fileRoutesJson(foreign.body).value("errorText").toString(), QStringLiteral("TextMessage not found"));
}

TEST_F(AvatarAndPushRoutesTest, PushPayloadAndSharingStayWithTheWebApiSwitchedOff)
{
    const qint64 messageId = m_world.createTextMessage(2, 10, "hi");
    m_world.server().setWebClientOptions(false, false);
    const http_test::CurlResult push = get(QStringLiteral("/api/v1/push-notification/%1").arg(messageId));
    EXPECT_EQ(push.status, 200) << push.body.toStdString();
    // With -F curl sends a multipart POST, and the @ makes it upload the file's content.
    const http_test::CurlResult share = m_world.curl(m_auth
        + QStringList {
            "-F", "f=@" + m_folder.writeFile("f.txt", "f"), m_world.url("/api/v1/share-files?roomId=10")});
    EXPECT_EQ(share.status, 200) << share.body.toStdString();
    // A route of the web API is cut off.
    const http_test::CurlResult avatar = get(QStringLiteral("/api/v1/users/2/avatar.jpg"));
    // The connection ends without any HTTP answer: curl reports an error and there is no status to
    // read, not even a 404.
    EXPECT_NE(avatar.exitCode, 0);
    EXPECT_EQ(avatar.status, 0);
}
