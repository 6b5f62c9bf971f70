#include "ChatHistoryClearedEngineEvent.h"
#include "Engine.h"
#include "EngineTestFixture.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomEngine.h"
#include "TimeRange.h"
#include "UserDeletedEngineEvent.h"
#include "UserEngine.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"

#include <functional>
#include <utility>

namespace users_to_notify_test {

constexpr qint64 LargeRoomId = 10;
constexpr qint64 SideRoomId = 11;
constexpr qint64 PrivateRoomId = 12;
constexpr qint64 FirstMember = 1;
constexpr qint64 LastMember = 2000;
// In the side room with the first two members.
constexpr qint64 FirstSideMember = 2001;
constexpr qint64 LastSideMember = 2005;
// Administrators in no room.
constexpr qint64 FirstAdmin = 2006;
constexpr qint64 LastAdmin = 2007;

// The users to notify of a deletion event, copied out as a listener copies what it keeps.
struct Named
{
    EngineEventType type;
    qint64 userId = 0;
    FlatSet<qint64> usersToNotify;
};

// A room of two thousand members; members 1 and 2 are also in a side room with five others,
// member 3 shares a private room with member 4; two administrators are in no room. The
// membership cache holds every membership, as it does once a running server's walk has ended.
class UsersToNotifyTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        for (qint64 userId = FirstMember; userId <= LastAdmin; ++userId)
            addUser(userId, userId >= FirstAdmin);
        addRoom(LargeRoomId);
        addRoom(SideRoomId);
        addRoom(PrivateRoomId, RoomType::Private);
        for (qint64 userId = FirstMember; userId <= LastMember; ++userId)
            addMember(userId, LargeRoomId);
        for (const qint64 userId : {qint64(1), qint64(2)})
            addMember(userId, SideRoomId);
        for (qint64 userId = FirstSideMember; userId <= LastSideMember; ++userId)
            addMember(userId, SideRoomId);
        addMember(3, PrivateRoomId);
        addMember(4, PrivateRoomId);
        addTextMessage(1, 5, LargeRoomId);
        finishTurn();
        storage()->userToRoomRelationDao()->selectAllUserToRoomRelations();

        QObject::connect(engine(), &Engine::engineEvent, engine(), [this](const EngineEvent &event) {
            switch (event.type().value()) {
            case EngineEventType::UserToRoomRelationDeletedEngineEvent: {
                const auto &deleted = static_cast<const UserToRoomRelationDeletedEngineEvent &>(event);
                m_named.append({event.type(), deleted.userId(), deleted.usersToNotify()});
                break;
            }
            case EngineEventType::RoomDeletedEngineEvent:
                m_named.append(
                    {event.type(), 0, static_cast<const RoomDeletedEngineEvent &>(event).usersToNotify()});
                break;
            case EngineEventType::ChatHistoryClearedEngineEvent:
                m_named.append({event.type(), 0,
                    static_cast<const ChatHistoryClearedEngineEvent &>(event).usersToNotify()});
                break;
            case EngineEventType::UserDeletedEngineEvent:
                m_named.append(
                    {event.type(), 0, static_cast<const UserDeletedEngineEvent &>(event).usersToNotify()});
                break;
            default:
                break;
            }
        });
    }

    // The ids of a query's rows, ascending and each once, on what is committed.
    FlatSet<qint64> committedIds(const QString &sql)
    {
        QList<qint64> ids;
        for (const QString &row : committedRows(sql))
            ids.append(row.toLongLong());
        return FlatSet<qint64>(ids);
    }
    FlatSet<qint64> membersOf(qint64 roomId)
    {
        return committedIds(
            QStringLiteral("SELECT USER_ID FROM USER_TO_ROOM_RELATION WHERE ROOM_ID = %1").arg(roomId));
    }
    FlatSet<qint64> coMembersOf(qint64 userId)
    {
        return committedIds(QStringLiteral("SELECT USER_ID FROM USER_TO_ROOM_RELATION WHERE ROOM_ID IN "
                                           "(SELECT ROOM_ID FROM USER_TO_ROOM_RELATION WHERE USER_ID = %1)")
                                .arg(userId));
    }
    FlatSet<qint64> adminsAndCoMembersOf(qint64 userId)
    {
        QList<qint64> ids
            = committedIds(QStringLiteral("SELECT USER_ID FROM USER WHERE IS_ADMIN != 0")).values();
        ids.append(coMembersOf(userId).values());
        return FlatSet<qint64>(ids);
    }

    QList<Named> m_named;
};

// Each deleting operation names the users that the tables named before it, whether it deletes
// one membership, a user's or a room's; the events of one deletion that name the same users
// share one set, so a room's members are gathered once, not once per member.
TEST_F(UsersToNotifyTest, EachDeletionNamesTheUsersTheTablesNamedBefore)
{
    using Type = EngineEventType;
    using Expected = std::pair<Type, FlatSet<qint64>>;
    using Expectations = QList<Expected>;
    struct Case
    {
        const char *name;
        std::function<void()> deletion;
        // The events that name users, in order, each with the users it names, read from the
        // tables before the deletion.
        std::function<Expectations()> expected;
    };
    UserToRoomRelationEngine *memberships = engine()->userToRoomRelationEngine();
    const QList<Case> cases {
        {"one membership of a member of two rooms",
            [&] { memberships->deleteUserToRoomRelationByUserIdAndRoomId(1, LargeRoomId); },
            [&] {
                return Expectations {Expected(Type::UserToRoomRelationDeletedEngineEvent, coMembersOf(1))};
            }},
        {"every membership of a member of two rooms",
            [&] { memberships->deleteUserToRoomRelationsByUserId(2); },
            [&] {
                return Expectations {Expected(Type::UserToRoomRelationDeletedEngineEvent, coMembersOf(2)),
                    Expected(Type::UserToRoomRelationDeletedEngineEvent, coMembersOf(2))};
            }},
        {"a history cleared",
            [&] { engine()->roomEngine()->clearChatHistory(LargeRoomId, TimeRange(0, 1000000)); },
            [&] {
                return Expectations {Expected(Type::ChatHistoryClearedEngineEvent, membersOf(LargeRoomId))};
            }},
        {"a user in one room deleted", [&] { engine()->userEngine()->deleteUserByUserId(6); },
            [&] {
                return Expectations {Expected(Type::UserToRoomRelationDeletedEngineEvent, coMembersOf(6)),
                    Expected(Type::UserDeletedEngineEvent, adminsAndCoMembersOf(6))};
            }},
        {"a side room's memberships deleted",
            [&] { memberships->deleteUserToRoomRelationsByRoomId(SideRoomId); },
            [&] {
                const FlatSet<qint64> members = membersOf(SideRoomId);
                return Expectations(
                    members.size(), Expected(Type::UserToRoomRelationDeletedEngineEvent, members));
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Expectations expected = c.expected();
        m_named.clear();
        c.deletion();
        finishTurn();
        ASSERT_EQ(m_named.size(), expected.size());
        for (qsizetype index = 0; index < expected.size(); ++index) {
            ASSERT_GT(expected[index].second.size(), 3);
            EXPECT_EQ(m_named[index].type, expected[index].first) << index;
            EXPECT_EQ(m_named[index].usersToNotify, expected[index].second)
                << m_named[index].type.name().toStdString() << " of user " << m_named[index].userId;
        }
    }
}

// A user's deletion removes his private room: its events name the room's members, the user's
// own events the administrators and every co-member of his rooms.
TEST_F(UsersToNotifyTest, AUserDeletionWithAPrivateRoomNamesEachGroup)
{
    const FlatSet<qint64> privateMembers = membersOf(PrivateRoomId);
    const FlatSet<qint64> adminsAndCoMembers = adminsAndCoMembersOf(3);
    const FlatSet<qint64> largeRoomMembers = membersOf(LargeRoomId);
    ASSERT_EQ(privateMembers, (FlatSet<qint64> {3, 4}));
    ASSERT_EQ(adminsAndCoMembers.size(), LastMember + 2);

    engine()->userEngine()->deleteUserByUserId(3);

    ASSERT_EQ(m_named.size(), 5);
    EXPECT_EQ(m_named[0].usersToNotify, privateMembers);
    EXPECT_EQ(m_named[1].usersToNotify, privateMembers);
    EXPECT_EQ(m_named[2].type, EngineEventType::RoomDeletedEngineEvent);
    EXPECT_EQ(m_named[2].usersToNotify, privateMembers);
    EXPECT_EQ(m_named[3].type, EngineEventType::UserToRoomRelationDeletedEngineEvent);
    // Asked once the private room is gone: the members of the user's last room.
    EXPECT_EQ(m_named[3].usersToNotify, largeRoomMembers);
    EXPECT_EQ(m_named[4].type, EngineEventType::UserDeletedEngineEvent);
    EXPECT_EQ(m_named[4].usersToNotify, adminsAndCoMembers);
}

// The room of two thousand deleted: one event per member, each naming every member the room
// had, all of them one shared set, and the room's own event naming them too.
TEST_F(UsersToNotifyTest, ARoomDeletionsEventsShareOneSetOfItsMembers)
{
    const FlatSet<qint64> members = membersOf(LargeRoomId);
    ASSERT_EQ(members.size(), LastMember);

    engine()->roomEngine()->deleteRoomByRoomId(LargeRoomId);

    ASSERT_EQ(m_named.size(), LastMember + 1);
    const FlatSet<qint64> &first = m_named.constFirst().usersToNotify;
    EXPECT_EQ(first, members);
    qsizetype sharing = 0;
    for (qsizetype index = 0; index < LastMember; ++index) {
        const Named &named = m_named.at(index);
        ASSERT_EQ(named.type, EngineEventType::UserToRoomRelationDeletedEngineEvent);
        EXPECT_EQ(named.userId, FirstMember + index);
        sharing += named.usersToNotify.isSharedWith(first) ? 1 : 0;
    }
    EXPECT_EQ(sharing, LastMember) << "the members' events each carry a set of their own";
    EXPECT_EQ(m_named.constLast().type, EngineEventType::RoomDeletedEngineEvent);
    EXPECT_EQ(m_named.constLast().usersToNotify, members);
}

} // namespace users_to_notify_test
