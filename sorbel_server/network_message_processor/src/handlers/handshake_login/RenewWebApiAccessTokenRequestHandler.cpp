#include "handlers/handshake_login/RenewWebApiAccessTokenRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "WebApiAccessToken.h"
#include "WebApiAccessTokens.h"
#include "core/ResponseError.h"
#include "handshake_login_logout/RenewWebApiAccessTokenResponse.h"

#include <QDebug>

namespace network_message_processor_impl {

RenewWebApiAccessTokenRequestHandler::RenewWebApiAccessTokenRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RenewWebApiAccessTokenRequestHandler::handle()
{
    Engine *engine = server()->engine();
    const User targetUser = engine->userEngine()->userByUserId(m_request.targetUserId());
    if (targetUser.isNull()) {
        const QString errorText = QStringLiteral("User not found by userId=")
            + QString::number(m_request.targetUserId()) + QLatin1Char('.');
        qCritical().noquote() << errorText;
        // The wire form shows the failure as an empty token; the HTTP side reads the error.
        return new client_server_protocol::RenewWebApiAccessTokenResponse(
            m_request.requestId(), client_server_protocol::ResponseError(errorText));
    }

    // The secret exists only in the response; the stored record keeps its digest, with no
    // expiry, whatever the request asked for.
    QByteArray secret;
    const WebApiAccessToken token = WebApiAccessToken::generate(targetUser.userId(), &secret);
    WebApiAccessTokens tokens = engine->serverPropertyEngine()->webApiAccessTokens();
    tokens.insert(token);
    engine->serverPropertyEngine()->setWebApiAccessTokens(tokens);
    return new client_server_protocol::RenewWebApiAccessTokenResponse(m_request.requestId(), secret);
}

} // namespace network_message_processor_impl
