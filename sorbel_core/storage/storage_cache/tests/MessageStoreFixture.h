#pragma once

#include "Attachment.h"
#include "CountingAttachmentDao.h"
#include "CountingTextMessageDao.h"
#include "SQLiteDatabase.h"
#include "Storage.h"
#include "TextMessage.h"
#include "impl/AttachmentDaoImpl.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/RoomDaoImpl.h"
#include "impl/StatementCache.h"
#include "impl/TextMessageDaoImpl.h"
#include "impl/UserDaoImpl.h"
#include "impl/UserToRoomRelationDaoImpl.h"

#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

// A database with the user, room, membership, text message and attachment tables, served by
// the database's own data-access objects; the message and attachment objects are wrapped in
// call counters. Users 1 to 4 and rooms 1 to 3 exist; users 1 and 2 are members of room 1,
// user 1 of room 2, user 3 of room 3.
class MessageStoreFixture : public ::testing::Test
{
protected:
    MessageStoreFixture();
    ~MessageStoreFixture() override;

    void SetUp() override;
    void TearDown() override;

    // The storage over the tables; the getters of the tables it lacks give null.
    Storage *storage() const { return m_storage.get(); }

    static TextMessage message(qint64 id, qint64 roomId, qint64 userId = 1, qint64 parentId = 0,
        const QList<qint64> &readerIds = {}, qint64 lastModifiedUtcMillis = 1000,
        const TextMessageType &type = TextMessageType::Regular);
    static Attachment attachment(
        qint64 id, qint64 textMessageId, qint64 roomId, qint64 lastModifiedUtcMillis = 2000);

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<SQLiteDatabase> m_database;
    std::unique_ptr<storage_impl::StatementCache> m_statementCache;
    std::unique_ptr<storage_impl::IdCounter> m_idCounter;
    std::unique_ptr<storage_impl::DaoContext> m_daoContext;
    std::unique_ptr<storage_impl::UserDaoImpl> m_userDao;
    std::unique_ptr<storage_impl::RoomDaoImpl> m_roomDao;
    std::unique_ptr<storage_impl::UserToRoomRelationDaoImpl> m_userToRoomRelationDao;
    std::unique_ptr<storage_impl::TextMessageDaoImpl> m_sqlTextMessageDao;
    std::unique_ptr<storage_impl::AttachmentDaoImpl> m_sqlAttachmentDao;
    std::unique_ptr<CountingTextMessageDao> m_textMessageDao;
    std::unique_ptr<CountingAttachmentDao> m_attachmentDao;
    std::unique_ptr<Storage> m_storage;
};
