/*
 * Hands the given sessions to the pool one by one, in list order; an empty list does nothing.
 */
#include "handlers/user_session/UserSessionEnd.h"

#include "SorbelServer.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

void UserSessionEnd::endAfterPendingAnswers(SorbelServer *server, const QList<UserSession *> &sessions)
{
    UserSessionPool *pool = server->userSessionPool();
    for (UserSession *session : sessions)
        pool->endUserSession(session);
}

} // namespace network_message_processor_impl
