/*
 * Runs the same random writes against two storages on separate database files, one bare and one
 * behind the cache, and demands equal answers from both. The bare storage is the reference: the
 * operations pick their targets from its rows, apply() hands each write to both sides, and
 * compareRead() puts one question to both. The test at the end draws operations by weight, mixed
 * with commits, cache clears, restarts and full disks. Random values have to be drawn once, before
 * a write is applied, or the two sides would receive different data.
 */
#include "AttachmentDao.h"
#include "IssueChartFilter.h"
#include "Room.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "exceptions/DataLayerException.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <optional>
#include <random>

namespace {

// Few users and rooms make the random operations meet the same rows again and again, which is
// where a stale cache entry would show.
constexpr qint64 UserCount = 6;
constexpr qint64 RoomCount = 4;
constexpr int OperationCount = 500;

// Runs one long random sequence of writes through the caching storage and through a bare
// SQLite storage side by side, and compares the answers of the two after every step.
class StorageCacheDifferentialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_bare = std::make_unique<StorageImpl>(m_folder.filePath("bare.sqlite"));
        // The raw pointer is kept beside the cache so that the helpers can reach the database
        // underneath it.
        m_cachedDatabase = new StorageImpl(m_folder.filePath("cached.sqlite"));
        // SQLite then does not wait for the disk to sync, which shortens a run with many commits.
        // The setting belongs to the connection, so restartCachedStorage() has to repeat it.
        for (StorageImpl *storage : {m_bare.get(), m_cachedDatabase})
            storage->database()->exec("PRAGMA synchronous = OFF");
        m_cached.reset(StorageCache::create(m_cachedDatabase, nullptr));

        apply([](Storage *storage) {
            for (qint64 id = 1; id <= UserCount; ++id) {
                storage->userDao()->insertOrReplaceUser(User(id, QStringLiteral("user%1").arg(id),
                    QStringLiteral("hash"), UserStatus::Active, false, UserProperties(), 1000, 1000));
            }
            for (qint64 id = 1; id <= RoomCount; ++id) {
                storage->roomDao()->insertOrReplaceRoom(Room(
                    id, RoomType::Public, QStringLiteral("room %1").arg(id), RoomProperties(), 1000, 1000));
            }
        });
        // Each of the 24 pairs is drawn once, outside apply(), so both storages start with the
        // same memberships, about 14 of them on average.
        for (qint64 userId = 1; userId <= UserCount; ++userId) {
            for (qint64 roomId = 1; roomId <= RoomCount; ++roomId) {
                if (chance(60))
                    addMembership(userId, roomId);
            }
        }
    }

    void TearDown() override
    {
        // This also destroys the database that m_cachedDatabase points to, so that pointer must
        // not be used afterwards.
        m_cached.reset();
        m_bare.reset();
    }

    // Runs the write twice, first on the bare storage and then on the cached one. The callback
    // must therefore not call number(), chance() or tick() itself. If the first run throws, the
    // second does not happen, which is why diskFullMidTurn() writes its failing message without
    // this helper.
    void apply(const std::function<void(Storage *)> &write)
    {
        m_messages.reset();
        write(m_bare.get());
        write(m_cached.get());
    }

    // Both ends are included, and from must not be greater than to.
    int number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); }
    // The draw runs from 1 to 100, so chance(40) holds for 1 to 40, and chance(100) would always
    // hold.
    bool chance(int percent) { return number(1, 100) <= percent; }
    // No two calls return the same value, so a timestamp or a text built from one tells two writes
    // apart.
    qint64 tick() { return ++m_clock; }

    // The list must not be empty, since the range would then be 0 to -1. The result refers into
    // the list, so a caller that passes a temporary has to copy the value in the same expression.
    template<typename T> const T &pick(const QList<T> &list)
    {
        return list.at(number(0, int(list.size()) - 1));
    }

    // Each value is drawn on its own, so the result may be empty or hold all of them.
    FlatSet<qint64> someOf(const QList<qint64> &values, int percent)
    {
        FlatSet<qint64> chosen;
        for (const qint64 value : values) {
            if (chance(percent))
                chosen.insert(value);
        }
        return chosen;
    }

    // Includes both ends: range(1, 3) gives 1, 2 and 3, and a last value below the first gives an
    // empty list.
    static QList<qint64> range(qint64 first, qint64 last)
    {
        QList<qint64> values;
        for (qint64 value = first; value <= last; ++value)
            values.append(value);
        return values;
    }

    // The current state, as the bare storage holds it.
    QList<TextMessage> messages()
    {
        // Queries the database on each call, so the list includes writes of a turn that is not yet
        // committed.
        return m_bare->textMessageDao()
            ->selectTextMessagesByTextMessageIds(m_bare->textMessageDao()->selectAllTextMessageIds())
            .textMessages();
    }
    QList<Attachment> attachments()
    {
        QList<Attachment> all;
        // Attachments are found through their messages, so one whose message is gone would not be
        // listed. The delete operations remove attachments first for this reason among others.
        for (const TextMessage &message : messages())
            all.append(m_bare->attachmentDao()
                           ->selectAttachmentsByTextMessageId(message.textMessageId())
                           .attachments());
        return all;
    }
    QList<TextMessage> topLevelMessagesOfRoom(qint64 roomId)
    {
        QList<TextMessage> found;
        for (const TextMessage &message : messages()) {
            if (message.roomId() == roomId && !message.isDiscussionTextMessage())
                found.append(message);
        }
        return found;
    }

    TextMessageProperties randomProperties()
    {
        TextMessageProperties properties;
        // Each of the six users has read the message with a chance of 30 percent, each at a
        // different time, so a message has about two readers.
        for (const qint64 readerId : someOf(range(1, UserCount), 30))
            properties.m_textMessageReadTimestamps.insert(readerId, tick());
        // The status is drawn without regard to the type, so regular messages carry one too and
        // the issue reads must not be misled by it.
        properties.m_issueStatus
            = pick(QList<IssueStatus> {IssueStatus::Backlog, IssueStatus::ToDo, IssueStatus::Done});
        if (chance(50))
            properties.m_issueAssignees = {qint64(number(1, int(UserCount)))};
        return properties;
    }
    TextMessageType randomType() { return chance(25) ? TextMessageType::Issue : TextMessageType::Regular; }

    void addMembership(qint64 userId, qint64 roomId)
    {
        apply([&](Storage *storage) {
            storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
        });
    }

    // Ends the turn: both storages commit what they hold.
    void commitBoth()
    {
        // The transactions end while the event loop runs. An assertion in a helper like this one
        // leaves only the helper; the step loop notices the failure through HasFailure().
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [this] {
                return !m_bare->database()->isInTransaction()
                    && !m_cachedDatabase->database()->isInTransaction();
            },
            5000));
    }

    // An orderly restart of the caching storage: the snapshot saved at shutdown brings the
    // unread summaries, discussion charts and checksums back; the other caches start empty.
    void restartCachedStorage()
    {
        // Capturing starts before the old storage is destroyed, so a critical message from the
        // shutdown is caught as well as one from the start.
        test_support::LogCapture log;
        // The old storage has to be gone before the same file is opened again, because it saves
        // its snapshot while shutting down. A restart may fall in the middle of a turn; the reads
        // that follow expect the writes made so far to be there still.
        m_cached.reset();
        m_cachedDatabase = new StorageImpl(m_folder.filePath("cached.sqlite"));
        m_cachedDatabase->database()->exec("PRAGMA synchronous = OFF");
        m_cached.reset(StorageCache::create(m_cachedDatabase, nullptr));
        EXPECT_TRUE(log.contains(QtDebugMsg, "🔥 CACHE LOADED"));
        for (const auto &line : log.lines())
            EXPECT_NE(line.type, QtCriticalMsg) << line.text.toStdString();
        ++m_restarts;
        // Only a restart that brought back at least one discussion chart counts as warm. The test
        // requires one at the end, since restarts with nothing to restore would prove little.
        if (!m_cached->toString().contains("m_discussionChartCache.size()=0"))
            ++m_warmRestarts;
    }

    void insertMessage()
    {
        // Both storages are asked for an id, even though one answer would do, so that their
        // counters advance together. A difference stops the operation before anything is written.
        const qint64 id = m_bare->textMessageDao()->nextTextMessageId();
        ASSERT_EQ(m_cached->textMessageDao()->nextTextMessageId(), id);
        const qint64 roomId = number(1, int(RoomCount));
        // With a top-level message in the room, four inserts in ten become replies; otherwise the
        // parent id stays 0, which stands for no parent.
        const QList<TextMessage> parents = topLevelMessagesOfRoom(roomId);
        qint64 parentId = !parents.isEmpty() && chance(40) ? pick(parents).textMessageId() : 0;
        // Now and then a reply to a reply, to a message of another room or to a gone message:
        // the charts must follow the database's rule for any parent.
        if (id > 1 && chance(8))
            parentId = number(1, int(id - 1));
        // One tick serves as creation and last-modified time. The sender is any of the users,
        // whether or not a member of the room.
        const qint64 time = tick();
        const TextMessage message(id, number(1, int(UserCount)), roomId, parentId, randomType(),
            TextMarkupType::TextPlain, QStringLiteral("text %1").arg(id), randomProperties(), time, time);
        apply([&](Storage *storage) { storage->textMessageDao()->insertTextMessage(message); });
    }

    void updateMessage()
    {
        const QList<TextMessage> all = messages();
        if (all.isEmpty())
            return;
        // Id, sender, room and creation time are kept. The type is drawn again, so an edit can
        // turn an issue into a regular message or back.
        const TextMessage old = pick(all);
        qint64 parentId = old.parentTextMessageId();
        // Only a message that is already a reply may get another parent. It cannot become its own
        // parent, because the candidates are top-level messages.
        const QList<TextMessage> parents = topLevelMessagesOfRoom(old.roomId());
        if (old.isDiscussionTextMessage() && !parents.isEmpty() && chance(40))
            parentId = pick(parents).textMessageId();
        // In three edits out of ten the last-modified time stays as it was while the text changes,
        // so the caches must pick up an edit whose timestamp is not newer.
        const TextMessage message(old.textMessageId(), old.userId(), old.roomId(), parentId, randomType(),
            TextMarkupType::TextPlain, QStringLiteral("edited %1").arg(tick()), randomProperties(),
            old.createdUtcMillis(), chance(70) ? tick() : old.lastModifiedUtcMillis());
        apply([&](Storage *storage) { storage->textMessageDao()->updateTextMessage(message); });
    }

    void deleteAttachmentsOfMessage(qint64 textMessageId)
    {
        // Without attachments no delete is sent to either storage, so the caches see no needless
        // write.
        if (m_bare->attachmentDao()->selectAttachmentsByTextMessageId(textMessageId).isEmpty())
            return;
        apply([&](Storage *storage) {
            storage->attachmentDao()->deleteAttachmentsByTextMessageId(textMessageId);
        });
    }

    void deleteMessage()
    {
        // The missing-id case is also taken when no message exists, so pick() below never gets an
        // empty list. Ids count up from 1 and stay far below 999999 in a run of this length.
        const QList<TextMessage> all = messages();
        if (all.isEmpty() || chance(5)) {
            // A missing id: the cache logs and writes nothing, the bare storage deletes nothing.
            test_support::LogCapture log;
            apply([](Storage *storage) {
                storage->textMessageDao()->deleteTextMessageByTextMessageId(999999);
            });
            return;
        }
        // Also a top-level message whose replies stay: they are filed under a gone parent then.
        const TextMessage victim = pick(all);
        // Attachments go before their message, in a write of their own.
        deleteAttachmentsOfMessage(victim.textMessageId());
        apply([&](Storage *storage) {
            storage->textMessageDao()->deleteTextMessageByTextMessageId(victim.textMessageId());
        });
    }

    void bulkDeleteMessages()
    {
        const qint64 roomId = number(1, int(RoomCount));
        // Three kinds of bulk delete, equally likely: a whole room, all messages of one user
        // across the rooms, or a range of ids within one room.
        switch (number(0, 2)) {
        case 0:
            // Both deletes sit in one callback, so each storage removes its attachments and then
            // its messages before the other storage is touched.
            apply([&](Storage *storage) {
                storage->attachmentDao()->deleteAttachmentsByRoomId(roomId);
                storage->textMessageDao()->deleteTextMessagesByRoomId(roomId);
            });
            break;
        case 1: {
            const qint64 userId = number(1, int(UserCount));
            apply([&](Storage *storage) {
                storage->attachmentDao()->deleteAttachmentsByUserId(userId);
                storage->textMessageDao()->deleteTextMessagesByUserId(userId);
            });
            break;
        }
        default: {
            // The clock advances faster than message ids do, so half of it is a rough upper bound
            // for the ids in use. A first id of 10 and a draw of 5 give the range 10 to 15, six
            // ids with both ends included.
            const qint64 first = number(1, int(m_clock / 2 + 1));
            const EntityIdRange idRange(first, first + number(0, 20));
            // The range delete covers messages only, so the attachments of exactly those messages
            // are removed first. The loop walks a list read beforehand, which the deletes do not
            // disturb.
            for (const TextMessage &message : messages()) {
                if (message.roomId() == roomId && message.textMessageId() >= idRange.firstEntityId()
                    && message.textMessageId() <= idRange.lastEntityId())
                    deleteAttachmentsOfMessage(message.textMessageId());
            }
            apply([&](Storage *storage) {
                storage->textMessageDao()->deleteTextMessagesByRoomIdAndIdRange(roomId, idRange);
            });
        }
        }
        // Replies whose top-level message went stay, as the database keeps them.
    }

    void markMessagesRead()
    {
        QList<qint64> ids;
        for (const TextMessage &message : messages())
            ids.append(message.textMessageId());
        // An id that no message has is offered as well, and the chosen set may be empty; both
        // storages must treat these cases alike.
        ids.append(999999);
        const FlatSet<qint64> chosen = someOf(ids, 20);
        const qint64 readerId = number(1, int(UserCount));
        const qint64 time = tick();
        apply([&](Storage *storage) {
            storage->textMessageDao()->setReadTimestampByTextMessageIds(chosen, readerId, time);
        });
    }

    void markRoomRead()
    {
        const qint64 roomId = number(1, int(RoomCount));
        const qint64 readerId = number(1, int(UserCount));
        const qint64 time = tick();
        // Called on each storage directly instead of through apply(), because the returned sets of
        // ids have to be compared too.
        const FlatSet<qint64> bare
            = m_bare->textMessageDao()->setReadTimestampByRoomId(roomId, readerId, time);
        EXPECT_EQ(m_cached->textMessageDao()->setReadTimestampByRoomId(roomId, readerId, time), bare);
    }

    void changeMembership()
    {
        const qint64 userId = number(1, int(UserCount));
        const qint64 roomId = number(1, int(RoomCount));
        // The bare storage decides the direction: a user who is in the room leaves it, and one who
        // is not joins it.
        if (m_bare->userToRoomRelationDao()
                ->selectUserToRoomRelationByUserIdAndRoomId(userId, roomId)
                .isNull()) {
            addMembership(userId, roomId);
        } else {
            apply([&](Storage *storage) {
                storage->userToRoomRelationDao()->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
            });
        }
    }

    // Every read that the text message cache keeps derived data for, for every room and user.
    void compareDerivedData()
    {
        // Besides comparing, these reads make the cached storage build its summaries, charts and
        // checksums. diskFullMidTurn() uses the first call for that purpose and the second one for
        // the check.
        TextMessageDao *bareMessages = m_bare->textMessageDao();
        TextMessageDao *cachedMessages = m_cached->textMessageDao();
        for (qint64 roomId = 1; roomId <= RoomCount; ++roomId) {
            SCOPED_TRACE(roomId);
            EXPECT_EQ(cachedMessages->selectTextMessageIdToLastModifiedMapByRoomId(roomId),
                bareMessages->selectTextMessageIdToLastModifiedMapByRoomId(roomId));
            EXPECT_EQ(cachedMessages->selectTextMessageSummaryChecksumByRoomId(roomId, 2),
                bareMessages->selectTextMessageSummaryChecksumByRoomId(roomId, 2));
            EXPECT_EQ(cachedMessages->selectSenderUserIdsByRoomId(roomId),
                bareMessages->selectSenderUserIdsByRoomId(roomId));
            EXPECT_EQ(cachedMessages->selectDiscussionChartByRoomId(roomId),
                bareMessages->selectDiscussionChartByRoomId(roomId));
        }
        for (qint64 userId = 1; userId <= UserCount; ++userId) {
            EXPECT_EQ(cachedMessages->selectTextMessagePropertiesInRoomsOfUserId(userId),
                bareMessages->selectTextMessagePropertiesInRoomsOfUserId(userId))
                << userId;
        }
    }

    // A turn whose transaction SQLite rolls back by itself: a write meets a full disk in both
    // storages after some writes of the same turn, and the turn goes on with more writes. The
    // caches must drop the lost writes before those, as the database did.
    void diskFullMidTurn()
    {
        // Starting from a committed state means that the rollback takes away only the writes made
        // below, the same ones in both databases.
        commitBoth();
        insertMessage();
        if (chance(50))
            changeMembership();
        compareDerivedData(); // the caches now hold the turn's writes
        const qint64 id = m_bare->textMessageDao()->nextTextMessageId();
        ASSERT_EQ(m_cached->textMessageDao()->nextTextMessageId(), id);
        // The text needs at least five pages even at SQLite's largest page size of 65536 bytes,
        // since 300000 / 65536 is about 4.6, while the limit set below lets the file grow by one
        // page.
        const TextMessage huge(id, 1, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QString(300000, QLatin1Char('x')), TextMessageProperties(), tick(), tick());
        test_support::LogCapture log;
        // Each pair holds the database whose limit is changed and the storage that takes the
        // write. For the cached side these differ: the limit goes to the database underneath, but
        // the write has to pass through the cache.
        for (const std::pair<StorageImpl *, Storage *> &storages :
            {std::pair<StorageImpl *, Storage *> {m_bare.get(), m_bare.get()},
                std::pair<StorageImpl *, Storage *> {m_cachedDatabase, m_cached.get()}}) {
            SQLiteDatabase *database = storages.first->database();
            qint64 pageCount = 0;
            {
                // The inner block destroys the statement before the limit is changed and the
                // insert is tried.
                SQLiteStatementWrapper select("PRAGMA page_count", database);
                ASSERT_TRUE(select.nextRow());
                pageCount = select.readInt64();
            }
            database->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCount + 1));
            EXPECT_THROW(storages.second->textMessageDao()->insertTextMessage(huge), DataLayerException);
            // When the disk is full SQLite may roll back the whole transaction, not just the
            // failing statement. The scenario depends on that, so it is asserted here instead of
            // assumed.
            ASSERT_FALSE(database->isInTransaction());
            // Lifts the limit again, or the later writes of the run would fail as well.
            database->exec("PRAGMA max_page_count = 1000000000");
        }
        m_messages.reset();
        insertMessage(); // the next write of the turn
        EXPECT_TRUE(m_cachedDatabase->database()->isInTransaction());
        // The message inserted before the failure must be gone from the cached answers, and the
        // one inserted after it must be present.
        compareDerivedData();
        ++m_diskFullTurns;
    }

    // The room id is taken from the message, so an attachment never names a room other than that
    // of its message. State, name, size and content are drawn anew on each call, so call it once
    // per write and give the result to both storages.
    Attachment attachmentOf(qint64 id, const TextMessage &message, qint64 created, qint64 lastModified)
    {
        return Attachment(id, message.textMessageId(), message.roomId(),
            chance(50) ? AttachmentState::ReadyForDownloadFromServerToClient
                       : AttachmentState::UploadFromClientToServerInProgress,
            QStringLiteral("file%1.bin").arg(tick()), number(1, 100000), QByteArray(20, char(number(0, 255))),
            AttachmentProperties(), created, lastModified);
    }

    void insertAttachment()
    {
        const QList<TextMessage> all = messages();
        if (all.isEmpty())
            return;
        const qint64 id = m_bare->attachmentDao()->nextAttachmentId();
        ASSERT_EQ(m_cached->attachmentDao()->nextAttachmentId(), id);
        m_lastAttachmentId = id;
        const qint64 time = tick();
        // An attachment needs a message to belong to, which is why the method returns early while
        // there is none.
        const Attachment attachment = attachmentOf(id, pick(all), time, time);
        apply([&](Storage *storage) { storage->attachmentDao()->insertAttachment(attachment); });
    }

    void updateAttachment()
    {
        const QList<Attachment> all = attachments();
        if (all.isEmpty())
            return;
        const Attachment old = pick(all);
        TextMessage message = m_bare->textMessageDao()->selectTextMessageByTextMessageId(old.textMessageId());
        if (chance(40)) {
            // Moved to another message of the same room.
            QList<TextMessage> sameRoom;
            // The attachment's present message is in the same room, so the list is not empty and
            // the move may also pick the message it already has.
            for (const TextMessage &candidate : messages()) {
                if (candidate.roomId() == old.roomId())
                    sameRoom.append(candidate);
            }
            message = pick(sameRoom);
        }
        // Id and creation time stay. As with messages, three updates in ten keep the old
        // last-modified time although the content changes.
        const Attachment attachment = attachmentOf(old.attachmentId(), message, old.createdUtcMillis(),
            chance(70) ? tick() : old.lastModifiedUtcMillis());
        apply([&](Storage *storage) { storage->attachmentDao()->updateAttachment(attachment); });
    }

    void deleteAttachment()
    {
        const QList<Attachment> all = attachments();
        // One delete in ten, or each one while no attachment exists, names an id that is not
        // stored, which must do no harm on either side.
        const qint64 id = all.isEmpty() || chance(10) ? 999999 : pick(all).attachmentId();
        apply([&](Storage *storage) { storage->attachmentDao()->deleteAttachmentByAttachmentId(id); });
    }

    IssueChartFilter randomIssueFilter()
    {
        // The room set is empty in about 44 percent of the filters: 40 percent by the first draw,
        // and one in sixteen of the rest because none of the four rooms is chosen.
        const FlatSet<qint64> roomIds = chance(40) ? FlatSet<qint64>() : someOf(range(1, RoomCount), 50);
        const FlatSet<qint64> userIds = chance(70) ? FlatSet<qint64>() : someOf(range(1, UserCount), 50);
        QList<IssueStatus> statuses;
        if (chance(30))
            statuses.append(IssueStatus::Done);
        return IssueChartFilter(userIds, roomIds, {}, {}, statuses, {}, chance(50));
    }

    // One read through both storages; the two answers must agree.
    void compareRead(int kind)
    {
        TextMessageDao *bareMessages = m_bare->textMessageDao();
        TextMessageDao *cachedMessages = m_cached->textMessageDao();
        AttachmentDao *bareAttachments = m_bare->attachmentDao();
        AttachmentDao *cachedAttachments = m_cached->attachmentDao();
        // All arguments are drawn for each kind, used or not. With the clock at 40, someId lies
        // between 1 and 22, so it sometimes names a row that is deleted or does not exist yet.
        const qint64 roomId = number(1, int(RoomCount));
        const qint64 userId = number(1, int(UserCount));
        const qint64 someId = number(1, int(m_clock / 2 + 2));
        const EntityIdRange idRange(someId, someId + number(0, 30));
        // The checksums depend on how the entries are cut into pages, so page sizes from one entry
        // up to more than many rooms hold are tried.
        const int pageSize = pick(QList<int> {1, 2, 5, 50});
        SCOPED_TRACE(kind);
        switch (kind) {
        case 0:
            EXPECT_EQ(cachedMessages->selectTextMessageByTextMessageId(someId),
                bareMessages->selectTextMessageByTextMessageId(someId));
            break;
        case 1: {
            const FlatSet<qint64> ids = someOf(range(1, m_clock / 2 + 2), 30);
            EXPECT_EQ(cachedMessages->selectTextMessagesByTextMessageIds(ids),
                bareMessages->selectTextMessagesByTextMessageIds(ids));
            break;
        }
        case 2:
            EXPECT_EQ(cachedMessages->selectTextMessageIdToLastModifiedMapByRoomId(roomId),
                bareMessages->selectTextMessageIdToLastModifiedMapByRoomId(roomId));
            EXPECT_EQ(cachedMessages->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(roomId, idRange),
                bareMessages->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(roomId, idRange));
            break;
        case 3:
            EXPECT_EQ(cachedMessages->selectTextMessageSummaryChecksumByRoomId(roomId, pageSize),
                bareMessages->selectTextMessageSummaryChecksumByRoomId(roomId, pageSize));
            break;
        case 4:
            EXPECT_EQ(cachedMessages->selectSenderUserIdsByRoomId(roomId),
                bareMessages->selectSenderUserIdsByRoomId(roomId));
            break;
        case 5:
            EXPECT_EQ(cachedMessages->selectDiscussionChartByRoomId(roomId),
                bareMessages->selectDiscussionChartByRoomId(roomId));
            break;
        case 6: {
            const IssueChartFilter filter = randomIssueFilter();
            EXPECT_EQ(cachedMessages->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(filter),
                bareMessages->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(filter));
            break;
        }
        case 7: {
            EXPECT_EQ(cachedMessages->selectTextMessagePropertiesInRoomsOfUserId(userId),
                bareMessages->selectTextMessagePropertiesInRoomsOfUserId(userId))
                << userId;
            break;
        }
        case 8:
            EXPECT_EQ(cachedMessages->selectLastTextMessageByUserIdAndRoomId(userId, roomId),
                bareMessages->selectLastTextMessageByUserIdAndRoomId(userId, roomId));
            EXPECT_EQ(cachedMessages->selectTextMessagesNewerThan(roomId, someId, 5),
                bareMessages->selectTextMessagesNewerThan(roomId, someId, 5));
            EXPECT_EQ(cachedMessages->selectTextMessageCount(), bareMessages->selectTextMessageCount());
            break;
        case 9:
            EXPECT_EQ(cachedAttachments->selectAttachmentByAttachmentId(someId),
                bareAttachments->selectAttachmentByAttachmentId(someId));
            EXPECT_EQ(cachedAttachments->selectAttachmentsByTextMessageId(someId),
                bareAttachments->selectAttachmentsByTextMessageId(someId));
            break;
        case 10: {
            const FlatSet<qint64> ids = someOf(range(1, m_clock / 2 + 2), 30);
            EXPECT_EQ(cachedAttachments->selectAttachmentsByAttachmentIds(ids),
                bareAttachments->selectAttachmentsByAttachmentIds(ids));
            EXPECT_EQ(cachedAttachments->selectAttachmentIdsByUserId(userId),
                bareAttachments->selectAttachmentIdsByUserId(userId));
            EXPECT_EQ(cachedAttachments->selectAttachmentCount(), bareAttachments->selectAttachmentCount());
            break;
        }
        case 11:
            EXPECT_EQ(cachedAttachments->selectAttachmentIdToLastModifiedMapByRoomId(roomId),
                bareAttachments->selectAttachmentIdToLastModifiedMapByRoomId(roomId));
            EXPECT_EQ(
                cachedAttachments->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(roomId, idRange),
                bareAttachments->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(roomId, idRange));
            EXPECT_EQ(cachedAttachments->selectAttachmentSummaryChecksumByRoomId(roomId, pageSize),
                bareAttachments->selectAttachmentSummaryChecksumByRoomId(roomId, pageSize));
            break;
        // Kind 12, the last one, reads the memberships from both the user's and the room's side.
        default:
            EXPECT_EQ(m_cached->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId),
                m_bare->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId));
            EXPECT_EQ(m_cached->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId),
                m_bare->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId));
            break;
        }
    }

    // The cases 0 to 11 and the default. A new case has to raise this number too, or the default
    // takes over its share and the highest kind is never drawn.
    static constexpr int ReadKinds = 13;

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<StorageImpl> m_bare;
    std::unique_ptr<StorageCache> m_cached;
    StorageImpl *m_cachedDatabase = nullptr; // owned by m_cached
    // The fixed seed repeats the same draws in each run of one build, so a failing step can be
    // reached again. Another standard library may turn the same seed into a different sequence,
    // because the distribution's algorithm is not prescribed.
    std::mt19937 m_random {20261212};
    qint64 m_clock = 0;
    qint64 m_lastAttachmentId = 0;
    int m_restarts = 0;
    int m_warmRestarts = 0;
    int m_diskFullTurns = 0;
    // The bare storage's messages, read again after each write.
    std::optional<QList<TextMessage>> m_messages;
};

} // namespace

TEST_F(StorageCacheDifferentialTest, EveryReadAgreesWithTheBareStorage)
{
    // The first number is a weight; together they make 96. Inserts outweigh deletes so that the
    // tables grow, while clear, restart and full disk come up about five times each in 500 steps.
    // Clearing touches only the cached storage, since it must not change any answer.
    const QList<std::pair<int, std::function<void()>>> operations {
        {30, [this] { insertMessage(); }},
        {14, [this] { updateMessage(); }},
        {8, [this] { deleteMessage(); }},
        {2, [this] { bulkDeleteMessages(); }},
        {7, [this] { markMessagesRead(); }},
        {3, [this] { markRoomRead(); }},
        {6, [this] { changeMembership(); }},
        {12, [this] { insertAttachment(); }},
        {8, [this] { updateAttachment(); }},
        {3, [this] { deleteAttachment(); }},
        {1, [this] { m_cached->clearCache(); }},
        {1, [this] { restartCachedStorage(); }},
        {1, [this] { diskFullMidTurn(); }},
    };
    int totalWeight = 0;
    for (const auto &operation : operations)
        totalWeight += operation.first;

    QElapsedTimer timer;
    timer.start();
    // Stops after the first step that fails, because once the two storages differ, later steps
    // would mostly report the same difference again.
    for (int step = 0; step < OperationCount && !HasFailure(); ++step) {
        SCOPED_TRACE(step);
        int roll = number(1, totalWeight);
        for (const auto &[weight, operation] : operations) {
            // Walks down the weights until the roll is used up. A roll of 50 becomes 20 after the
            // inserts, 6 after the updates and -2 after the deletes, so a message is deleted.
            roll -= weight;
            if (roll <= 0) {
                operation();
                break;
            }
        }
        for (int read = 0; read < 4; ++read)
            compareRead(number(0, ReadKinds - 1));
        // Turns end between some steps, so the writes of a turn are sometimes one, sometimes many.
        if (chance(30))
            commitBoth();
        // After steps 99, 199 and so on up to 499, each kind of read is compared four times, so
        // none depends on the random choice alone.
        if (step % 100 == 99) {
            for (int kind = 0; kind < ReadKinds; ++kind) {
                for (int repeat = 0; repeat < 4; ++repeat)
                    compareRead(kind);
            }
        }
    }
    // The sequence must have produced real traffic, not an empty database.
    EXPECT_GT(m_bare->textMessageDao()->selectTextMessageCount(), 20);
    EXPECT_GT(m_bare->attachmentDao()->selectAttachmentCount(), 5);
    // These two counts depend on chance: an operation of weight 1 fails to appear in about one of
    // 200 sequences. A new seed, other weights or fewer steps can therefore break these checks
    // even when the storages agree.
    EXPECT_GT(m_warmRestarts, 0) << m_restarts << " restarts";
    EXPECT_GT(m_diskFullTurns, 0);
    // The time goes into the test report only; no limit is set on it.
    RecordProperty("elapsedMs", int(timer.elapsed()));
}
