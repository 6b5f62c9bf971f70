/*
 * Builds a small message store on a fresh SQLite file before each test and takes it down
 * afterwards. Calls made through storage() reach the real table objects, and those for messages
 * and attachments first pass through wrappers that count them. Each layer holds a raw pointer to
 * the one below, so SetUp() builds from the database upwards and TearDown() releases in the
 * opposite order. The two static builders only make values and write nothing, so a test has to
 * insert them itself.
 */
#include "MessageStoreFixture.h"

#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/AttachmentDaoImpl.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/RoomDaoImpl.h"
#include "impl/StatementCache.h"
#include "impl/TextMessageDaoImpl.h"
#include "impl/UserDaoImpl.h"
#include "impl/UserToRoomRelationDaoImpl.h"

namespace {

// The tables the message caches consult, without the rest of the storage.
class MessageTablesStorage : public Storage
{
public:
    // Keeps the pointers without owning them, so the objects passed in must outlive this storage.
    MessageTablesStorage(UserDao *userDao, RoomDao *roomDao, UserToRoomRelationDao *userToRoomRelationDao,
        TextMessageDao *textMessageDao, AttachmentDao *attachmentDao)
        : m_userDao(userDao)
        , m_roomDao(roomDao)
        , m_userToRoomRelationDao(userToRoomRelationDao)
        , m_textMessageDao(textMessageDao)
        , m_attachmentDao(attachmentDao)
    { }

    UserDao *userDao() override { return m_userDao; }
    UserPictureDao *userPictureDao() override { return nullptr; }
    RoomDao *roomDao() override { return m_roomDao; }
    RoomPictureDao *roomPictureDao() override { return nullptr; }
    UserToRoomRelationDao *userToRoomRelationDao() override { return m_userToRoomRelationDao; }
    TextMessageDao *textMessageDao() override { return m_textMessageDao; }
    AttachmentDao *attachmentDao() override { return m_attachmentDao; }
    AttachmentUploadTaskDao *attachmentUploadTaskDao() override { return nullptr; }
    AttachmentDownloadTaskDao *attachmentDownloadTaskDao() override { return nullptr; }
    LocalDataItemDao *localDataItemDao() override { return nullptr; }
    ServerPropertyDao *serverPropertyDao() override { return nullptr; }
    UserSessionSnapshotDao *userSessionSnapshotDao() override { return nullptr; }
    const QString &databaseFilePathName() const override { return m_path; }

private:
    UserDao *m_userDao;
    RoomDao *m_roomDao;
    UserToRoomRelationDao *m_userToRoomRelationDao;
    TextMessageDao *m_textMessageDao;
    AttachmentDao *m_attachmentDao;
    // Never set; it exists because databaseFilePathName() returns a reference and needs a string
    // that lives as long as the storage.
    QString m_path;
};

} // namespace

MessageStoreFixture::MessageStoreFixture() = default;
MessageStoreFixture::~MessageStoreFixture() = default;

void MessageStoreFixture::SetUp()
{
    // A failure here ends SetUp(), and GoogleTest then skips the test body but still runs
    // TearDown(), where resetting a pointer that was never filled does nothing.
    ASSERT_TRUE(m_folder.isValid());
    m_database = std::make_unique<SQLiteDatabase>(m_folder.filePath("storage.db"));
    m_database->exec("PRAGMA foreign_keys = ON");
    m_statementCache = std::make_unique<storage_impl::StatementCache>(m_database.get());
    m_idCounter = std::make_unique<storage_impl::IdCounter>(m_statementCache.get());
    m_daoContext = std::make_unique<storage_impl::DaoContext>(m_statementCache.get(), m_idCounter.get());
    m_userDao = std::make_unique<storage_impl::UserDaoImpl>(m_daoContext.get());
    m_roomDao = std::make_unique<storage_impl::RoomDaoImpl>(m_daoContext.get());
    m_userToRoomRelationDao = std::make_unique<storage_impl::UserToRoomRelationDaoImpl>(m_daoContext.get());
    m_sqlTextMessageDao = std::make_unique<storage_impl::TextMessageDaoImpl>(m_daoContext.get());
    m_sqlAttachmentDao = std::make_unique<storage_impl::AttachmentDaoImpl>(m_daoContext.get());
    m_textMessageDao = std::make_unique<CountingTextMessageDao>(m_sqlTextMessageDao.get());
    m_attachmentDao = std::make_unique<CountingAttachmentDao>(m_sqlAttachmentDao.get());
    m_storage = std::make_unique<MessageTablesStorage>(m_userDao.get(), m_roomDao.get(),
        m_userToRoomRelationDao.get(), m_textMessageDao.get(), m_attachmentDao.get());

    // The rows below go through the unwrapped user, room and membership objects, so filling the
    // tables adds nothing to the message and attachment counts.
    for (qint64 id = 1; id <= 4; ++id) {
        m_userDao->insertOrReplaceUser(User(id, QStringLiteral("user%1").arg(id), QStringLiteral("hash"),
            UserStatus::Active, false, UserProperties(), 1000, 1000));
    }
    for (qint64 id = 1; id <= 3; ++id) {
        m_roomDao->insertOrReplaceRoom(
            Room(id, RoomType::Public, QStringLiteral("room %1").arg(id), RoomProperties(), 1000, 1000));
    }
    // Memberships come last because they refer to the users and rooms by id. User 4 gets none,
    // which leaves a user without rooms to test with.
    for (const auto &[userId, roomId] : QList<std::pair<qint64, qint64>> {{1, 1}, {2, 1}, {1, 2}, {3, 3}}) {
        m_userToRoomRelationDao->insertOrReplaceUserToRoomRelation(
            UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    }
}

void MessageStoreFixture::TearDown()
{
    m_storage.reset();
    m_attachmentDao.reset();
    m_textMessageDao.reset();
    m_sqlAttachmentDao.reset();
    m_sqlTextMessageDao.reset();
    m_userToRoomRelationDao.reset();
    m_roomDao.reset();
    m_userDao.reset();
    m_daoContext.reset();
    m_idCounter.reset();
    m_statementCache.reset();
    m_database.reset();
}

// The room id comes before the user id here, while the TextMessage constructor takes the user
// first. The creation time follows from the id: message 7 is created at 107.
TextMessage MessageStoreFixture::message(qint64 id, qint64 roomId, qint64 userId, qint64 parentId,
    const QList<qint64> &readerIds, qint64 lastModifiedUtcMillis, const TextMessageType &type)
{
    TextMessageProperties properties;
    // Each listed reader gets the same read time, 500; users not listed have no entry at all.
    for (const qint64 readerId : readerIds)
        properties.m_textMessageReadTimestamps.insert(readerId, 500);
    return TextMessage(id, userId, roomId, parentId, type, TextMarkupType::TextPlain,
        QStringLiteral("text %1").arg(id), properties, 100 + id, lastModifiedUtcMillis);
}

Attachment MessageStoreFixture::attachment(
    qint64 id, qint64 textMessageId, qint64 roomId, qint64 lastModifiedUtcMillis)
{
    // Size, content bytes and creation time are the same for each attachment, so two of them
    // differ only by the arguments and the file name made from the id.
    return Attachment(id, textMessageId, roomId, AttachmentState::ReadyForDownloadFromServerToClient,
        QStringLiteral("file%1.bin").arg(id), 1234, QByteArray(20, '\x5a'), AttachmentProperties(), 1500,
        lastModifiedUtcMillis);
}
