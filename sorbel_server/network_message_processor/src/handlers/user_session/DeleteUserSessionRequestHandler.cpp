#include "handlers/user_session/DeleteUserSessionRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "core/ResponseError.h"
#include "handlers/user_session/UserSessionEnd.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

DeleteUserSessionRequestHandler::DeleteUserSessionRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void DeleteUserSessionRequestHandler::startAndDeleteLater()
{
    server()->userSessionPool()->userSessionByUserSessionIdHashWhenReady(
        m_request.userSessionIdHash(), this, [this](UserSession *session) { finalize(answerFor(session)); });
}

client_server_protocol::Response *DeleteUserSessionRequestHandler::answerFor(UserSession *session)
{
    using client_server_protocol::DeleteUserSessionResponse;
    using client_server_protocol::ResponseError;

    const User requester = server()->engine()->userEngine()->userByUserId(userId());
    if (session == nullptr)
        return new DeleteUserSessionResponse(m_request.requestId(), ResponseError());

    // The permission check lets every logged-in user ask; ownership is the guard.
    if (session->userId() != userId() && !(!requester.isNull() && requester.isAdmin()))
        return new DeleteUserSessionResponse(
            m_request.requestId(), ResponseError(QStringLiteral("Permission denied.")));

    // Its stored row goes in this turn's transaction, whose COMMIT releases the answer; the
    // session goes after the answer, also when the requester ends the session it is using.
    UserSessionEnd::endAfterPendingAnswers(server(), {session});
    return new DeleteUserSessionResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
