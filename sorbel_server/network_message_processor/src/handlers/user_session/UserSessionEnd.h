#pragma once

#include <QList>

class SorbelServer;
class UserSession;

namespace network_message_processor_impl {

// Ends user sessions on behalf of a request without losing its answer. A session's end closes
// its connections at once, while answers to changes of this event-loop turn are held until
// the turn's COMMIT: the sessions are therefore deleted only after the open transaction's
// outcome has released what was held (at once, deferred, when no transaction is open).
class UserSessionEnd
{
public:
    static void endAfterPendingAnswers(SorbelServer *server, const QList<UserSession *> &sessions);
};

} // namespace network_message_processor_impl
