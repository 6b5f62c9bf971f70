#include "CommittedSessionRows.h"
#include "Engine.h"
#include "PresenceTestSupport.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TransactionOutcome.h"
#include "UserSessionSnapshotEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "session_info/UserSessionSnapshotSaver.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// A save that meets a stray row (its id in another form than the one written) of a live session
// writes the session's proper row in its place; of a session whose end is under way it writes
// none: that end was answered once its row was gone, and a row committed now would bring the
// session back after a crash. Both stray rows are in the file when the save reads its first page,
// in the turn of the end: they are written there by hand, after the end's own delete, as rows
// that the end did not reach. The file is read at every COMMIT until the ended session is gone.
TEST(UserSessionSaveEndingSessionTest, ASessionEndingDuringASaveGetsNoRowFromItsStray)
{
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    presence_test::PresenceTestServer server(folder.path());
    server.createUser(1);
    auto *preserver
        = server.server()->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(preserver, nullptr);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return preserver->isRestoreFinished(); }));
    const QPointer<UserSession> ending = server.createSession(1, ClientType::Web);
    const QPointer<UserSession> kept = server.createSession(1, ClientType::Web);
    const QByteArray endingId = ending->userSessionId();
    const QByteArray keptId = kept->userSessionId();
    server.finishTurn();

    QList<int> endingRowsAtCommits;
    QObject context;
    QObject::connect(server.engine(), &Engine::transactionOutcome, &context, [&](TransactionOutcome outcome) {
        EXPECT_EQ(outcome, TransactionOutcome::Committed);
        endingRowsAtCommits.append(storage_test::committedSessionRowCount(server.database(), endingId));
    });
    server.pool()->endUserSession(ending);
    ASSERT_TRUE(server.pool()->isUserSessionEnding(ending));
    // A row of each session with its id as an upper-case blob; the kept session's row as written
    // goes.
    for (const QByteArray &id : {endingId, keptId}) {
        server.database()->exec(
            QStringLiteral("DELETE FROM USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID = x'%1'; "
                           "INSERT INTO USER_SESSION_SNAPSHOT VALUES (x'%2', 1, x'', 0)")
                .arg(QString::fromLatin1(id.toHex().toHex()),
                    QString::fromLatin1(id.toHex().toUpper().toHex())));
    }
    // Held after its first slice, whose writes are then committed on their own: what a crash
    // right after that COMMIT would leave.
    std::function<void()> heldSlice;
    preserver->saver()->setSliceScheduler(
        [&heldSlice](std::function<void()> nextSlice) { heldSlice = std::move(nextSlice); });
    preserver->saveAllUserSessionSnapshots();
    EXPECT_TRUE(
        server.engine()->userSessionSnapshotEngine()->userSessionSnapshotByUserSessionId(endingId).isNull())
        << "the ending session got a row from its stray";
    EXPECT_FALSE(
        server.engine()->userSessionSnapshotEngine()->userSessionSnapshotByUserSessionId(keptId).isNull())
        << "the live session's proper row was not written";

    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !endingRowsAtCommits.isEmpty(); }));
    preserver->saver()->setSliceScheduler({});
    if (heldSlice)
        std::exchange(heldSlice, {})();
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return ending.isNull() && !preserver->saver()->isRunning(); }));
    server.finishTurn();
    ASSERT_FALSE(endingRowsAtCommits.isEmpty());
    EXPECT_EQ(endingRowsAtCommits, QList<int>(endingRowsAtCommits.size(), 0))
        << "rows of the ended session in the file at each COMMIT";
    EXPECT_EQ(storage_test::committedSessionRowCount(server.database(), keptId), 1);
}

} // namespace
