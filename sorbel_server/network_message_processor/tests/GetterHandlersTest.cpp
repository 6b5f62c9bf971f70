/*
 * Checks the requests that read rooms, users, pictures, picture checksums, intercom summaries and
 * the users-to-rooms chart, mostly for how the answer depends on who asks. The fixture extends a
 * ready-made test world with a second room and two more users. Each test changes engine or session
 * state directly, sends a request on behalf of a user id through the typed run helper, and
 * compares the response with values it works out itself. No network client is involved.
 */
#include "Engine.h"
#include "RoomHandlerTestWorld.h"
#include "RoomPicture.h"
#include "RoomPictureEngine.h"
#include "ServerPropertyEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserPicture.h"
#include "UserPictureEngine.h"
#include "room/RoomsByRoomIdsRequest.h"
#include "room/RoomsByRoomIdsResponse.h"
#include "room_picture/RoomPictureRequest.h"
#include "room_picture/RoomPictureResponse.h"
#include "room_picture/RoomPicturesChecksumRequest.h"
#include "room_picture/RoomPicturesChecksumResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user/search/UsersByUserIdsRequest.h"
#include "user/search/UsersByUserIdsResponse.h"
#include "user_intercom/UserIntercomSummariesRequest.h"
#include "user_intercom/UserIntercomSummariesResponse.h"
#include "user_picture/UserPictureRequest.h"
#include "user_picture/UserPictureResponse.h"
#include "user_picture/UserPicturesChecksumRequest.h"
#include "user_picture/UserPicturesChecksumResponse.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace getter_handler_tests {

using room_handler_test::RoomHandlerTestWorld;
namespace csp = client_server_protocol;

// Foreign as seen by users 1 and 2. User 3 belongs to it, which lets the first test check the same
// rule from the other side.
constexpr qint64 ForeignRoomId = 20;
constexpr qint64 LonelyUserId = 5;

// RoomHandlerTestWorld's users 1 (administrator) and 2 in room 10 and user 3 (administrator),
// plus room 20 of users 3 and 4 and user 5 in no room. Users 2 and 4 carry personal details.
class GetterHandlersTest : public ::testing::Test
{
protected:
    // Only users 4 and 5 are added, as the world brings the first three. The test at the id cap
    // relies on the total of five.
    void SetUp() override
    {
        m_world = std::make_unique<RoomHandlerTestWorld>(m_folder.path());
        m_world->server()->createUser(4);
        m_world->server()->createUser(LonelyUserId);
        m_world->server()->createRoom(ForeignRoomId, {3, 4});
        // The user and its properties are changed as local objects, so the properties go back into
        // the user and the user back into the engine. User 4, for instance, ends up with the job
        // title "title4".
        for (const qint64 userId : {2, 4}) {
            User user = users()->userByUserId(userId);
            UserProperties properties = user.properties();
            properties.m_jobTitle = QStringLiteral("title%1").arg(userId);
            properties.setEmailAddress(QStringLiteral("user%1@example.org").arg(userId));
            user.setProperties(properties);
            users()->updateUser(user);
        }
        m_world->settle();
    }

    // The world works in the temporary folder, so it is taken down while the folder still exists.
    void TearDown() override { m_world.reset(); }

    RoomHandlerTestWorld &world() { return *m_world; }
    UserEngine *users() { return m_world->engine()->userEngine(); }

    // Runs a request as the given user and returns the response as the expected type. A response
    // of another type, or none, is recorded as a failure and gives null, so callers assert on the
    // pointer before they read from it.
    template<typename ResponseType>
    std::unique_ptr<ResponseType> run(const csp::Request &request, qint64 requesterUserId)
    {
        std::unique_ptr<csp::Response> response = m_world->run(request, requesterUserId);
        auto *typed = dynamic_cast<ResponseType *>(response.get());
        EXPECT_NE(typed, nullptr) << request.toString().toStdString();
        if (typed == nullptr)
            return nullptr;
        // Ownership is given up only after the cast has succeeded. On the failure path above, the
        // unique_ptr still owns the response and deletes it.
        response.release();
        EXPECT_EQ(typed->requestId(), request.requestId());
        return std::unique_ptr<ResponseType>(typed);
    }

    // Reads the whole set of basic permissions, changes one field and writes the set back, so the
    // other basic permissions keep their values.
    void setBasicPersonalDetailsRight(const PermissionState &state)
    {
        GlobalPermissions basic = m_world->engine()->serverPropertyEngine()->basicGlobalPermissions();
        basic.m_canSeeOtherUsersPropertiesPersonalDetails = state;
        m_world->engine()->serverPropertyEngine()->setBasicGlobalPermissions(basic);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RoomHandlerTestWorld> m_world;
};

// Both ends are included: a count of 10001 gives the ids 1 to 10001, one more than the cap under
// test.
FlatSet<qint64> idsFrom1To(qint64 count)
{
    QList<qint64> ids;
    for (qint64 id = 1; id <= count; ++id)
        ids.append(id);
    return FlatSet<qint64>(ids);
}

// The picture-modification checksum of the given (id, last modified) pairs, in id order.
QByteArray pictureChecksum(const QList<QPair<qint64, qint64>> &pairs)
{
    // Each pair adds 16 bytes, the id and then the time, with no separator. The digest depends on
    // the order, so callers must list the pairs by ascending id. An empty list gives the SHA-1 of
    // no data, the value the tests expect when there are no pictures.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const auto &pair : pairs) {
        for (const qint64 value : {pair.first, pair.second}) {
            // Fixes the byte order, so the expected digest does not depend on the machine that
            // runs the test.
            const qint64 littleEndian = qToLittleEndian(value);
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&littleEndian), sizeof(littleEndian)));
        }
    }
    return hash.result();
}

TEST_F(GetterHandlersTest, RoomsByIdsLeavesOutForeignAndMissingRoomsWithTheirMemberships)
{
    // The same three ids are asked for by a member of each room: user 2 must get only room 10 and
    // user 3 only room 20.
    for (const qint64 requester : {2, 3}) {
        SCOPED_TRACE(requester);
        const auto response = run<csp::RoomsByRoomIdsResponse>(
            csp::RoomsByRoomIdsRequest(csp::Request::nextRequestId(),
                FlatSet<qint64>(
                    {RoomHandlerTestWorld::RoomId, ForeignRoomId, RoomHandlerTestWorld::MissingRoomId})),
            requester);
        ASSERT_NE(response, nullptr);
        // Foreign and missing ids are left out silently; they do not turn the answer into an
        // error.
        EXPECT_FALSE(response->error().isError());
        const qint64 ownRoomId = requester == 2 ? RoomHandlerTestWorld::RoomId : ForeignRoomId;
        EXPECT_EQ(response->rooms().roomIds().values(), QList<qint64>({ownRoomId}));
        QList<QPair<qint64, qint64>> memberships;
        for (const UserToRoomRelation &membership : response->userToRoomRelations())
            memberships.append({membership.userId(), membership.roomId()});
        const QList<QPair<qint64, qint64>> expected = requester == 2
            ? QList<QPair<qint64, qint64>> {{1, ownRoomId}, {2, ownRoomId}}
            : QList<QPair<qint64, qint64>> {{3, ownRoomId}, {4, ownRoomId}};
        // The order of memberships in the response is not part of the check, so they are sorted by
        // user id before the comparison.
        std::sort(memberships.begin(), memberships.end());
        EXPECT_EQ(memberships, expected);
    }
}

TEST_F(GetterHandlersTest, UsersByIdsCarryNoHashAndOthersPersonalDetailsOnlyWithTheRight)
{
    // Both rounds run in the same world, so the second one also shows that taking the right away
    // affects the next request.
    for (const PermissionState state : {PermissionState::Granted, PermissionState::Denied}) {
        SCOPED_TRACE(state == PermissionState::Granted ? "granted" : "denied");
        setBasicPersonalDetailsRight(state);
        const auto response = run<csp::UsersByUserIdsResponse>(
            csp::UsersByUserIdsRequest(csp::Request::nextRequestId(), FlatSet<qint64>({4, 2, 1, 99})), 2);
        ASSERT_NE(response, nullptr);
        // The unknown id 99 is dropped without an error. User 4 is returned although user 2 shares
        // no room with that user, so user lookups are not limited by membership as room lookups
        // are.
        EXPECT_EQ(response->users().userIds().values(), QList<qint64>({1, 2, 4}));
        for (const User &user : response->users())
            EXPECT_TRUE(user.passwordHash().isEmpty()) << user.userId();
        // The requester's own details are expected in both rounds; the right governs only those of
        // other users.
        EXPECT_EQ(response->users().userByUserId(2).properties().m_jobTitle, QStringLiteral("title2"));
        const UserProperties other = response->users().userByUserId(4).properties();
        const bool shown = state == PermissionState::Granted;
        EXPECT_EQ(other.m_jobTitle, shown ? QStringLiteral("title4") : QString());
        // When the details are hidden, the address list is expected to hold one empty string, not
        // to be an empty list.
        EXPECT_EQ(
            other.m_emailAddresses, QStringList {shown ? QStringLiteral("user4@example.org") : QString()});
    }
}

TEST_F(GetterHandlersTest, IdListsBeyondTheirCapAreRefused)
{
    // One id above the cap refuses the whole request: the answer has an error and no rooms, rather
    // than the first 10000 ids being served.
    const auto rooms = run<csp::RoomsByRoomIdsResponse>(
        csp::RoomsByRoomIdsRequest(csp::Request::nextRequestId(), idsFrom1To(10001)), 1);
    ASSERT_NE(rooms, nullptr);
    EXPECT_EQ(rooms->error().errorText(), QStringLiteral("Too many ids: 10001; at most 10000"));
    EXPECT_TRUE(rooms->rooms().isEmpty());
    const auto users = run<csp::UsersByUserIdsResponse>(
        csp::UsersByUserIdsRequest(csp::Request::nextRequestId(), idsFrom1To(10001)), 1);
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(users->error().errorText(), QStringLiteral("Too many ids: 10001; at most 10000"));
    EXPECT_TRUE(users->users().isEmpty());

    // Exactly 10000 ids are still accepted. Room 20 lies in that range too but is left out, as
    // user 1 is not a member.
    const auto roomsAtCap = run<csp::RoomsByRoomIdsResponse>(
        csp::RoomsByRoomIdsRequest(csp::Request::nextRequestId(), idsFrom1To(10000)), 1);
    ASSERT_NE(roomsAtCap, nullptr);
    EXPECT_FALSE(roomsAtCap->error().isError());
    EXPECT_EQ(roomsAtCap->rooms().roomIds().values(), QList<qint64>({RoomHandlerTestWorld::RoomId}));
    const auto usersAtCap = run<csp::UsersByUserIdsResponse>(
        csp::UsersByUserIdsRequest(csp::Request::nextRequestId(), idsFrom1To(10000)), 1);
    ASSERT_NE(usersAtCap, nullptr);
    EXPECT_FALSE(usersAtCap->error().isError());
    // The ids 1 to 10000 match just the five users that exist.
    EXPECT_EQ(usersAtCap->users().size(), 5);
}

TEST_F(GetterHandlersTest, PictureAnswersNotFoundNotModifiedOrThePictureForAnyOtherTime)
{
    Engine *engine = world().engine();
    engine->roomPictureEngine()->createOrUpdateRoomPicture(
        RoomHandlerTestWorld::RoomId, QByteArray("room picture"), RoomPictureProperties());
    engine->userPictureEngine()->createOrUpdateUserPicture(
        2, QByteArray("user picture"), UserPictureProperties());
    // The pictures are read back because the cases need the modification times that the engine
    // stored.
    const RoomPicture roomPicture
        = engine->roomPictureEngine()->roomPictureByRoomId(RoomHandlerTestWorld::RoomId);
    const UserPicture userPicture = engine->userPictureEngine()->userPictureByUserId(2);
    ASSERT_FALSE(roomPicture.isNull());
    ASSERT_FALSE(userPicture.isNull());
    const qint64 roomTime = roomPicture.lastModifiedUtcMillis();
    const qint64 userTime = userPicture.lastModifiedUtcMillis();

    // The expected status is 0 when there is no picture, 1 when the client's time equals the
    // stored one, and 2 when the picture is sent.
    struct Case
    {
        const char *name;
        qint64 id;
        qint64 clientTime;
        int expectedStatus;
    };
    // A client time of -1 must not make a missing picture look unmodified. The later time, a
    // minute ahead of the stored one, still gets the picture, because the times are tested for
    // equality and not for which is newer.
    const QList<Case> roomCases {
        {"no picture", ForeignRoomId, 0, 0},
        {"no picture, client holds -1", ForeignRoomId, -1, 0},
        {"same time", RoomHandlerTestWorld::RoomId, roomTime, 1},
        {"earlier time", RoomHandlerTestWorld::RoomId, roomTime - 1, 2},
        {"later time", RoomHandlerTestWorld::RoomId, roomTime + 60000, 2},
    };
    for (const Case &c : roomCases) {
        SCOPED_TRACE(std::string("room, ") + c.name);
        const auto response = run<csp::RoomPictureResponse>(
            csp::RoomPictureRequest(csp::Request::nextRequestId(), c.id, c.clientTime), 2);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(static_cast<int>(response->status()), c.expectedStatus);
        EXPECT_EQ(response->roomId(), c.id);
        // The picture is filled in only for status 2; for the other two the response must hold a
        // default-constructed one.
        EXPECT_EQ(response->roomPicture(), c.expectedStatus == 2 ? roomPicture : RoomPicture());
    }
    // An unknown user, 99, gets the same status as user 4, who exists but has no picture, so the
    // answer does not tell the two apart.
    const QList<Case> userCases {
        {"no picture", 4, 0, 0},
        {"no user", 99, 0, 0},
        {"same time", 2, userTime, 1},
        {"earlier time", 2, userTime - 1, 2},
        {"later time", 2, userTime + 60000, 2},
    };
    for (const Case &c : userCases) {
        SCOPED_TRACE(std::string("user, ") + c.name);
        const auto response = run<csp::UserPictureResponse>(
            csp::UserPictureRequest(csp::Request::nextRequestId(), c.id, c.clientTime), 1);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(static_cast<int>(response->status()), c.expectedStatus);
        EXPECT_EQ(response->userId(), c.id);
        EXPECT_EQ(response->userPicture(), c.expectedStatus == 2 ? userPicture : UserPicture());
    }
}

TEST_F(GetterHandlersTest, RoomPicturesChecksumCoversTheRequestersRoomsOnly)
{
    // Sends a new request as user 2 at each call. A missing response gives an empty array, which
    // differs from the digest of no data and so cannot pass for a user without pictures.
    const auto checksum = [this] {
        const auto response = run<csp::RoomPicturesChecksumResponse>(
            csp::RoomPicturesChecksumRequest(csp::Request::nextRequestId()), 2);
        return response == nullptr ? QByteArray() : response->roomPicturesChecksum();
    };
    RoomPictureEngine *pictures = world().engine()->roomPictureEngine();
    const QByteArray none = checksum();
    // With no pictures the checksum is the SHA-1 of nothing, not an empty value.
    EXPECT_EQ(none, QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1));

    // A foreign room's picture changes nothing.
    pictures->createOrUpdateRoomPicture(ForeignRoomId, QByteArray("foreign"), RoomPictureProperties());
    // User 2 is not in room 20, so its picture must leave the checksum as it was.
    EXPECT_EQ(checksum(), none);

    pictures->createOrUpdateRoomPicture(
        RoomHandlerTestWorld::RoomId, QByteArray("first"), RoomPictureProperties());
    const QByteArray added = checksum();
    const qint64 firstTime = pictures->roomPictureLastModifiedByRoomId(RoomHandlerTestWorld::RoomId);
    EXPECT_EQ(added, pictureChecksum({{RoomHandlerTestWorld::RoomId, firstTime}}));

    // The checksum covers the room id and the modification time but not the image data. A second
    // update within the same millisecond could give the same digest, so the test waits until the
    // clock has passed the first time.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [firstTime] { return QDateTime::currentMSecsSinceEpoch() > firstTime; }));
    pictures->createOrUpdateRoomPicture(
        RoomHandlerTestWorld::RoomId, QByteArray("second"), RoomPictureProperties());
    const QByteArray changed = checksum();
    EXPECT_NE(changed, added);
    EXPECT_NE(changed, none);
}

TEST_F(GetterHandlersTest, UserPicturesChecksumsOverAllUsersAndOverCoMembers)
{
    // The first value of the pair covers users who share a room with the requester, the second all
    // users. The comparisons below depend on this order.
    const auto checksums = [this] {
        const auto response = run<csp::UserPicturesChecksumResponse>(
            csp::UserPicturesChecksumRequest(csp::Request::nextRequestId()), 2);
        return response == nullptr
            ? qMakePair(QByteArray(), QByteArray())
            : qMakePair(response->byMutualRoomsUserPicturesChecksum(), response->allUserPicturesChecksum());
    };
    UserPictureEngine *pictures = world().engine()->userPictureEngine();
    const QByteArray none = QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1);
    EXPECT_EQ(checksums(), qMakePair(none, none));

    // User 4 shares no room with user 2: only the checksum over all users moves.
    pictures->createOrUpdateUserPicture(4, QByteArray("four"), UserPictureProperties());
    const qint64 fourTime = pictures->userPictureLastModifiedByUserId(4);
    // The first checksum stays that of no data, while the second now covers the single pair of
    // user 4.
    EXPECT_EQ(checksums(), qMakePair(none, pictureChecksum({{4, fourTime}})));

    pictures->createOrUpdateUserPicture(1, QByteArray("one"), UserPictureProperties());
    const qint64 oneTime = pictures->userPictureLastModifiedByUserId(1);
    // User 1 shares room 10 with the requester and so enters both checksums. In the second one
    // user 1 comes before user 4 although that picture was added later, since the order is by id
    // and not by time of creation.
    EXPECT_EQ(checksums(),
        qMakePair(pictureChecksum({{1, oneTime}}), pictureChecksum({{1, oneTime}, {4, fourTime}})));
}

TEST_F(GetterHandlersTest, IntercomSummariesOfCoMembersFromTheirSessions)
{
    const auto summaries = [this](qint64 requester) {
        const auto response = run<csp::UserIntercomSummariesResponse>(
            csp::UserIntercomSummariesRequest(csp::Request::nextRequestId()), requester);
        return response == nullptr ? QList<UserIntercomSummary>() : response->userIntercomSummaries();
    };
    // A user without any room has no co-members and gets an empty list, not even an entry for
    // themselves.
    EXPECT_TRUE(summaries(LonelyUserId).isEmpty());

    const UserIntercomSummary talking(1, FlatSet<qint64>({RoomHandlerTestWorld::RoomId}), {}, {},
        FlatSet<qint64>({RoomHandlerTestWorld::RoomId}));
    const QList<UserSession *> sessions = world().server()->pool()->userSessionsByUserId(1);
    // The test needs exactly one session for user 1: first() requires one, and a second could add
    // its own state to the summary.
    ASSERT_EQ(sessions.size(), 1);
    // The state is set on the session itself, so the answer for user 1 has to be drawn from there.
    sessions.first()->setUserIntercomSummary(talking);
    const QList<UserIntercomSummary> answer = summaries(2);
    // The requester is part of the answer: user 1 comes first with the summary set above, then
    // user 2, whose sets are all empty because nothing was set for that user.
    ASSERT_EQ(answer.size(), 2);
    EXPECT_EQ(answer.at(0), talking);
    EXPECT_EQ(answer.at(1), UserIntercomSummary(2, {}, {}, {}, {}));
}

TEST_F(GetterHandlersTest, UsersToRoomsChartIsAnsweredThroughItsTask)
{
    // The request does not name a user, so the target user id checked below must come from the
    // requester, user 2.
    const auto response = run<csp::UsersToRoomsChartResponse>(
        csp::UsersToRoomsChartRequest(csp::Request::nextRequestId(), QByteArray()), 2);
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->chart().isNull());
    EXPECT_EQ(response->chart().targetUserId(), 2);
    // The chart covers the two members of room 10 and leaves out users 3, 4 and 5, who share no
    // room with the requester.
    EXPECT_EQ(response->chart().userIdToLastModifiedPairs().keys(), QList<qint64>({1, 2}));
}

} // namespace getter_handler_tests
