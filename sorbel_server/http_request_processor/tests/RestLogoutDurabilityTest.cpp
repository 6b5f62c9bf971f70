#include "support/HttpTestServer.h"

#include "CommittedSessionRows.h"
#include "Engine.h"
#include "HttpRequestContext.h"
#include "HttpRequestProcessor.h"
#include "HttpServer.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <utility>

namespace {

// POST /api/v1/logout is answered only once the Web session's stored row is deleted on disk:
// the file is read at the moment the response is released to its connection (at once when the
// commit release gate lets it through within the request's handling, else when the gate
// releases it after the COMMIT).
TEST(RestLogoutDurabilityTest, TheSessionsRowIsGoneFromTheFileWhenTheLogoutIsAnswered)
{
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    http_test::HttpTestServer server(folder.path());
    server.createUser(1);
    UserSession *session = server.createSession(1, ClientType::Web);
    const QByteArray sessionId = session->userSessionId();
    server.finishTurn();
    ASSERT_EQ(storage_test::committedSessionRowCount(server.database(), sessionId), 1);

    auto *httpServer = server.httpRequestProcessor()->findChild<HttpServer *>();
    ASSERT_NE(httpServer, nullptr);
    CommitReleaseGate *gate = server.server()->commitReleaseGate();
    int releases = 0;
    int rowsAtRelease = -1;
    const auto check = [&] {
        ++releases;
        rowsAtRelease = storage_test::committedSessionRowCount(server.database(), sessionId);
    };
    // Connected after the request processor: its handling of the request has run.
    QObject::connect(httpServer, &HttpServer::httpRequest, httpServer, [&](HttpRequestContext *context) {
        if (gate->heldReleaseCount() == 0) {
            check();
            return;
        }
        QObject::connect(context, &HttpRequestContext::responseReady, httpServer, check);
    });

    const http_test::CurlResult loggedOut = server.curl({"-X", "POST", server.url("/api/v1/logout"), "-H",
        "Cookie: SorbelUserSessionId=" + QString::fromLatin1(sessionId.toHex())});
    EXPECT_EQ(loggedOut.status, 200) << loggedOut.body.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(loggedOut.body).object(), QJsonObject({{"httpStatusCode", 200}}));
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(rowsAtRelease, 0) << "rows of the logged-out session in the file when the answer left";
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return !server.server()->userSessionPool()->hasUserSession(sessionId); }));
}

// How a stored row holds its session id: as written (lower-case hex in a blob), or in a form
// that a file written by other means may hold and that a restore still reads as that session.
struct StoredIdForm
{
    const char *name;
    // The SQL that turns the stored blob USER_SESSION_ID into the form; empty: as written.
    const char *idExpression;
};

// A logout of a stored Web session that the restore after a restart, held between two of its
// slices, has not brought back yet ends it: the answer leaves once its row is gone from the
// file, and once the restore has run to its end the browser's cookie is refused. The session's
// row holds its id in the form under test.
void logOutASessionStillWaitingInTheRestore(const StoredIdForm &form)
{
    constexpr qint64 otherUserCount = 5;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray sessionId = UserSession::newUserSessionId();
    // Its hex digits begin and end with a letter: a form with only the first two digits in upper
    // case holds both cases.
    sessionId[0] = char(0xab);
    sessionId[sessionId.size() - 1] = char(0xcd);
    {
        http_test::HttpTestServer before(folder.path());
        for (qint64 userId = 1; userId <= 1 + otherUserCount; ++userId)
            before.createUser(userId);
        // Other users' rows first: the restore's first slices read those.
        for (qint64 userId = 2; userId <= 1 + otherUserCount; ++userId) {
            for (int i = 0; i < 2; ++i)
                before.createSession(userId, ClientType::Web);
        }
        before.server()->userSessionPool()->createUserSession(
            1, sessionId, ClientType::Web, QString(), QString(), QByteArray(), false);
        before.finishTurn();
    }
    if (*form.idExpression != '\0') {
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(qPrintable(folder.path() + QStringLiteral("/storage/database.db")), &database),
            SQLITE_OK);
        const QByteArray update = QByteArray("UPDATE USER_SESSION_SNAPSHOT SET USER_SESSION_ID = ")
            + form.idExpression + " WHERE USER_SESSION_ID = x'" + sessionId.toHex().toHex() + "'";
        EXPECT_EQ(sqlite3_exec(database, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(database), 1);
        sqlite3_close(database);
    }

    http_test::HttpTestServer server(folder.path());
    auto *preserver
        = server.server()->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(preserver, nullptr);
    preserver->setRestoreSliceSnapshotCount(2);
    std::function<void()> heldSlice;
    preserver->setRestoreSliceScheduler(
        [&heldSlice](std::function<void()> nextSlice) { heldSlice = std::move(nextSlice); });
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return bool(heldSlice); }));
    server.finishTurn();
    ASSERT_TRUE(preserver->isRestoring());
    ASSERT_FALSE(server.server()->userSessionPool()->hasUserSession(sessionId))
        << "restored before the logout";
    ASSERT_EQ(storage_test::committedSessionRowCount(server.database(), sessionId), 1);

    auto *httpServer = server.httpRequestProcessor()->findChild<HttpServer *>();
    ASSERT_NE(httpServer, nullptr);
    CommitReleaseGate *gate = server.server()->commitReleaseGate();
    int releases = 0;
    int rowsAtRelease = -1;
    const auto check = [&] {
        ++releases;
        rowsAtRelease = storage_test::committedSessionRowCount(server.database(), sessionId);
    };
    const QMetaObject::Connection probe = QObject::connect(
        httpServer, &HttpServer::httpRequest, httpServer, [&](HttpRequestContext *context) {
            if (gate->heldReleaseCount() == 0) {
                check();
                return;
            }
            QObject::connect(context, &HttpRequestContext::responseReady, httpServer, check);
        });
    const QString cookie = "Cookie: SorbelUserSessionId=" + QString::fromLatin1(sessionId.toHex());
    const http_test::CurlResult loggedOut
        = server.curl({"-X", "POST", server.url("/api/v1/logout"), "-H", cookie});
    QObject::disconnect(probe);
    EXPECT_EQ(loggedOut.status, 200) << loggedOut.body.toStdString();
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(rowsAtRelease, 0) << "rows of the logged-out session in the file when the answer left";

    preserver->setRestoreSliceScheduler({});
    std::exchange(heldSlice, {})();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return preserver->isRestoreFinished(); }));
    server.finishTurn();
    EXPECT_EQ(storage_test::committedSessionRowCount(server.database(), sessionId), 0);
    EXPECT_EQ(server.server()->userSessionPool()->userSessionCount(), 2 * otherUserCount);
    const http_test::CurlResult status = server.curl({server.url("/api/v1/status"), "-H", cookie});
    EXPECT_EQ(status.status, 401) << "a session logged out during the restore came back: "
                                  << status.body.toStdString();
}

TEST(RestLogoutDurabilityTest, ALogoutEndsASessionStillWaitingInTheRestore)
{
    for (const StoredIdForm &form :
        {StoredIdForm {"as written", ""},
            StoredIdForm {"upper case", "CAST(upper(CAST(USER_SESSION_ID AS TEXT)) AS BLOB)"},
            StoredIdForm {"mixed case",
                "CAST(upper(substr(CAST(USER_SESSION_ID AS TEXT), 1, 2)) || substr(CAST(USER_SESSION_ID AS "
                "TEXT), 3) AS BLOB)"},
            StoredIdForm {"as text", "CAST(USER_SESSION_ID AS TEXT)"},
            StoredIdForm {"upper-case text", "upper(CAST(USER_SESSION_ID AS TEXT))"},
            StoredIdForm {"mixed-case text",
                "upper(substr(CAST(USER_SESSION_ID AS TEXT), 1, 2)) || substr(CAST(USER_SESSION_ID AS TEXT), "
                "3)"}}) {
        SCOPED_TRACE(form.name);
        logOutASessionStillWaitingInTheRestore(form);
    }
}

} // namespace
