/*
 * Picks sessions from the server's session pool and passes the push target of each to the shared
 * push sender. The response is built without an error whether or not a sender exists.
 */
#include "handlers/test_notifications/TestPushNotificationRequestHandler.h"

#include "PushDeliveryContext.h"
#include "PushNotificationSender.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

TestPushNotificationRequestHandler::TestPushNotificationRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TestPushNotificationRequestHandler::handle()
{
    const UserSessionPool *pool = server()->userSessionPool();
    // SenderOnly is the one target that narrows the choice; any other value reaches the sessions
    // of all users.
    const QList<UserSession *> sessions = m_request.target() == RequestType::SenderOnly
        ? pool->userSessionsByUserId(userId())
        : pool->allUserSessions();
    PushNotificationSender *sender = server()->pushNotificationSender();
    // Without a sender the loop below sends nothing, so this log line is the only sign the method
    // gives of it.
    if (sender == nullptr)
        qWarning() << "No push notification sender: the test push goes nowhere";
    for (const UserSession *session : sessions) {
        if (sender != nullptr)
            sender->sendTestPushNotification(session->pushNotificationTarget());
    }
    return new client_server_protocol::TestPushNotificationResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
