#include "Engine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/QuietDebugMessages.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>

namespace {

using client_server_protocol::NetworkMessageType;

struct StoredRow
{
    QByteArray userSessionId;
    qint64 userId = 0;
    ClientType clientType;
    QString clientDeviceToken;
    qint64 lastAccessUtcMillis = 0;
};

// Stored as the storage stores them, straight into the table in one transaction.
void insertSnapshotRows(sqlite3 *database, const std::vector<StoredRow> &rows)
{
    ASSERT_EQ(sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(database,
                  "INSERT INTO USER_SESSION_SNAPSHOT (USER_SESSION_ID, USER_ID, PROPERTIES, "
                  "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS) VALUES (?, ?, ?, ?)",
                  -1, &insert, nullptr),
        SQLITE_OK);
    for (const StoredRow &row : rows) {
        const QByteArray idHex = row.userSessionId.toHex();
        const QByteArray properties = UserSessionSnapshotProperties(row.clientType, row.clientDeviceToken,
            QString(), QByteArray(), false, UserPushNotificationOptions())
                                          .toByteArray();
        sqlite3_bind_blob(insert, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, row.userId);
        sqlite3_bind_blob(insert, 3, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, row.lastAccessUtcMillis);
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

qint64 storedRowCount(sqlite3 *database)
{
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(database, "SELECT COUNT(*) FROM USER_SESSION_SNAPSHOT", -1, &count, nullptr);
    const qint64 value = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    return value;
}

// The snapshot rows (rows of more than one column, from statements on the snapshot table other
// than its counts) that SQLite hands out on the connection while a restore slice runs (the first
// one's turn from its start), per slice; the rows read between slices (for lookups) apart.
class SliceRowCounter
{
public:
    SliceRowCounter(sqlite3 *database, UserSessionPreserver *preserver)
        : m_database(database)
        , m_preserver(preserver)
    {
        sqlite3_trace_v2(database, SQLITE_TRACE_ROW, &SliceRowCounter::onRow, this);
        QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, preserver,
            [this](int slice) { m_lastFinishedSlice = slice; });
    }
    ~SliceRowCounter() { sqlite3_trace_v2(m_database, 0, nullptr, nullptr); }

    const std::map<int, qint64> &rowsBySlice() const { return m_rowsBySlice; }
    qint64 rowsBetweenSlices() const { return m_rowsBetweenSlices; }

private:
    static int onRow(unsigned, void *context, void *statement, void *)
    {
        auto *self = static_cast<SliceRowCounter *>(context);
        auto *row = static_cast<sqlite3_stmt *>(statement);
        if (sqlite3_column_count(row) < 2 || std::strstr(sqlite3_sql(row), "USER_SESSION_SNAPSHOT") == nullptr
            || std::strncmp(sqlite3_sql(row), "SELECT COUNT(", 13) == 0)
            return 0;
        // What the restore reads before its first slice is read on that slice's turn.
        const int slice = std::max(1, self->m_preserver->restoreSliceCount());
        if (slice > self->m_lastFinishedSlice)
            ++self->m_rowsBySlice[slice];
        else
            ++self->m_rowsBetweenSlices;
        return 0;
    }

    sqlite3 *m_database;
    UserSessionPreserver *m_preserver;
    int m_lastFinishedSlice = 0;
    std::map<int, qint64> m_rowsBySlice;
    qint64 m_rowsBetweenSlices = 0;
};

// A start over 100,000 stored sessions of 10,000 users, spread over the table as the periodic
// rewrite leaves them. The restore runs in slices, none of which reads more than a page of
// rows; meanwhile a desktop client logs in and pings and a phone comes back with its stored
// session, and each is answered between slices while sessions are still waiting. Every stored
// session comes back exactly once, but those beyond the bound of their kind, whose rows go.
TEST(StoredSessionRestoreTest, HundredThousandStoredSessionsComeBackInSlicesWhileClientsAreServed)
{
    constexpr int userCount = 10000;
    constexpr int storedCount = 100000;
    // 64 sessions of each kind per user; a slice reads a page of 500 rows at most.
    constexpr int bound = 64;
    constexpr int pageSize = 500;
    constexpr int loginUserWebCount = 100;
    constexpr int loginUserDeviceCount = 80;
    const QString password = QStringLiteral("Pw-restore-17");
    // Each of the 100,000 sessions logs a debug line when it is made and one when it goes; the
    // test's own lines and every warning still show.
    const test_support::QuietDebugMessages quiet;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();

    // The login user (1) holds more stored sessions of each kind than the bound; the others ten
    // or so each, Web and phones by turns.
    std::vector<StoredRow> rows;
    rows.reserve(storedCount);
    QSet<QByteArray> keptOfLoginUser;
    for (int i = 0; i < loginUserWebCount + loginUserDeviceCount; ++i) {
        const bool isWeb = i < loginUserWebCount;
        const int age = isWeb ? i : i - loginUserWebCount;
        rows.push_back({UserSession::newUserSessionId(), 1, isWeb ? ClientType::Web : ClientType::Android,
            isWeb ? QString() : QStringLiteral("device-1-%1").arg(i), now - age * 1000});
        if (age < bound)
            keptOfLoginUser.insert(rows.back().userSessionId);
    }
    for (int i = 0; rows.size() < size_t(storedCount); ++i) {
        const qint64 userId = 2 + i % (userCount - 1);
        const bool isWeb = (i / (userCount - 1)) % 2 == 0;
        rows.push_back(
            {UserSession::newUserSessionId(), userId, isWeb ? ClientType::Web : ClientType::Android,
                isWeb ? QString() : QStringLiteral("device-%1").arg(i), now - (i % 600) * 1000});
    }
    std::mt19937 random(17);
    std::shuffle(rows.begin(), rows.end(), random);
    // The phone that comes back: the last row of the table, so the walk reaches it last.
    auto returning = std::find_if(rows.rbegin(), rows.rend(),
        [](const StoredRow &row) { return row.userId != 1 && row.clientType == ClientType::Android; });
    ASSERT_NE(returning, rows.rend());
    const StoredRow returningPhone = *returning;
    const int expectedRestoredCount
        = storedCount - (loginUserWebCount - bound) - (loginUserDeviceCount - bound);

    {
        processor_test::ProcessorTestServer first(folder.path());
        const qint64 created = QDateTime::currentMSecsSinceEpoch();
        first.engine()->userEngine()->createUser(User(1, QStringLiteral("user1"),
            User::hashPassword(password), UserStatus::Active, false, UserProperties(), created, created));
        for (qint64 userId = 2; userId <= userCount; ++userId)
            first.createUser(userId);
        first.finishTurn();
        insertSnapshotRows(first.database()->handle(), rows);
        ASSERT_EQ(storedRowCount(first.database()->handle()), storedCount);
    }

    QElapsedTimer clock;
    clock.start();
    processor_test::ProcessorTestServer server(folder.path());
    UserSessionPreserver *preserver
        = server.server()->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(preserver, nullptr);
    QStringList events;
    int restoredCount = -1;
    qint64 createdCount = 0;
    QSet<QByteArray> createdIds;
    QObject::connect(preserver, &UserSessionPreserver::restoreSliceFinished, preserver,
        [&events](int slice) { events.append(QStringLiteral("slice %1").arg(slice)); });
    QObject::connect(preserver, &UserSessionPreserver::restoreFinished, preserver, [&](int count) {
        restoredCount = count;
        events.append(QStringLiteral("finished"));
    });
    QObject::connect(
        server.pool(), &UserSessionPool::userSessionCreated, preserver, [&](UserSession *session) {
            ++createdCount;
            createdIds.insert(session->userSessionId());
        });
    const SliceRowCounter rowCounter(server.database()->handle(), preserver);

    // Each answer is noted on the turn it arrives, with whether sessions were still waiting.
    const auto answered = [&](processor_test::FrameTestClient &client, NetworkMessageType type,
                              const QString &name) -> QSharedPointer<client_server_protocol::NetworkMessage> {
        // A client whose connection is gone waits for nothing more.
        const bool isAnswered
            = test_support::runEventLoopUntil(
                  [&] { return !client.receivedOf(type).isEmpty() || client.connection() == nullptr; },
                  600000)
            && !client.receivedOf(type).isEmpty();
        EXPECT_TRUE(isAnswered) << name.toStdString();
        if (!isAnswered)
            return nullptr;
        events.append(name
            + (preserver->isRestoring() ? QStringLiteral(" while restoring")
                                        : QStringLiteral(" after the restore")));
        return client.receivedOf(type).first();
    };

    processor_test::FrameTestClient desktop(&server);
    desktop.send(client_server_protocol::LoginRequest(
        7, QStringLiteral("user1"), password, ClientType::LinuxDesktop, QString(), true));
    const auto login = answered(desktop, NetworkMessageType::LoginResponse, QStringLiteral("login"));
    desktop.send(client_server_protocol::TcpPingRequest(8, now, 0));
    const auto ping = answered(desktop, NetworkMessageType::TcpPingResponse, QStringLiteral("ping"));
    processor_test::FrameTestClient phone(&server);
    phone.send(client_server_protocol::InitConnectionRequest(9, returningPhone.userSessionId));
    const auto init = answered(phone, NetworkMessageType::InitConnectionResponse, QStringLiteral("phone"));
    // As long as the restore goes on, slice after slice: its pace is the machine's.
    ASSERT_TRUE(test_support::runEventLoopWhileProgressing([&] { return restoredCount >= 0; },
        [&] { return qint64(preserver->restoreSliceCount()) + preserver->restoreRowsRead(); }));
    std::cout << "restore of " << storedCount << " stored sessions over " << userCount
              << " users: " << clock.elapsed() << " ms, " << preserver->restoreSliceCount() << " slices\n";

    ASSERT_NE(login, nullptr);
    ASSERT_NE(ping, nullptr);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(login.staticCast<client_server_protocol::LoginResponse>()->status(),
        client_server_protocol::LoginResponseStatus::Success);
    EXPECT_EQ(init.staticCast<client_server_protocol::InitConnectionResponse>()->status(),
        client_server_protocol::InitConnectionResponse::Status::Success);
    ASSERT_NE(phone.connection(), nullptr);
    EXPECT_EQ(phone.connection()->userSessionId(), returningPhone.userSessionId);

    // Answered between slices while sessions were waiting; the restore ended with a slice.
    const qsizetype loginAt = events.indexOf(QStringLiteral("login while restoring"));
    const qsizetype pingAt = events.indexOf(QStringLiteral("ping while restoring"));
    const qsizetype phoneAt = events.indexOf(QStringLiteral("phone while restoring"));
    const qsizetype finishedAt = events.indexOf(QStringLiteral("finished"));
    EXPECT_GT(loginAt, 0) << events.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(events.at(0).startsWith(QStringLiteral("slice ")));
    EXPECT_LT(loginAt, pingAt);
    EXPECT_LT(pingAt, phoneAt);
    EXPECT_LT(phoneAt, finishedAt);
    EXPECT_TRUE(events.at(finishedAt - 1).startsWith(QStringLiteral("slice ")));
    EXPECT_GT(preserver->restoreSliceCount(), storedCount / pageSize);

    // The most rows a slice read: one whole page, never more.
    qint64 mostRowsInASlice = 0;
    qint64 rowsInSlices = 0;
    for (const auto &[slice, count] : rowCounter.rowsBySlice()) {
        mostRowsInASlice = std::max(mostRowsInASlice, count);
        rowsInSlices += count;
    }
    EXPECT_EQ(mostRowsInASlice, pageSize);
    EXPECT_GE(rowsInSlices + rowCounter.rowsBetweenSlices(), storedCount);

    // Each stored session once (the desktop's is the one more), the login user's newest of each
    // kind only, and the rows of the others gone.
    EXPECT_EQ(restoredCount, expectedRestoredCount);
    EXPECT_EQ(createdCount, expectedRestoredCount + 1);
    EXPECT_EQ(createdIds.size(), createdCount);
    EXPECT_EQ(server.pool()->userSessionCount(), expectedRestoredCount + 1);
    QSet<QByteArray> loginUserStored;
    for (const UserSession *session : server.pool()->userSessionsByUserId(1)) {
        if (session->clientType() != ClientType::LinuxDesktop)
            loginUserStored.insert(session->userSessionId());
    }
    EXPECT_EQ(loginUserStored, keptOfLoginUser);
    server.finishTurn();
    EXPECT_EQ(storedRowCount(server.database()->handle()), expectedRestoredCount);
}

} // namespace
