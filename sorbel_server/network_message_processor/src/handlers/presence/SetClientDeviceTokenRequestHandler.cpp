/*
 * Stores the device token in the current session, then looks up the same user's sessions with that
 * token and ends the others. Without a session neither step happens, and the response is the same.
 */
#include "handlers/presence/SetClientDeviceTokenRequestHandler.h"

#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "handlers/user_session/UserSessionEnd.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

SetClientDeviceTokenRequestHandler::SetClientDeviceTokenRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetClientDeviceTokenRequestHandler::handle()
{
    UserSession *session = userSession();
    if (session != nullptr) {
        const QString &token = m_request.clientDeviceToken();
        session->setClientDeviceToken(token);
        // The device logged in anew: its older sessions would get the same pushes. An empty
        // token names no device, so it ends nothing.
        QList<UserSession *> replaced;
        // The sessions to end are gathered first and handed over in one call, so none is ended
        // while the loop is still running.
        if (!token.isEmpty()) {
            for (UserSession *other :
                server()->userSessionPool()->userSessionsByClientDeviceToken(session->userId(), token)) {
                // The current session already carries the token by now, so it must be left out or
                // it would end itself.
                if (other != session)
                    replaced.append(other);
            }
        }
        if (!replaced.isEmpty())
            UserSessionEnd::endAfterPendingAnswers(server(), replaced);
    }
    return new client_server_protocol::SetClientDeviceTokenResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
