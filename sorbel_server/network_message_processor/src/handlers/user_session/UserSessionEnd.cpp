#include "handlers/user_session/UserSessionEnd.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "session/UserSession.h"

#include <QPointer>

namespace network_message_processor_impl {

void UserSessionEnd::endAfterPendingAnswers(SorbelServer *server, const QList<UserSession *> &sessions)
{
    QList<QPointer<UserSession>> guardedSessions;
    guardedSessions.reserve(sessions.size());
    for (UserSession *session : sessions)
        guardedSessions.append(session);
    // deleteLater in both cases: the answer is emitted after this call returns.
    const auto end = [guardedSessions] {
        for (const QPointer<UserSession> &session : guardedSessions) {
            if (!session.isNull())
                session->deleteLater();
        }
    };

    Engine *engine = server->engine();
    if (engine != nullptr && engine->hasOpenTransaction()) {
        // Connected after the commit release gate, so the gate has released the answers when
        // this runs.
        QObject::connect(engine, &Engine::transactionOutcome, server, end, Qt::SingleShotConnection);
    } else {
        end();
    }
}

} // namespace network_message_processor_impl
