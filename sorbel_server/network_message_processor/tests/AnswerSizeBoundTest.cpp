// Answers built from a caller's list or range fit one frame: an answer with an error form is
// refused as a whole, the others hold the leading part that fits.

#include "Attachment.h"
#include "AttachmentSet.h"
#include "Engine.h"
#include "EntityPage.h"
#include "FlatSet.h"
#include "RequestHandler.h"
#include "Room.h"
#include "RoomSet.h"
#include "User.h"
#include "UserEngine.h"
#include "UserProperties.h"
#include "UserStatus.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "core/AttachmentSerializer.h"
#include "handlers/getters/AnswerSizeBudget.h"
#include "handlers/getters/UsersByUserIdsRequestHandler.h"
#include "impl/NetworkMessageUtil.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"
#include "user/search/UsersByUserIdsRequest.h"
#include "user/search/UsersByUserIdsResponse.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace answer_size_bound_test {

namespace csp = client_server_protocol;
using network_message_processor_impl::AnswerSizeBudget;

TEST(AnswerSizeBoundTest, ManyUsersWithLargeProfilesAreRefusedWhileThoseThatFitAreAnswered)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path());
    server.createUser(1, true);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserProperties large;
    large.m_jobDescription = QString(60 * 1024, QLatin1Char('x'));
    QList<qint64> ids;
    for (qint64 userId = 100; userId < 300; ++userId) {
        server.engine()->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
            QStringLiteral("hash"), UserStatus::Active, false, large, now, now));
        ids.append(userId);
    }
    server.finishTurn();
    processor_test::FrameTestClient client(&server);
    client.bindTo(server.createSession(1));
    client.sync();

    struct Case
    {
        qsizetype count;
        qsizetype answered;
    };
    // 100 profiles take about 6 MB; 200 about 12 MB, past one frame.
    for (const Case &c : {Case {100, 100}, Case {200, 0}}) {
        SCOPED_TRACE(c.count);
        const FlatSet<qint64> asked(ids.first(c.count));
        client.clearReceived();
        client.send(csp::UsersByUserIdsRequest(8, asked));
        // The answer arrives: it fits one frame. Megabytes of profiles are read, packed and sent
        // on the thread this loop shares: a sanitizer build on a loaded machine takes its time,
        // and only a failing wait lasts the ceiling.
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return !client.receivedOf(csp::NetworkMessageType::UsersByUserIdsResponse).isEmpty(); },
            300000));
        const auto answer = client.receivedOf(csp::NetworkMessageType::UsersByUserIdsResponse).first();
        EXPECT_EQ(static_cast<const csp::UsersByUserIdsResponse &>(*answer).users().size(), c.answered);

        processor_test::HandlerRunner runner(server.processor());
        const auto inside = runner.run(csp::UsersByUserIdsRequest(9, asked), 1, QByteArray());
        ASSERT_NE(inside, nullptr);
        if (c.answered == 0) {
            EXPECT_EQ(inside->error().errorText(),
                QStringLiteral("Too many ids: 200; their answer passes %1 bytes")
                    .arg(RequestHandler::ResponseSizeBudget));
        } else {
            EXPECT_FALSE(inside->error().isError());
        }
    }
}

TEST(AnswerSizeBoundTest, IdToLastModifiedMapsKeepTheLeadingEntriesAndNarrowTheirRange)
{
    const qint64 maxEntries = (RequestHandler::ResponseSizeBudget - AnswerSizeBudget::ElementOverhead)
        / AnswerSizeBudget::PackedIdPairSize;
    EntityIdToLastModifiedMap oneTooMany;
    for (qint64 i = 0; i <= maxEntries; ++i)
        oneTooMany.insert(10 + 2 * i, 5000 + i);
    EntityIdToLastModifiedMap exact = oneTooMany;
    exact.remove(exact.lastKey());
    const EntityIdToLastModifiedMap few = exact.subMap(EntityIdRange(10, 2008));
    struct Case
    {
        const char *name;
        const EntityIdToLastModifiedMap *map;
        qint64 kept;
    };
    for (const Case &c : {Case {"a thousand", &few, 1000}, Case {"exactly the budget", &exact, maxEntries},
             Case {"one past the budget", &oneTooMany, maxEntries}}) {
        SCOPED_TRACE(c.name);
        EntityIdRange range(1, 10 + 2 * (maxEntries + 1) + 100);
        const EntityIdRange requested = range;
        const EntityIdToLastModifiedMap part = AnswerSizeBudget::fittingPart(*c.map, &range);
        ASSERT_EQ(part.size(), c.kept);
        EXPECT_EQ(part.firstKey(), 10);
        EXPECT_EQ(part.lastKey(), 10 + 2 * (c.kept - 1));
        EXPECT_LE(part.size() * AnswerSizeBudget::PackedIdPairSize, RequestHandler::ResponseSizeBudget);
        // A whole answer repeats the requested range; a cut one ends where it was cut.
        EXPECT_EQ(range, c.kept == c.map->size() ? requested : EntityIdRange(1, part.lastKey()));
    }
}

TEST(AnswerSizeBoundTest, PagesAndAttachmentsKeepTheLeadingElementsThatFit)
{
    EntityPageList pages;
    for (qint64 i = 0; i < 300000; ++i)
        pages.append(EntityPage(i * 10 + 1, i * 10 + 10, QByteArray(20, 'c')));
    const EntityPageList pagePart = AnswerSizeBudget::fittingPart(pages);
    EXPECT_GT(pagePart.size(), 0);
    EXPECT_LT(pagePart.size(), pages.size());
    EXPECT_EQ(pagePart, pages.first(pagePart.size()));
    const EntityPageList fewPages = pages.first(1000);
    EXPECT_EQ(AnswerSizeBudget::fittingPart(fewPages), fewPages);

    // 2,000 attachments with names of 4,000 characters: about 8 MB.
    QList<Attachment> list;
    for (qint64 id = 1; id <= 2000; ++id) {
        list.append(Attachment(id, 5, 10, AttachmentState::ReadyForDownloadFromServerToClient,
            QString(4000, QLatin1Char('n')), 1, QByteArray(), AttachmentProperties(), 1000, 1000));
    }
    const AttachmentSet attachments(list);
    const AttachmentSet part = AnswerSizeBudget::fittingPart(attachments);
    EXPECT_GT(part.size(), 0);
    EXPECT_LT(part.size(), attachments.size());
    EXPECT_EQ(part.attachments(), attachments.attachments().first(part.size()));
    qint64 bytes = 0;
    for (const Attachment &attachment : part)
        bytes += client_server_protocol::AttachmentSerializer::toByteArray(attachment).size();
    EXPECT_LE(bytes, RequestHandler::ResponseSizeBudget);
    const AttachmentSet few(list.first(100));
    EXPECT_EQ(AnswerSizeBudget::fittingPart(few), few);
}

// The byte count behind the refusals of users and rooms: large profiles, and rooms with many
// members, pass one frame long before ten thousand ids do.
TEST(AnswerSizeBoundTest, UsersAndRoomsWithTheirMembershipsAreCountedByTheirBytes)
{
    UserProperties large;
    large.m_jobDescription = QString(60 * 1024, QLatin1Char('x'));
    QList<User> users;
    for (qint64 userId = 1; userId <= 200; ++userId)
        users.append(User(
            userId, QStringLiteral("user%1").arg(userId), QString(), UserStatus::Active, false, large, 1, 1));
    EXPECT_TRUE(AnswerSizeBudget::fits(users.first(100)));
    EXPECT_FALSE(AnswerSizeBudget::fits(users));

    // Just enough memberships of one room to pass the budget, and half of them.
    const qint64 membershipBytes
        = client_server_protocol_impl::NetworkMessageUtil::toByteArray(UserToRoomRelation(1, 1, {})).size()
        + AnswerSizeBudget::ElementOverhead;
    const qint64 pastTheBudget = RequestHandler::ResponseSizeBudget / membershipBytes + 1;
    QList<UserToRoomRelation> relations;
    for (qint64 userId = 1; userId <= pastTheBudget; ++userId)
        relations.append(UserToRoomRelation(userId, 1, {}));
    const RoomSet rooms({Room(1, RoomType::Public, QStringLiteral("room"), RoomProperties(), 1, 1)});
    EXPECT_TRUE(AnswerSizeBudget::fits(rooms, UserToRoomRelationSet(relations.first(pastTheBudget / 2))));
    EXPECT_FALSE(AnswerSizeBudget::fits(rooms, UserToRoomRelationSet(relations)));
}

} // namespace answer_size_bound_test
