#include "core/NetworkMessage.h"
#include "core/Response.h"
#include "diagnostics/ServerHealthRequest.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;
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
    EXPECT_EQ(typed->status(), InitConnectionResponse::Status::UnknownError);
    // The short form carries no error: the status alone tells the failure.
    const std::unique_ptr<NetworkMessage> decoded(
        NetworkMessage::createFromByteArray(typed->toByteArray(false)));
    ASSERT_NE(decoded, nullptr);
    EXPECT_FALSE(static_cast<Response *>(decoded.get())->error().isError());
}

TEST(ErrorResponseTest, RequestWithoutARowGivesNothingSilently)
{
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
    const QSharedPointer<Response> first = NetworkMessage::createErrorResponse(request, ResponseError());
    const QSharedPointer<Response> second = NetworkMessage::createErrorResponse(request, ResponseError());
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first.data(), second.data());
    EXPECT_FALSE(first->error().isError());
    EXPECT_EQ(first->toArgs(), second->toArgs());
}
