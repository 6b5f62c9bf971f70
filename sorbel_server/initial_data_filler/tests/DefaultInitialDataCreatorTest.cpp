/*
 * Runs the creator of the first-start content on an empty database and compares what it stored
 * with the full expected content. The main test walks from accounts to rooms to messages, and the
 * ids read in one part are the expected values of the next. Two further tests cover the
 * administrator's times in cloud mode and the password that each installation generates. The
 * password is known only from the file that the creator writes, so the tests read it back from
 * there.
 */
#include "FillerEngineFixture.h"

#include "Room.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserPicture.h"
#include "UserPictureEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/DefaultInitialDataCreator.h"
#include "impl/InitialAdminPassword.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {

using initial_data_filler_impl::DefaultInitialDataCreator;

// The welcome texts as clients receive them, byte for byte.
const char *const ExpectedBobText
    = "\n"
      "<p>Hello, I'm a test user. You can log into my account to test chat functions</p>\n"
      "<ul>\n"
      "\t<li>My login and password is <em>jzq</em>.</li>\n"
      "\t<li>Watch our <a href=\"https://sorbel.example/getting-started-video\">getting "
      "started</a> tutorials\n"
      " to learn how to use Sorbel test users.</li>\n"
      "</ul>\n";

// The emoji is spelled as its four UTF-8 bytes. A hex escape swallows every hex digit that follows
// it, so text beginning with 0-9 or a-f right after \x8B would need a new literal; the < here ends
// it.
const char *const ExpectedWelcomeText
    = "\n"
      "<h2>Welcome to Sorbel Messenger!\xF0\x9F\x91\x8B</h2>\n"
      "<p>You've successfully set up a new Sorbel server and can now begin creating your\n"
      " collaboration space. Here's what you can do next:</p>\n"
      "<ul>\n"
      "\t<li>Watch our getting started <a href=\"https://sorbel.example/getting-started-video\">video "
      "guide</a>\n"
      "to get acquainted with Sorbel setup and usage</li>\n"
      "\t<li>Use the test users Alice and Bob to practice and explore the platform</li>\n"
      "\t<li>Start setting up the collaboration environment for your team members when you're ready</li>\n"
      "\t<li>Contact our live 24/7 support via live chat button at <a "
      "href=\"https://sorbel.example\">sorbel.example</a> if you have issues</li>\n"
      "\t<li>Let us know what we can do to make Sorbel better via <a "
      "href=\"https://sorbel.example/feedback\">feedback</a> form</li>\n"
      "</ul>\n";

class DefaultInitialDataCreatorTest : public FillerEngineFixture
{
protected:
    User user(const char *userName) const { return engine()->userEngine()->userByUserName(userName); }

    // The messages of a room, by ascending id.
    QList<TextMessage> roomMessages(qint64 roomId) const
    {
        QList<TextMessage> messages;
        // Only the keys of the map matter here; its modification times are dropped.
        const auto ids = engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(roomId).keys();
        for (const qint64 id : ids)
            messages.append(engine()->textMessageEngine()->textMessageByTextMessageId(id));
        return messages;
    }

    // Expects exactly the password and one newline, and cuts that newline off. The checks are
    // EXPECT because ASSERT returns without a value and so does not compile in a function that
    // returns one.
    QString passwordFromFile() const
    {
        QFile file(storageFolder() + "/initial-admin-password");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.endsWith('\n'));
        return QString::fromUtf8(content.chopped(1));
    }
};

TEST_F(DefaultInitialDataCreatorTest, CreatesAccountsRoomsAndWelcomeMessages)
{
    // A file left by an earlier installation is replaced, and loses its wider permissions.
    ASSERT_TRUE(m_folder.writeFile("storage/initial-admin-password", "old\n").size() > 0);
    // The extra read right for others makes the later permission check meaningful: a creator that
    // merely overwrote the content would leave it in place.
    QFile::setPermissions(storageFolder() + "/initial-admin-password",
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    // The two readings enclose the creation, so each account's time must fall between them
    // whatever the speed of the machine.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    DefaultInitialDataCreator(engine(), DefaultInitialDataCreator::CloudMode::Disabled).create();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // The accounts.
    const QString adminPassword = passwordFromFile();
    // Twenty characters, letters and digits only; the file's newline is already gone.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{20}$").match(adminPassword).hasMatch())
        << adminPassword.toStdString();
    // Qt reports the rights of the running user next to those of the owner, so a file that only
    // its owner may read and write shows four flags here, not two.
    EXPECT_EQ(QFile::permissions(storageFolder() + "/initial-admin-password"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    struct ExpectedAccount
    {
        const char *userName;
        QString password;
        const char *nickname;
        bool isAdmin;
        const char *pictureResource;
    };
    // The order is that of the ids, so it also fixes the order of creation: admin, bob, alice. The
    // administrator's password comes from the file, the other two are constant.
    const QList<ExpectedAccount> expectedAccounts {
        {"admin", adminPassword, "Admin", true, ":/initial_data_filler/admin-user-picture.png"},
        {"bob", "jzq", "Bob (Test User)", false, ":/initial_data_filler/bob-user-picture.png"},
        {"alice", "wemky", "Alice (Test User)", false, ":/initial_data_filler/alice-user-picture.png"},
    };
    const QList<User> users = allUsers();
    // ASSERT, since the indexes 0 to 2 below would be out of range in a shorter list.
    ASSERT_EQ(users.size(), 3);
    for (int index = 0; index < 3; ++index) {
        const ExpectedAccount &expected = expectedAccounts.at(index);
        const User &account = users.at(index);
        SCOPED_TRACE(expected.userName);
        EXPECT_EQ(account.userName(), expected.userName);
        // Comparing hashes works because hashPassword gives the same result for the same password
        // each time.
        EXPECT_EQ(account.passwordHash(), User::hashPassword(expected.password));
        EXPECT_EQ(account.properties().m_nickname, expected.nickname);
        EXPECT_EQ(account.displayName(), expected.nickname);
        EXPECT_EQ(account.isAdmin(), expected.isAdmin);
        EXPECT_EQ(account.status(), UserStatus::Active);
        EXPECT_GE(account.createdUtcMillis(), before);
        EXPECT_LE(account.createdUtcMillis(), after);
        EXPECT_EQ(account.lastModifiedUtcMillis(), account.createdUtcMillis());

        const QByteArray picture
            = engine()->userPictureEngine()->userPictureByUserId(account.userId()).imageData();
        QFile resource(expected.pictureResource);
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        // The stored picture must be the resource byte for byte, not a scaled or re-encoded copy.
        EXPECT_EQ(picture, resource.readAll());
        const QImage image = QImage::fromData(picture, "PNG");
        // Data that is not a PNG yields a null image of size 0 x 0, so this also proves that the
        // picture can be decoded.
        EXPECT_EQ(image.size(), QSize(400, 400));
    }
    const qint64 adminId = users.at(0).userId();
    const qint64 bobId = users.at(1).userId();
    const qint64 aliceId = users.at(2).userId();

    // The rooms, in the order of their ids.
    const QList<Room> rooms = engine()->roomEngine()->allRooms().rooms();
    ASSERT_EQ(rooms.size(), 3);
    // The private rooms are looked up by their pair of members, which shows both who is in them
    // and that bob's room was made before alice's.
    EXPECT_EQ(rooms.at(0), engine()->roomEngine()->findPrivateRoomByUserIds(adminId, bobId));
    EXPECT_EQ(rooms.at(1), engine()->roomEngine()->findPrivateRoomByUserIds(adminId, aliceId));
    const Room &welcome = rooms.at(2);
    EXPECT_EQ(welcome.roomName(), "Welcome!");
    EXPECT_EQ(welcome.roomType(), RoomType::Public);
    // Compares the ids themselves, so the check of the creation order does not rest on how
    // allRooms sorts its list.
    EXPECT_LT(rooms.at(0).roomId(), rooms.at(1).roomId());
    EXPECT_LT(rooms.at(1).roomId(), welcome.roomId());
    // Default properties with just the pin set: comparing whole objects also requires every other
    // property to be at its default.
    UserToRoomRelationProperties pinned;
    pinned.m_isPinned = true;
    // Set equality rules out additional members as well as absent ones.
    EXPECT_EQ(engine()->userToRoomRelationEngine()->userIdsByRoomId(welcome.roomId()),
        FlatSet<qint64>({adminId, bobId, aliceId}));
    for (const qint64 userId : {adminId, bobId, aliceId}) {
        const UserToRoomRelation relation
            = engine()->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
                userId, welcome.roomId());
        EXPECT_EQ(relation.properties(), pinned) << userId;
    }

    // The messages: top-level HTML, each read only by its sender.
    struct ExpectedMessage
    {
        qint64 roomId;
        qint64 senderId;
        QString text;
    };
    const QList<ExpectedMessage> expectedMessages {
        {rooms.at(0).roomId(), bobId, QString::fromUtf8(ExpectedBobText)},
        {rooms.at(1).roomId(), aliceId, QString::fromUtf8(ExpectedBobText).replace("jzq", "wemky")},
        {welcome.roomId(), bobId, QString::fromUtf8(ExpectedWelcomeText)},
    };
    for (const ExpectedMessage &expected : expectedMessages) {
        const QList<TextMessage> messages = roomMessages(expected.roomId);
        // Exactly one message per room; first() below needs at least one.
        ASSERT_EQ(messages.size(), 1) << expected.roomId;
        const TextMessage &message = messages.first();
        EXPECT_EQ(message.text().toUtf8(), expected.text.toUtf8());
        EXPECT_EQ(message.userId(), expected.senderId);
        EXPECT_EQ(message.parentTextMessageId(), 0);
        EXPECT_EQ(message.textMessageType(), TextMessageType::Regular);
        EXPECT_EQ(message.textMarkupType(), TextMarkupType::TextHtml);
        // The keys are the users who have read the message. The sender alone is listed, so it is
        // still unread for the others.
        EXPECT_EQ(message.properties().m_textMessageReadTimestamps.keys(), QList<qint64> {expected.senderId});
    }

    // The log names the password file, never the password.
    for (const test_support::CapturedLogLine &line : m_log.lines())
        EXPECT_FALSE(line.text.contains(adminPassword)) << line.text.toStdString();
    // Checked after the loop above so that a log that says nothing at all does not pass: the
    // administrator must learn where the password is.
    EXPECT_TRUE(m_log.contains(QtInfoMsg, storageFolder() + "/initial-admin-password"));
}

TEST_F(DefaultInitialDataCreatorTest, CloudModeGivesTheAdministratorTimesZero)
{
    // Only the administrator gets zero times; bob and alice are still stamped with a real time.
    DefaultInitialDataCreator(engine(), DefaultInitialDataCreator::CloudMode::Enabled).create();
    const QList<User> users = allUsers();
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users.at(0).createdUtcMillis(), 0);
    EXPECT_EQ(users.at(0).lastModifiedUtcMillis(), 0);
    EXPECT_GT(users.at(1).createdUtcMillis(), 0);
    EXPECT_GT(users.at(2).createdUtcMillis(), 0);
}

TEST_F(DefaultInitialDataCreatorTest, EveryInstallationGetsItsOwnAdministratorPassword)
{
    DefaultInitialDataCreator(engine(), DefaultInitialDataCreator::CloudMode::Disabled).create();
    // A second database in its own folder stands for another installation, next to the fixture's
    // engine, which stays open.
    const std::unique_ptr<engine_impl::EngineImpl> secondEngine
        = createEngine(m_folder.filePath("second/database.db"));
    DefaultInitialDataCreator secondCreator(
        secondEngine.get(), DefaultInitialDataCreator::CloudMode::Disabled);
    secondCreator.create();

    // The password file lies beside the database, so two installations do not overwrite each
    // other's file.
    EXPECT_EQ(secondCreator.adminPasswordFilePath(), m_folder.filePath("second/initial-admin-password"));
    const QString firstPassword = passwordFromFile();
    QFile secondFile(secondCreator.adminPasswordFilePath());
    ASSERT_TRUE(secondFile.open(QIODevice::ReadOnly));
    const QString secondPassword = QString::fromUtf8(secondFile.readAll()).trimmed();
    EXPECT_EQ(secondPassword.size(), 20);
    EXPECT_NE(firstPassword, secondPassword);
    // Ties the second file to the second database: the password in it is the one that this
    // administrator can log in with.
    EXPECT_EQ(secondEngine->userEngine()->userByUserName("admin").passwordHash(),
        User::hashPassword(secondPassword));
}

} // namespace
