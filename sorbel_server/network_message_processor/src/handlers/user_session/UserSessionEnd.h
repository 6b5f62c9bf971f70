#pragma once

#include <QList>

class SorbelServer;
class UserSession;

namespace network_message_processor_impl {

// Ends user sessions on behalf of a request (UserSessionPool::endUserSession): the sessions'
// stored rows are deleted in the turn's transaction, so the request's answer, which the commit
// release gate holds until that COMMIT, leaves only once the ends are durable; the sessions
// themselves, with their connections, go after the answer.
class UserSessionEnd
{
public:
    static void endAfterPendingAnswers(SorbelServer *server, const QList<UserSession *> &sessions);
};

} // namespace network_message_processor_impl
