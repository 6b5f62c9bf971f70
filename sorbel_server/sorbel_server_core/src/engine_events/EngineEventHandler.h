#pragma once

#include "FlatSet.h"
#include "session/TcpConnectionFinder.h"

#include <QObject>
#include <QtGlobal>

class DataSyncRequiredEventSender;
class EngineEvent;
class PushNotificationSender;
class ServerPropertyChangedEngineEventHandler;
class SorbelServer;
class TextMessage;
class UserSession;

// The server core's broadcaster of changes: turns every change that the engine announces into
// client-protocol events for the frame-protocol connections it concerns (the first connection
// of each logged-in session of the users concerned; the originator is not left out), keeps the
// affected users' data fresh through data-sync-required events, ends the sessions of a user
// whose name, password or status changed (one second later, so that the change's answer and
// events leave first), adds a new user to the rooms that take every new user, and hands new
// text messages to the push sender for the sessions that should be woken.
//
// Every recipient list is computed anew from the engine and the pools. Runs on the main thread
// inside the engine call that made the change, so a client receives a change's events before
// the response to the request that caused it. A child of the server.
class EngineEventHandler : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultSessionTerminationDelayInMillis = 1000;

    explicit EngineEventHandler(SorbelServer *server);

    // Whether a session should get a push for a new text message: it has a device token, is
    // not the author's, its user is a member who has not muted the room and exists, its push
    // options are on and they list the user's current presence status.
    bool isEligibleForTextMessagePushNotification(UserSession *session, const TextMessage &textMessage);

    DataSyncRequiredEventSender *dataSyncRequiredEventSender() const { return m_dataSyncRequiredEventSender; }

    // The delay before the sessions of a changed user end. Tests shorten it.
    void setSessionTerminationDelayInMillis(qint64 millis) { m_sessionTerminationDelayInMillis = millis; }
    // The push sender that new text messages go to; the server's by default. Null hands
    // nothing on.
    void setPushNotificationSender(PushNotificationSender *sender);
    // How many users a new text message's push hand-off looks at per event-loop turn in a large
    // room. Tests make it small.
    void setPushHandOffSliceUsers(int sliceUsers) { m_pushHandOffSliceUsers = sliceUsers; }

public slots:
    void onEngineEvent(const EngineEvent &event);

private:
    void handleUserCreated(const EngineEvent &event);
    void handleUserUpdated(const EngineEvent &event);
    void handleUserPictureChanged(qint64 userId);
    void handleRoomPictureChanged(qint64 roomId, bool isDeleted);
    void handleTextMessagesCreated(const EngineEvent &event);
    void handleTextMessagesUpdated(const EngineEvent &event);
    void handleTextMessageDeleted(const EngineEvent &event);
    void handleAttachmentCreated(const EngineEvent &event);
    void handleAttachmentUpdated(const EngineEvent &event);
    void handleAttachmentDeleted(const EngineEvent &event);

    void scheduleDataSync(const FlatSet<qint64> &userIds);
    // Data sync of those among the users an event names that can be reached.
    void scheduleDataSyncOfNamed(const FlatSet<qint64> &usersToNotify);
    // Data sync of the user's co-members (and the administrators when included) that can be
    // reached.
    void scheduleDataSyncOfCoMembers(qint64 userId, TcpConnectionFinder::Administrators administrators);
    void addToAutoAddRooms(qint64 userId);
    void terminateUserSessionsLater(qint64 userId);
    void handOverTextMessagePushNotifications(const TextMessage &textMessage);

    // The set the last event named: the events of one change often name one shared set (the
    // room's members, once for each member leaving a deleted room, over many turns), which is
    // then looked through once while those it reached are still pending and no connection was
    // bound since, rather than once per event or per turn.
    FlatSet<qint64> m_lastNamed;
    qint64 m_lastNamedServiceCount = -1;
    qint64 m_lastNamedConnectionBindCount = -1;

    SorbelServer *m_server = nullptr;
    DataSyncRequiredEventSender *m_dataSyncRequiredEventSender = nullptr;
    ServerPropertyChangedEngineEventHandler *m_serverPropertyChangedEngineEventHandler = nullptr;
    PushNotificationSender *m_pushNotificationSender = nullptr;
    bool m_isPushNotificationSenderReplaced = false;
    int m_pushHandOffSliceUsers = 1000;
    qint64 m_sessionTerminationDelayInMillis = DefaultSessionTerminationDelayInMillis;
};
