/*
 * Fills a new installation through the engine in a fixed order. create() makes the accounts, looks
 * up their ids by user name, uses these ids for the rooms, and uses the room ids for the messages,
 * so each block depends on the one before it. createAccount() stores a user and then the picture
 * under the same id, while createAdminPassword() supplies the one password that is not a constant.
 */
#include "impl/DefaultInitialDataCreator.h"

#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomProperties.h"
#include "RoomType.h"
#include "TextMarkupType.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "TextMessageType.h"
#include "User.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserPictureProperties.h"
#include "UserProperties.h"
#include "UserStatus.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationProperties.h"
#include "UserToRoomRelationSet.h"
#include "impl/DefaultUserPictures.h"
#include "impl/InitialAdminPassword.h"
#include "impl/WelcomeTexts.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace initial_data_filler_impl {

namespace {

// Each of these constants is used twice, for the account and for that user's welcome text, so the
// two stay in step.
const QString BobPassword = QStringLiteral("jzq");
const QString AlicePassword = QStringLiteral("wemky");

} // namespace

DefaultInitialDataCreator::DefaultInitialDataCreator(Engine *engine, CloudMode cloudMode)
    : m_engine(engine)
    , m_cloudMode(cloudMode)
{ }

const DefaultUserPictures &DefaultInitialDataCreator::defaultUserPictures()
{
    // A local static is initialized once, on the first call, even when several threads arrive
    // together; the returned reference stays valid for later callers.
    static const DefaultUserPictures pictures = DefaultUserPictures::load();
    return pictures;
}

QString DefaultInitialDataCreator::adminPasswordFilePath() const
{
    // For a database "/data/server.db" the folder is "/data" and the result
    // "/data/initial-admin-password".
    const QString storageFolder = QFileInfo(m_engine->databaseFilePathName()).absolutePath();
    return QDir(storageFolder).filePath(InitialAdminPassword::FileName);
}

QString DefaultInitialDataCreator::createAdminPassword()
{
    const QString password = InitialAdminPassword::generate();
    const QString filePath = adminPasswordFilePath();
    // A failed write does not stop the set-up: the password is returned all the same and the
    // account gets it, but nobody can read it anywhere, hence the hint in the log.
    if (InitialAdminPassword::writeFile(filePath, password)) {
        qInfo() << "The password of the administrator account \"admin\" is in the file" << filePath;
    } else {
        qCritical() << "The administrator account \"admin\" has an unknown password; set one with"
                    << "--change-password";
    }
    return password;
}

void DefaultInitialDataCreator::create()
{
    const DefaultUserPictures &pictures = defaultUserPictures();
    // Only the administrator's times depend on the mode; the two test users get the current time
    // in both.
    const qint64 adminTime = m_cloudMode == CloudMode::Enabled ? 0 : QDateTime::currentMSecsSinceEpoch();
    // The password argument is evaluated before the call, so the password file is written before
    // the account exists.
    createAccount(QStringLiteral("admin"), createAdminPassword(), QStringLiteral("Admin"), true, adminTime,
        pictures.m_adminUserPicture);
    createAccount(QStringLiteral("bob"), BobPassword, QStringLiteral("Bob (Test User)"), false,
        QDateTime::currentMSecsSinceEpoch(), pictures.m_bobUserPicture);
    createAccount(QStringLiteral("alice"), AlicePassword, QStringLiteral("Alice (Test User)"), false,
        QDateTime::currentMSecsSinceEpoch(), pictures.m_aliceUserPicture);

    // createAccount() returns no id, so the ids are read back by user name once the accounts
    // exist.
    const qint64 adminId = m_engine->userEngine()->userByUserName(QStringLiteral("admin")).userId();
    const qint64 bobId = m_engine->userEngine()->userByUserName(QStringLiteral("bob")).userId();
    const qint64 aliceId = m_engine->userEngine()->userByUserName(QStringLiteral("alice")).userId();

    m_engine->roomEngine()->createPrivateRoom(adminId, bobId);
    m_engine->roomEngine()->createPrivateRoom(adminId, aliceId);
    // The rooms are looked up by their pair of users, which works only after both have been
    // created above.
    const qint64 bobRoomId = m_engine->roomEngine()->findPrivateRoomByUserIds(adminId, bobId).roomId();
    const qint64 aliceRoomId = m_engine->roomEngine()->findPrivateRoomByUserIds(adminId, aliceId).roomId();

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The id is taken from the engine beforehand because the member relations below must carry it
    // before createRoom() receives both.
    const Room welcomeRoom(m_engine->roomEngine()->nextRoomId(), RoomType::Public, QStringLiteral("Welcome!"),
        RoomProperties(), now, now);
    UserToRoomRelationProperties pinned;
    pinned.m_isPinned = true;
    UserToRoomRelationSet members;
    for (const qint64 userId : {adminId, bobId, aliceId})
        members.insert(UserToRoomRelation(userId, welcomeRoom.roomId(), pinned));
    m_engine->roomEngine()->createRoom(welcomeRoom, members);

    TextMessageEngine *textMessages = m_engine->textMessageEngine();
    // Each test user writes to the administrator in their private room; bob also writes the text
    // of the public room.
    textMessages->createTextMessage(bobId, bobRoomId, 0, TextMessageType::Regular, TextMarkupType::TextHtml,
        WelcomeTexts::testUserText(BobPassword), TextMessageProperties());
    textMessages->createTextMessage(aliceId, aliceRoomId, 0, TextMessageType::Regular,
        TextMarkupType::TextHtml, WelcomeTexts::testUserText(AlicePassword), TextMessageProperties());
    textMessages->createTextMessage(bobId, welcomeRoom.roomId(), 0, TextMessageType::Regular,
        TextMarkupType::TextHtml, WelcomeTexts::welcomeRoomText(), TextMessageProperties());
}

void DefaultInitialDataCreator::createAccount(const QString &userName, const QString &password,
    const QString &nickname, bool isAdmin, qint64 utcMillis, const QByteArray &picture)
{
    UserProperties properties;
    properties.m_nickname = nickname;
    // Taken first, since the user record and the picture must share this id.
    const qint64 userId = m_engine->userEngine()->nextUserId();
    // The engine receives the hash, not the password itself, and the same time for both time
    // fields.
    m_engine->userEngine()->createUser(User(userId, userName, User::hashPassword(password),
        UserStatus::Active, isAdmin, properties, utcMillis, utcMillis));
    m_engine->userPictureEngine()->createOrUpdateUserPicture(userId, picture, UserPictureProperties());
}

} // namespace initial_data_filler_impl
