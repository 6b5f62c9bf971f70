#pragma once

#include "TextMessage.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <limits>

class EngineEventHandler;
class PushNotificationSender;
class SorbelServer;
class UserSession;

// Hands a new text message to the push sender for every session that is to get a push for it
// (EngineEventHandler::isEligibleForTextMessagePushNotification), in ascending order of the
// users and, per user, in the order the session pool lists his sessions.
//
// A room of at most sliceUsers members is handed over at once, from its member list. A larger
// one (a room of the whole organisation holds every account) is handed over a slice at a time:
// the users that a push can reach at all (those with a session that has a client device token)
// are walked in ascending order, at most sliceUsers of them per event-loop turn, the first slice
// at once, and the members among them are handed over; no turn looks at more than a slice,
// however many members or sessions there are. Such a walk reads each slice's sessions,
// memberships and presence in the slice's turn; while stored sessions are still being restored
// it waits for the restore's end (UserSessionPool::pendingUserSessionRestoreEnded) and goes on in
// the turn after it, so that no member's restored session is missed. Main thread only.
class TextMessagePushHandOff : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceUsers = 1000;

    // The walk, when one is needed, is a child of the handler and ends with it, or when the
    // sender is gone.
    static void start(SorbelServer *server, EngineEventHandler *handler, PushNotificationSender *sender,
        const TextMessage &textMessage, int sliceUsers = DefaultSliceUsers);

private:
    TextMessagePushHandOff(SorbelServer *server, EngineEventHandler *handler, PushNotificationSender *sender,
        const TextMessage &textMessage, int sliceUsers);

    // Hands over for the sessions of the user if he is a member of the message's room.
    void handOverToUser(qint64 userId);
    void handOverToSession(UserSession *session);
    void walkSlice();

    SorbelServer *m_server;
    EngineEventHandler *m_handler;
    QPointer<PushNotificationSender> m_sender;
    TextMessage m_textMessage;
    int m_sliceUsers;
    qint64 m_afterUserId = std::numeric_limits<qint64>::min();
};
