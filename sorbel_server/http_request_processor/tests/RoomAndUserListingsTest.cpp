#include "RestRoutesTestServer.h"

#include "Engine.h"
#include "FlatSet.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpServer.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomSet.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TextMessageEngine.h"
#include "UnreadTextMessagesSummary.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/JsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpServer.h"
#include "impl/handlers/room_user/RoomListingSlices.h"
#include "impl/handlers/room_user/UserListingSlices.h"
#include "test_support/TemporaryFolder.h"

#include <QChildEvent>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rest_routes_test::RestAnswer;
using rest_routes_test::RestCaller;
using rest_routes_test::RestCredentials;
using rest_routes_test::RestRoutesTestServer;

FlatSet<qint64> listingIds(const QJsonObject &answer, const QString &key, const QString &idKey)
{
    FlatSet<qint64> ids;
    for (const QJsonValue &form : answer.value(key).toArray())
        ids.insert(form.toObject().value(idKey).toInteger());
    return ids;
}

// Root, an administrator, knows every user; the rooms are Root's.
class RoomAndUserListingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<RestRoutesTestServer>(m_folder.path());
        m_root = m_server->createUser(QStringLiteral("root"), QStringLiteral("root-secret"), true);
        m_server->finishTurn();
        m_caller = std::make_unique<RestCaller>(m_server.get(), RestCredentials::WebApiToken, m_root,
            QStringLiteral("root"), QStringLiteral("root-secret"), m_folder.path());
        ASSERT_TRUE(m_caller->isReady());
    }

    // Users up to the count (one password hash for all of them) and rooms of Root up to the
    // count, each room with a message and named with characters that JSON escapes.
    void grow(int userCount, int roomCount)
    {
        UserEngine *users = m_server->engine()->userEngine();
        const QString hash = User::hashPassword(QStringLiteral("secret"));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (; m_userCount < userCount; ++m_userCount) {
            users->createUser(User(users->nextUserId(), QStringLiteral("user%1").arg(m_userCount), hash,
                UserStatus::Active, false, UserProperties(), now, now));
        }
        for (; m_roomCount < roomCount; ++m_roomCount) {
            const qint64 roomId = 100 + m_roomCount;
            m_server->createPublicRoom(roomId, {m_root});
            m_server->createTextMessage(m_root, roomId, QStringLiteral("hello \"%1\"\n").arg(roomId));
        }
        m_server->finishTurn();
    }

    // The lists as written whole at once from the engine, for the ids the answer names.
    QByteArray usersWrittenAtOnce(const FlatSet<qint64> &userIds) const
    {
        QJsonArray forms;
        for (const User &user : m_server->engine()->userEngine()->usersByUserIds(userIds))
            forms.append(http_request_processor_impl::userToJsonObject(user));
        return JsonResponse(QJsonObject {{QStringLiteral("users"), forms}}).toByteArray();
    }
    QByteArray roomsWrittenAtOnce(const FlatSet<qint64> &roomIds) const
    {
        Engine *engine = m_server->engine();
        const UnreadTextMessagesSummary unread
            = engine->textMessageEngine()->textMessagePropertiesInRoomsOfUserId(m_root);
        QJsonArray forms;
        for (const Room &room : engine->roomEngine()->roomsByRoomIds(roomIds)) {
            forms.append(http_request_processor_impl::roomToJsonObject(room,
                engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
                    m_root, room.roomId()),
                RoomsDisplayNamesWatcher::instance(engine)->roomDisplayName(room.roomId(), m_root),
                unread.unreadTextMessageCount(room.roomId()),
                engine->textMessageEngine()->lastTopLevelTextMessageByRoomId(room.roomId())));
        }
        return JsonResponse(QJsonObject {{QStringLiteral("rooms"), forms}}).toByteArray();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RestRoutesTestServer> m_server;
    std::unique_ptr<RestCaller> m_caller;
    qint64 m_root = 0;
    int m_userCount = 0;
    int m_roomCount = 0;
};

// The lists are the same bytes whether they are built at once (a few entries) or on the thread
// pool (enough entries for the document to pass the bound of an answer built at once).
TEST_F(RoomAndUserListingsTest, ListsBuiltAtOnceOrOnThePoolAreTheSameBytes)
{
    struct Case
    {
        const char *name;
        int userCount;
        int roomCount;
    };
    const Case cases[] = {{"at once", 2, 3}, {"on the pool", 200, 150}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grow(c.userCount, c.roomCount);
        const RestAnswer users = m_caller->get(QStringLiteral("/api/v1/users"));
        ASSERT_EQ(users.status, 200) << users.trace.toStdString();
        const FlatSet<qint64> userIds
            = listingIds(users.json, QStringLiteral("users"), QStringLiteral("userId"));
        EXPECT_EQ(userIds.size(), c.userCount + 1);
        EXPECT_EQ(users.body, usersWrittenAtOnce(userIds));

        const RestAnswer rooms = m_caller->get(QStringLiteral("/api/v1/rooms"));
        ASSERT_EQ(rooms.status, 200) << rooms.trace.toStdString();
        const FlatSet<qint64> roomIds
            = listingIds(rooms.json, QStringLiteral("rooms"), QStringLiteral("roomId"));
        EXPECT_EQ(roomIds.size(), c.roomCount);
        EXPECT_EQ(rooms.body, roomsWrittenAtOnce(roomIds));
    }
}

// Counts the turns in which the rooms listing of each request worked: the queued calls its
// object, a child of the response, is given.
class RoomListingTurns : public QObject
{
public:
    explicit RoomListingTurns(HttpServer *server)
    {
        QObject::connect(server, &HttpServer::httpRequest, this,
            [this](HttpRequestContext *context) { context->response()->installEventFilter(this); });
    }

    int m_turns = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child is not whole yet when it is added: it is looked at when it gets a call.
        if (event->type() == QEvent::ChildAdded) {
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        } else if (event->type() == QEvent::MetaCall
            && qobject_cast<http_request_processor_impl::RoomListingSlices *>(watched) != nullptr) {
            ++m_turns;
        }
        return false;
    }
};

// However many users the listing holds, a turn takes at most a slice of them: the response's
// reservation grows a slice at a time and never twice in one turn, and the answer is the one
// written from every user at once.
TEST_F(RoomAndUserListingsTest, UsersAreTakenASliceAtATime)
{
    using http_request_processor_impl::UserListingSlices;
    // Three whole slices and one user more.
    constexpr int UserCount = 3 * UserListingSlices::SliceUsers;
    grow(UserCount, 0);

    struct Step
    {
        qint64 reservation = 0;
        // Whether the step came in the turn of the one before it.
        bool isInEarlierTurn = false;
    };
    QList<Step> steps;
    bool isTurnOpen = false;
    QObject observer;
    auto *processor = qobject_cast<http_request_processor_impl::HttpRequestProcessorImpl *>(
        m_server->httpRequestProcessor());
    QObject::connect(
        processor->httpServer(), &HttpServer::httpRequest, &observer, [&](HttpRequestContext *context) {
            HttpResponse *response = context->response();
            QObject::connect(response, &HttpResponse::bodyReservationChanged, &observer, [&, response] {
                steps.append({response->bodyReservation(), isTurnOpen});
                isTurnOpen = true;
                // Runs before any work the listing queues after this step.
                QMetaObject::invokeMethod(
                    &observer, [&] { isTurnOpen = false; }, Qt::QueuedConnection);
            });
        });

    const RestAnswer users = m_caller->get(QStringLiteral("/api/v1/users"));
    ASSERT_EQ(users.status, 200) << users.trace.toStdString();
    const FlatSet<qint64> userIds = listingIds(users.json, QStringLiteral("users"), QStringLiteral("userId"));
    EXPECT_EQ(userIds.size(), UserCount + 1);
    EXPECT_EQ(users.body, usersWrittenAtOnce(userIds));

    // A step after each whole slice, then the whole document's.
    ASSERT_EQ(steps.size(), 4) << "the users were not taken a slice at a time";
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(steps.at(i).isInEarlierTurn) << "two slices were taken in one turn";
        if (i > 0)
            EXPECT_GT(steps.at(i).reservation, steps.at(i - 1).reservation);
    }
}

// Neither many rooms nor a room of many members make a turn of the rooms listing longer: the
// entries are made over several turns, a slice of rooms or of member names at a time, and the
// answer is the one written from every room at once.
TEST_F(RoomAndUserListingsTest, RoomsAreListedASliceAtATime)
{
    using http_request_processor_impl::RoomListingSlices;
    constexpr int MemberCount = 2 * RoomsDisplayNamesWatcher::SliceUsers + 500;
    grow(MemberCount, 0);
    // One unnamed room of every user, which lists them all.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const User &user : m_server->engine()->userEngine()->allUsers())
        members.insert(UserToRoomRelation(user.userId(), 99, {}));
    m_server->engine()->roomEngine()->createRoom(
        Room(99, RoomType::Public, QString(), RoomProperties(), now, now), members);
    m_server->finishTurn();

    auto *processor = qobject_cast<http_request_processor_impl::HttpRequestProcessorImpl *>(
        m_server->httpRequestProcessor());
    RoomListingTurns turns(processor->httpServer());
    struct Case
    {
        const char *name;
        int roomCount;
        int leastTurns;
    };
    // The large room's name takes three slices of names (its ids count for a part of the first);
    // then two and a half slices of rooms take three turns.
    const Case cases[]
        = {{"a room of many members", 0, 3}, {"many rooms", 5 * RoomListingSlices::SliceRooms / 2, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grow(MemberCount, c.roomCount);
        turns.m_turns = 0;
        const RestAnswer rooms = m_caller->get(QStringLiteral("/api/v1/rooms"));
        ASSERT_EQ(rooms.status, 200) << rooms.trace.toStdString();
        const FlatSet<qint64> roomIds
            = listingIds(rooms.json, QStringLiteral("rooms"), QStringLiteral("roomId"));
        EXPECT_EQ(roomIds.size(), c.roomCount + 1);
        EXPECT_EQ(rooms.body, roomsWrittenAtOnce(roomIds));
        EXPECT_GE(turns.m_turns, c.leastTurns) << "the rooms were not listed a slice at a time";
    }
}

} // namespace
