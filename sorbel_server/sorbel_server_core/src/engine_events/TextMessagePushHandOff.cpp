#include "engine_events/TextMessagePushHandOff.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "engine_events/EngineEventHandler.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

void TextMessagePushHandOff::start(SorbelServer *server, EngineEventHandler *handler,
    PushNotificationSender *sender, const TextMessage &textMessage, int sliceUsers)
{
    sliceUsers = qMax(1, sliceUsers);
    const qint64 roomId = textMessage.roomId();
    UserSessionPool *pool = server->userSessionPool();
    if (server->engine()->userToRoomRelationEngine()->memberCountByRoomId(roomId) <= sliceUsers) {
        // A room this small costs no more than a slice: every session of its members, connected
        // or not.
        for (UserSession *session : pool->userSessionsByRoomIds({roomId})) {
            if (handler->isEligibleForTextMessagePushNotification(session, textMessage))
                sender->sendTextMessagePushNotification(textMessage, session->pushNotificationTarget());
        }
        return;
    }
    auto *walk = new TextMessagePushHandOff(server, handler, sender, textMessage, sliceUsers);
    walk->walkSlice();
}

TextMessagePushHandOff::TextMessagePushHandOff(SorbelServer *server, EngineEventHandler *handler,
    PushNotificationSender *sender, const TextMessage &textMessage, int sliceUsers)
    : QObject(handler)
    , m_server(server)
    , m_handler(handler)
    , m_sender(sender)
    , m_textMessage(textMessage)
    , m_sliceUsers(sliceUsers)
{ }

void TextMessagePushHandOff::walkSlice()
{
    if (m_sender.isNull()) {
        deleteLater();
        return;
    }
    const UserSessionPool *pool = m_server->userSessionPool();
    if (pool->pendingUserSessionRestorer() != nullptr) {
        // Sessions still waiting for the restore are not listed among those a push can reach:
        // the walk goes on in the turn after the restore's end, and nothing runs meanwhile.
        connect(pool, &UserSessionPool::pendingUserSessionRestoreEnded, this,
            &TextMessagePushHandOff::walkSlice,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        return;
    }
    const QList<qint64> userIds = pool->userIdsWithClientDeviceTokenAfter(m_afterUserId, m_sliceUsers);
    for (const qint64 userId : userIds)
        handOverToUser(userId);
    if (userIds.size() < m_sliceUsers) {
        deleteLater();
        return;
    }
    m_afterUserId = userIds.constLast();
    QMetaObject::invokeMethod(this, &TextMessagePushHandOff::walkSlice, Qt::QueuedConnection);
}

void TextMessagePushHandOff::handOverToUser(qint64 userId)
{
    // Only the room's members are examined, as when its members are listed: another user's
    // missing membership is no fault.
    if (m_server->engine()
            ->userToRoomRelationEngine()
            ->userToRoomRelationByUserIdAndRoomId(userId, m_textMessage.roomId())
            .isNull())
        return;
    for (UserSession *session : m_server->userSessionPool()->userSessionsByUserId(userId))
        handOverToSession(session);
}

void TextMessagePushHandOff::handOverToSession(UserSession *session)
{
    if (m_handler->isEligibleForTextMessagePushNotification(session, m_textMessage))
        m_sender->sendTextMessagePushNotification(m_textMessage, session->pushNotificationTarget());
}
