/*
 * Checks how NetworkMessage::createErrorResponse turns a refused request and an error into the
 * response the client waits for. The factory picks the response class by the request's type,
 * copies the request id and gives a null pointer for types it has no row for. The first tests look
 * at single requests, and the last one walks all message types, using a stand-alone request class
 * to offer any type to the factory.
 */
#include "core/NetworkMessage.h"
#include "core/Request.h"
#include "core/Response.h"
#include "diagnostics/ServerHealthRequest.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "impl/MessageClassTable.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
using client_server_protocol_impl::MessageClassTable;
using test_support::LogCapture;

TEST(ErrorResponseTest, RequestWithARowIsAnsweredByItsResponse)
{
    const ResponseError error(QStringLiteral("Permission denied"));
    const QSharedPointer<Response> response = NetworkMessage::createErrorResponse(LogoutRequest(17), error);
    ASSERT_FALSE(response.isNull());
    EXPECT_EQ(response->type(), NetworkMessageType::LogoutResponse);
    EXPECT_FALSE(response->isNull());
    EXPECT_EQ(response->requestId(), 17);
    EXPECT_EQ(response->error(), error);
    // The type number alone would not show that the object really is of the matching class, so the
    // cast checks it.
    EXPECT_NE(dynamic_cast<LogoutResponse *>(response.data()), nullptr);
}

TEST(ErrorResponseTest, InitConnectionIsAnsweredByType6)
{
    const QSharedPointer<Response> response = NetworkMessage::createErrorResponse(
        InitConnectionRequest(4, QByteArray("id")), ResponseError(QStringLiteral("no")));
    ASSERT_FALSE(response.isNull());
    EXPECT_EQ(response->type().value(), 6);
    const auto *typed = dynamic_cast<InitConnectionResponse *>(response.data());
    ASSERT_NE(typed, nullptr);
    // The given error becomes a status here, which matters because the short form written below
    // has no other sign of the failure.
    EXPECT_EQ(typed->status(), InitConnectionResponse::Status::UnknownError);
    // The short form carries no error: the status alone tells the failure.
    const std::unique_ptr<NetworkMessage> decoded(
        NetworkMessage::createFromByteArray(typed->toByteArray(false)));
    // Must hold before the pointer is used, as decoding gives null for bytes it refuses.
    ASSERT_NE(decoded, nullptr);
    EXPECT_FALSE(static_cast<Response *>(decoded.get())->error().isError());
}

TEST(ErrorResponseTest, RequestWithoutARowGivesNothingSilently)
{
    // Having no row is an expected answer and not a fault, so nothing may be logged. Callers must
    // test the pointer for null.
    LogCapture log;
    EXPECT_TRUE(
        NetworkMessage::createErrorResponse(ServerHealthRequest(3), ResponseError(QStringLiteral("no")))
            .isNull());
    EXPECT_TRUE(NetworkMessage::createErrorResponse(
        RenewWebApiAccessTokenRequest(3, 1, 2), ResponseError(QStringLiteral("no")))
                    .isNull());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(ErrorResponseTest, NoErrorPassesThroughAndEachCallBuildsANewResponse)
{
    const LogoutRequest request(8);
    // A default ResponseError is no error, yet a response is still built and reports success.
    const QSharedPointer<Response> first = NetworkMessage::createErrorResponse(request, ResponseError());
    const QSharedPointer<Response> second = NetworkMessage::createErrorResponse(request, ResponseError());
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    // Both pointers are still held, so different addresses prove two separate objects. A change to
    // one response cannot reach the other, though their args are equal.
    EXPECT_NE(first.data(), second.data());
    EXPECT_FALSE(first->error().isError());
    EXPECT_EQ(first->toArgs(), second->toArgs());
}

namespace {

// The factory reads only the type and the id of the request.
class AnyRequest : public Request
{
public:
    // Takes the type as a parameter, so the walk below can try each request type without knowing
    // the constructor of its real class.
    AnyRequest(NetworkMessageType type, qint32 requestId)
        : Request(type, requestId)
    { }
    ArgList toArgs() const override { return ArgList(); }
    QString toString() const override { return Request::toString(); }
};

} // namespace

// Walks the class table against the fixed list of refused requests that are answered by
// their response: every request type has its class, exactly the listed ones get a row, and
// the row builds the response of the same stem.
TEST(ErrorResponseTest, RowsAreExactlyTheAnsweredRequestsOfTheirStem)
{
    // Type numbers of the requests that are answered. A request type given a row, or losing one,
    // needs the same change here and in the counts.
    const QList<int> answered
        = {1, 3, 7, 9, 74, 78, 137, 157, 159, 172, 174, 176, 178, 180, 182, 184, 186, 188, 190, 192, 194, 198,
            200, 202, 210, 223, 225, 227, 229, 232, 234, 238, 241, 245, 248, 251, 254, 259, 261, 264, 266,
            268, 270, 272, 274, 276, 278, 280, 282, 284, 288, 295, 298, 300, 302, 308, 372, 381, 419};
    ASSERT_EQ(answered.size(), 59);
    const MessageClassTable &table = MessageClassTable::instance();
    const ResponseError error(QStringLiteral("Permission denied"));
    int rows = 0;
    int withoutRow = 0;
    for (const NetworkMessageType &type : NetworkMessageType::allValues()) {
        if (!type.name().endsWith(QLatin1String("Request"))) {
            continue;
        }
        const std::string name = type.name().toStdString();
        // A class entry is required even for request types that have no response row.
        ASSERT_NE(table.entry(type.value()), nullptr) << name;
        const QSharedPointer<Response> response
            = NetworkMessage::createErrorResponse(AnyRequest(type, 23), error);
        if (!answered.contains(type.value())) {
            EXPECT_TRUE(response.isNull()) << name;
            ++withoutRow;
            continue;
        }
        ASSERT_FALSE(response.isNull()) << name;
        ++rows;
        // For example, "LogoutRequest" loses its last seven characters and becomes "Logout", so
        // the response must be named "LogoutResponse".
        QString stem = type.name();
        stem.chop(int(qstrlen("Request")));
        EXPECT_EQ(response->type().name(), stem + QLatin1String("Response")) << name;
        EXPECT_FALSE(response->isNull()) << name;
        EXPECT_EQ(response->requestId(), 23) << name;
        EXPECT_EQ(response->error(), error) << name;
    }
    // Together with the size check above, this shows that each listed number was met: a duplicate,
    // or a number that belongs to no request, would leave fewer than 59 rows.
    EXPECT_EQ(rows, 59);
    // A new request type without a row raises this to 78 and fails the test, which forces a
    // decision on whether it should be answered.
    EXPECT_EQ(withoutRow, 77);
}
