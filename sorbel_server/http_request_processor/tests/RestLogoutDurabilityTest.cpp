#include "support/HttpTestServer.h"

#include "Engine.h"
#include "HttpRequestContext.h"
#include "HttpRequestProcessor.h"
#include "HttpServer.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// The committed rows stored for the session id, read with a connection of its own.
int storedRowCount(sqlite3 *serverConnection, const QByteArray &userSessionId)
{
    sqlite3 *database = nullptr;
    EXPECT_EQ(sqlite3_open_v2(
                  sqlite3_db_filename(serverConnection, "main"), &database, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    sqlite3_busy_timeout(database, 30000);
    sqlite3_stmt *select = nullptr;
    sqlite3_prepare_v2(database,
        "SELECT COUNT(*) FROM USER_SESSION_SNAPSHOT WHERE CAST(USER_SESSION_ID AS BLOB) = ?", -1, &select,
        nullptr);
    const QByteArray idHex = userSessionId.toHex();
    sqlite3_bind_blob(select, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
    const int count = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : -1;
    sqlite3_finalize(select);
    sqlite3_close(database);
    return count;
}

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
    sqlite3 *serverConnection = server.database()->handle();
    ASSERT_EQ(storedRowCount(serverConnection, sessionId), 1);

    auto *httpServer = server.httpRequestProcessor()->findChild<HttpServer *>();
    ASSERT_NE(httpServer, nullptr);
    CommitReleaseGate *gate = server.server()->commitReleaseGate();
    int releases = 0;
    int rowsAtRelease = -1;
    const auto check = [&] {
        ++releases;
        rowsAtRelease = storedRowCount(serverConnection, sessionId);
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

} // namespace
