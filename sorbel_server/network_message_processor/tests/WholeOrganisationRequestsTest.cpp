#include "Engine.h"
#include "SQLiteDatabase.h"
#include "User.h"
#include "UserEngine.h"
#include "UserListFilters.h"
#include "UserPictureEngine.h"
#include "UserPictureProperties.h"
#include "UserSet.h"
#include "UsersToRoomsChart.h"
#include "core/Response.h"
#include "presence_status/PresenceStatusesRequest.h"
#include "presence_status/PresenceStatusesResponse.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/UserTableReads.h"
#include "test_support/TemporaryFolder.h"
#include "user/search/SearchUserRequest.h"
#include "user/search/SearchUserResponse.h"
#include "user_picture/UserPicturesChecksumRequest.h"
#include "user_picture/UserPicturesChecksumResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace csp = client_server_protocol;
using processor_test::UserTableReads;

constexpr qint64 FirstUserId = 100;
constexpr int AccountCount = 3000;
// An administrator; user 101 is not one.
constexpr qint64 AdminUserId = FirstUserId;

QList<qint64> idsOf(const QList<User> &users)
{
    QList<qint64> ids;
    for (const User &user : users)
        ids.append(user.userId());
    return ids;
}

// The requests whose answer covers every account read the accounts a slice at a time, each
// slice in a turn of its own: on a store of a few thousand accounts, with the user cache
// emptied before each request, no read of the user table hands out more than a slice, and each
// answer is the one a read of every account at once gives.
TEST(WholeOrganisationRequestsTest, EveryAccountIsReadASliceAtATime)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    sqlite3 *database = server.database()->handle();
    ASSERT_TRUE(UserTableReads::insertAccounts(database, FirstUserId, AccountCount, AdminUserId));
    server.createRoom(10, {AdminUserId, 101});
    server.engine()->userPictureEngine()->createOrUpdateUserPicture(
        3000, QByteArray("picture"), UserPictureProperties());
    server.finishTurn();
    processor_test::HandlerRunner runner(server.processor());

    struct Case
    {
        const char *name;
        std::function<std::unique_ptr<csp::Response>()> run;
        // Whether the request walks every account: in slices of 1000, at least four for these
        // accounts (the last finds fewer than it asks for), whatever the cache's own reload after
        // the clear took over. Otherwise it reads single accounts only.
        bool walks;
        std::function<void(const csp::Response &response, const UserSet &everyAccount)> check;
    };
    const QString phrase = QStringLiteral("member29");
    const Case cases[] = {
        {"search", [&] { return runner.run(csp::SearchUserRequest(1, phrase), 101, {}); }, true,
            [&](const csp::Response &response, const UserSet &everyAccount) {
                const QList<qint64> found
                    = idsOf(static_cast<const csp::SearchUserResponse &>(response).foundUsers());
                EXPECT_EQ(found, idsOf(searchUsers(everyAccount.users(), phrase, 10)));
                EXPECT_EQ(found, (QList<qint64> {290, 291, 292, 293, 294, 295, 296, 297, 298, 299}));
            }},
        {"presence statuses of every account",
            [&] { return runner.run(csp::PresenceStatusesRequest(2, {}), AdminUserId, {}); }, true,
            [](const csp::Response &response, const UserSet &everyAccount) {
                const auto &statuses = static_cast<const csp::PresenceStatusesResponse &>(response);
                EXPECT_EQ(statuses.presenceStatuses().keys(), everyAccount.userIds().values());
            }},
        {"presence statuses of some accounts",
            [&] {
                return runner.run(csp::PresenceStatusesRequest(3, {150, 99999}), AdminUserId, {});
            },
            false,
            [](const csp::Response &response, const UserSet &) {
                const auto &statuses = static_cast<const csp::PresenceStatusesResponse &>(response);
                EXPECT_EQ(statuses.presenceStatuses().keys(), (QList<qint64> {150}));
            }},
        {"picture checksums", [&] { return runner.run(csp::UserPicturesChecksumRequest(4), 101, {}); }, true,
            [&](const csp::Response &response, const UserSet &everyAccount) {
                const auto &checksums = static_cast<const csp::UserPicturesChecksumResponse &>(response);
                const QByteArray all = server.engine()->userPictureEngine()->userPictureLastModifiedByUserIds(
                    everyAccount.userIds());
                EXPECT_EQ(checksums.allUserPicturesChecksum(), all);
                EXPECT_NE(checksums.allUserPicturesChecksum(), checksums.byMutualRoomsUserPicturesChecksum());
            }},
        {"an administrator's chart",
            [&] { return runner.run(csp::UsersToRoomsChartRequest(5, QByteArray()), AdminUserId, {}); }, true,
            [](const csp::Response &response, const UserSet &everyAccount) {
                const UsersToRoomsChart chart
                    = static_cast<const csp::UsersToRoomsChartResponse &>(response).chart();
                EXPECT_EQ(chart.userIdToLastModifiedPairs().keys(), everyAccount.userIds().values());
                EXPECT_EQ(chart.userIdToLastModifiedPairs().value(2000), 4000);
                EXPECT_EQ(chart.roomIdToLastModifiedPairs().keys(), QList<qint64> {10});
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.engine()->clearStorageCache();
        std::unique_ptr<csp::Response> response;
        {
            const UserTableReads reads(database);
            response = c.run();
            EXPECT_LE(reads.mostRows(), 1000) << "a read of the user table took more than a slice";
            if (c.walks)
                EXPECT_GE(reads.countOf(UserTableReads::SliceSql), 4);
            for (const UserTableReads::Read &read : reads.reads()) {
                if (read.sql != UserTableReads::SliceSql)
                    EXPECT_LE(read.rows, 1) << read.sql.constData();
            }
        }
        ASSERT_NE(response, nullptr);
        c.check(*response, server.engine()->userEngine()->allUsers());
    }
}

} // namespace
