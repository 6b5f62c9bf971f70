#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"
#include "impl/UserToRoomRelationCache.h"

#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QList>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include <sqlite3.h>

using storage_cache_impl::StorageCacheImpl;
using storage_cache_impl::UserToRoomRelationCache;

namespace {

constexpr int SliceRows = StorageCacheImpl::MembershipLoadSliceRows;
// Every account is a member of room 1, the first ten of room 2 as well.
constexpr int AccountCount = 2 * SliceRows + 500;
constexpr int MembershipCount = AccountCount + 10;

// Records every statement that reads the membership table, the rows it handed out and the turn,
// as counted by the test, it ran in. Stops recording when destroyed.
class MembershipReads
{
public:
    struct Read
    {
        QByteArray sql;
        int turn = 0;
        int rows = 0;
    };

    explicit MembershipReads(sqlite3 *database)
        : m_database(database)
    {
        sqlite3_trace_v2(m_database, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &MembershipReads::trace, this);
    }
    ~MembershipReads() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }
    MembershipReads(const MembershipReads &) = delete;
    MembershipReads &operator=(const MembershipReads &) = delete;

    QList<Read> m_reads;
    int m_turn = 0;

private:
    static int trace(unsigned type, void *context, void *statement, void *)
    {
        auto *self = static_cast<MembershipReads *>(context);
        const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
        if (!sql.startsWith("SELECT") || !sql.contains("FROM USER_TO_ROOM_RELATION"))
            return 0;
        if (type == SQLITE_TRACE_STMT)
            self->m_reads.append({sql, self->m_turn, 0});
        else if (!self->m_reads.isEmpty())
            ++self->m_reads.last().rows;
        return 0;
    }

    sqlite3 *m_database;
};

// Runs the event loop a turn at a time until the memberships are held, at most limit turns;
// the number of turns run.
int runTurnsUntilLoaded(UserToRoomRelationCache *cache, MembershipReads *reads, int limit)
{
    int turns = 0;
    while (!cache->isLoaded() && turns < limit) {
        ++reads->m_turn;
        QCoreApplication::processEvents();
        ++turns;
    }
    return turns;
}

// Every account a member of room 1, the first ten of room 2 as well.
void fillStore(SQLiteDatabase *database)
{
    database->exec("BEGIN");
    database->exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
        + QByteArray::number(AccountCount)
        + ") INSERT INTO USER SELECT i, 'u' || i, '', 0, 0, x'', 1, 2 FROM n")
                       .constData());
    database->exec("INSERT INTO ROOM VALUES (1, 0, '', x'', 1, 2), (2, 0, '', x'', 1, 2)");
    database->exec("INSERT INTO USER_TO_ROOM_RELATION SELECT USER_ID, 1, x'' FROM USER");
    database->exec("INSERT INTO USER_TO_ROOM_RELATION SELECT USER_ID, 2, x'' FROM USER WHERE USER_ID <= 10");
    database->exec("COMMIT");
}

// The memberships are read a bounded slice per turn: from the first question the table had to
// answer, and again after a clear. Meanwhile a question reads only what it asks about, and once
// the walk is done the table is not asked again.
TEST(StorageCacheMembershipWalkTest, MembershipsAreReadASlicePerTurn)
{
    test_support::TemporaryFolder folder;
    auto *storage = new StorageImpl(folder.filePath("storage.sqlite"));
    SQLiteDatabase *database = storage->database();
    fillStore(database);
    auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
    auto *memberships = static_cast<UserToRoomRelationCache *>(cache->userToRoomRelationDao());
    MembershipReads reads(database->handle());

    for (const char *round : {"first question", "clear"}) {
        SCOPED_TRACE(round);
        reads.m_reads.clear();
        reads.m_turn = 0;
        if (round == QByteArrayLiteral("clear")) {
            ASSERT_TRUE(memberships->isLoaded());
            cache->clearCache();
        } else {
            EXPECT_EQ(cache->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(7).size(), 2);
            ASSERT_EQ(reads.m_reads.size(), 1);
            EXPECT_EQ(reads.m_reads.at(0).rows, 2) << "the question read more than its user's rows";
        }
        EXPECT_FALSE(memberships->isLoaded());
        const int turns = runTurnsUntilLoaded(memberships, &reads, 50);
        ASSERT_TRUE(memberships->isLoaded()) << "the walk did not end in " << turns << " turns";

        QList<int> walkTurns;
        int walkedRows = 0;
        for (const MembershipReads::Read &read : std::as_const(reads.m_reads)) {
            EXPECT_LE(read.rows, SliceRows) << read.sql.constData();
            if (read.turn > 0) {
                EXPECT_TRUE(walkTurns.isEmpty() || walkTurns.constLast() < read.turn)
                    << "two slices in turn " << read.turn;
                walkTurns.append(read.turn);
                walkedRows += read.rows;
            }
        }
        EXPECT_EQ(walkedRows, MembershipCount);
        EXPECT_EQ(walkTurns.size(), MembershipCount / SliceRows + 1);
    }

    // Held: answered from memory.
    reads.m_reads.clear();
    EXPECT_EQ(cache->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(1).size(), AccountCount);
    EXPECT_EQ(cache->userToRoomRelationDao()->selectCoMemberUserIdsByUserId(3).size(), AccountCount);
    EXPECT_TRUE(reads.m_reads.isEmpty());
}

// A walk of its own over every membership is answered from what the cache's walk holds, and from
// the table only beyond it: nothing once every membership is held, the same memberships in the
// same order either way.
TEST(StorageCacheMembershipWalkTest, AWalkIsAnsweredFromWhatTheCacheHolds)
{
    test_support::TemporaryFolder folder;
    auto *storage = new StorageImpl(folder.filePath("storage.sqlite"));
    SQLiteDatabase *database = storage->database();
    fillStore(database);
    const QList<UserToRoomRelation> table
        = storage->userToRoomRelationDao()->selectAllUserToRoomRelations().relations();
    ASSERT_EQ(table.size(), MembershipCount);
    auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
    auto *memberships = static_cast<UserToRoomRelationCache *>(cache->userToRoomRelationDao());
    constexpr qint64 Below = std::numeric_limits<qint64>::min();

    // Half a slice past what the cache's first slice holds: only that half from the table.
    ASSERT_FALSE(memberships->loadNextSlice(SliceRows));
    {
        MembershipReads reads(database->handle());
        const UserToRoomRelationSet first
            = memberships->selectUserToRoomRelationsAfter(Below, Below, SliceRows + SliceRows / 2);
        EXPECT_EQ(first.relations(), table.mid(0, SliceRows + SliceRows / 2));
        ASSERT_EQ(reads.m_reads.size(), 1);
        EXPECT_EQ(reads.m_reads.at(0).rows, SliceRows / 2);
    }

    // The rest of the table in slices: a walk that never ends fails here instead of looping.
    constexpr int MostSlices = MembershipCount / SliceRows + 2;
    int loadedSlices = 1;
    while (!memberships->loadNextSlice(SliceRows)) {
        ASSERT_LT(++loadedSlices, MostSlices)
            << "the membership walk was not complete after " << loadedSlices << " slices of " << SliceRows
            << " rows for a table of " << MembershipCount;
    }
    MembershipReads reads(database->handle());
    QList<UserToRoomRelation> walked;
    qint64 afterUserId = Below;
    qint64 afterRoomId = Below;
    for (int slice = 0; slice < 10; ++slice) {
        const UserToRoomRelationSet next
            = memberships->selectUserToRoomRelationsAfter(afterUserId, afterRoomId, SliceRows);
        walked.append(next.relations());
        if (next.size() < SliceRows)
            break;
        afterUserId = next.relations().constLast().userId();
        afterRoomId = next.relations().constLast().roomId();
    }
    EXPECT_EQ(walked, table);
    EXPECT_TRUE(reads.m_reads.isEmpty()) << "a walk over held memberships read the table";
}

} // namespace
