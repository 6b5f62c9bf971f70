#include "core/RefusedRequestAnswer.h"
#include "ServerErrorEvent.h"
#include "UsersToRoomsChart.h"
#include "call/StartCallRequest.h"
#include "core/NetworkMessage.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "impl/EntityIdArgs.h"
#include "room/RoomsByRoomIdsRequest.h"
#include "serialization/ArgList.h"
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace client_server_protocol;
using client_server_protocol_impl::EntityIdArgs;

namespace {

// A request as a client's frame holds it, taken apart as the server's decoder takes it.
NetworkMessage::Unpacked unpackedOf(const NetworkMessage &message)
{
    NetworkMessage::Unpacked unpacked;
    EXPECT_TRUE(
        NetworkMessage::unpack(message.toByteArray(false), NetworkMessage::Sender::Client, &unpacked));
    return unpacked;
}

FlatSet<qint64> idsUpTo(qint64 count)
{
    QList<qint64> ids;
    for (qint64 id = 1; id <= count; ++id)
        ids.append(id);
    return FlatSet<qint64>(ids);
}

} // namespace

// A request of more ids than a set holds cannot be decoded; it is answered by its response type
// with the request id and the reason, whether the error-response factory has a row for it or
// its response merely carries an error: and the answer travels, decoded as the client decodes it.
TEST(RefusedRequestAnswerTest, ARequestOfTooManyIdsIsAnsweredByItsResponseWithTheReason)
{
    const FlatSet<qint64> tooMany = idsUpTo(EntityIdArgs::MaxIdCount + 1);
    const QString reason = QStringLiteral("Too many ids: %1 (at most %2)")
                               .arg(EntityIdArgs::MaxIdCount + 1)
                               .arg(EntityIdArgs::MaxIdCount);
    struct Case
    {
        const char *name;
        std::function<NetworkMessage *()> request;
        NetworkMessageType responseType;
    };
    const Case cases[] = {
        // No row in the factory: a response of the standard form.
        {"call", [&] { return new StartCallRequest(41, 10, tooMany); },
            NetworkMessageType::StartCallResponse},
        // A row in the factory.
        {"rooms to join", [&] { return new AddUserToPublicRoomsRequest(41, 9, tooMany); },
            NetworkMessageType::AddUserToPublicRoomsResponse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<NetworkMessage> request(c.request());
        const NetworkMessage::Unpacked unpacked = unpackedOf(*request);
        ASSERT_EQ(NetworkMessage::createFromUnpacked(unpacked), nullptr) << "decoded after all";
        EXPECT_EQ(RefusedRequestAnswer::reasonFor(unpacked), reason);
        const QSharedPointer<const NetworkMessage> answer = RefusedRequestAnswer::forUndecodable(unpacked);
        ASSERT_FALSE(answer.isNull());
        const std::unique_ptr<NetworkMessage> received(
            NetworkMessage::createFromByteArray(answer->toByteArray(true)));
        ASSERT_NE(received, nullptr);
        ASSERT_EQ(received->type(), c.responseType);
        const auto &response = static_cast<const Response &>(*received);
        EXPECT_EQ(response.requestId(), 41);
        EXPECT_EQ(response.error(), ResponseError(reason));
    }
}

// What each kind of response carries of a refusal: a chart answer its error as the element after
// the chart, a response of no error at all nothing (the client is told by an error event).
TEST(RefusedRequestAnswerTest, EachResponseFormCarriesTheRefusalItCan)
{
    const ResponseError error(QStringLiteral("refused"));
    const QSharedPointer<Response> chart
        = RefusedRequestAnswer::errorResponse(NetworkMessageType::UsersToRoomsChartRequest, 8, error);
    ASSERT_FALSE(chart.isNull());
    EXPECT_EQ(chart->type(), NetworkMessageType::UsersToRoomsChartResponse);
    EXPECT_EQ(chart->error(), error);
    EXPECT_EQ(
        RefusedRequestAnswer::errorResponse(NetworkMessageType::RoomsByRoomIdsRequest, 8, error), nullptr);

    const NetworkMessage::Unpacked rooms
        = unpackedOf(RoomsByRoomIdsRequest(8, idsUpTo(EntityIdArgs::MaxIdCount + 1)));
    const QSharedPointer<const NetworkMessage> answer = RefusedRequestAnswer::forUndecodable(rooms);
    ASSERT_FALSE(answer.isNull());
    ASSERT_EQ(answer->type(), NetworkMessageType::ServerErrorEvent);
    EXPECT_TRUE(static_cast<const ServerErrorEvent &>(*answer).explanation().startsWith(
        QStringLiteral("Too many ids: ")));

    // No request id to answer by: the first element is no Int32.
    ArgList noId;
    noId.appendInt64(8);
    NetworkMessage::Unpacked withoutId;
    withoutId.m_type = NetworkMessageType::StartCallRequest;
    withoutId.m_argsBytes = noId.toByteArray();
    EXPECT_TRUE(RefusedRequestAnswer::forUndecodable(withoutId).isNull());
    qint32 requestId = 0;
    EXPECT_FALSE(RefusedRequestAnswer::readRequestId(QByteArray("\x06\x01", 2), &requestId));
}

// The chart answer keeps its two elements (the form its clients read); only a refusal adds the
// error after them, and the error comes back from the bytes where before it read as the null
// chart, "your copy is current".
TEST(RefusedRequestAnswerTest, AChartRefusalTravelsAndAChartAnswerKeepsItsForm)
{
    const UsersToRoomsChart chart(7, {{7, 100}}, {{3, 200}}, UserToRoomRelationSet());
    EXPECT_EQ(UsersToRoomsChartResponse(5, chart).toArgs().size(), 2);
    EXPECT_EQ(UsersToRoomsChartResponse(5, UsersToRoomsChart()).toArgs().size(), 2);

    const ResponseError error(QStringLiteral("too large"));
    const UsersToRoomsChartResponse refusal(5, error);
    ASSERT_EQ(refusal.toArgs().size(), 3);
    const std::unique_ptr<NetworkMessage> decoded(
        NetworkMessage::createFromByteArray(refusal.toByteArray(false)));
    ASSERT_NE(decoded, nullptr);
    const auto &received = static_cast<const UsersToRoomsChartResponse &>(*decoded);
    EXPECT_EQ(received.requestId(), 5);
    EXPECT_EQ(received.error(), error);
    EXPECT_TRUE(received.chart().isNull());

    // A third element of another kind does not fit.
    ArgList wrong = UsersToRoomsChartResponse(5, chart).toArgs();
    wrong.appendInt32(1);
    EXPECT_TRUE(UsersToRoomsChartResponse::fromArgs(wrong).isNull());
}
