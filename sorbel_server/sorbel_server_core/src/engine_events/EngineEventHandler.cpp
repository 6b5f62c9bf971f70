/*
 * Receives each engine event in one slot and turns it into work for clients. Changes of messages,
 * attachments and pictures are sent at once as events of their own, while changes of users, rooms,
 * memberships and chat history only mark the affected users for a later data sync through the
 * shared sender. Property changes go to a separate handler. Some events have further effects: a
 * new user joins rooms, a changed user may lose its sessions, and a new message is handed on for
 * pushes. The data-sync paths share a memory of the last named set, which spares repeated lookups.
 */
#include "engine_events/EngineEventHandler.h"

#include "AttachmentCreatedEngineEvent.h"
#include "AttachmentDeletedEngineEvent.h"
#include "AttachmentUpdatedEngineEvent.h"
#include "ChatHistoryClearedEngineEvent.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "PushNotificationSender.h"
#include "RoomCreatedEngineEvent.h"
#include "RoomDeletedEngineEvent.h"
#include "RoomEngine.h"
#include "RoomPictureDeletedEngineEvent.h"
#include "RoomPictureEngine.h"
#include "RoomPictureUpdatedEngineEvent.h"
#include "RoomSet.h"
#include "RoomUpdatedEngineEvent.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TextMessageDeletedEngineEvent.h"
#include "TextMessageEngine.h"
#include "TextMessagesCreatedEngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "UserCreatedEngineEvent.h"
#include "UserDeletedEngineEvent.h"
#include "UserEngine.h"
#include "UserPictureChangedEngineEvent.h"
#include "UserPictureDeletedEngineEvent.h"
#include "UserPictureEngine.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationUpdatedEngineEvent.h"
#include "UserUpdatedEngineEvent.h"
#include "attachment/create/AttachmentCreatedEvent.h"
#include "attachment/delete/AttachmentDeletedEvent.h"
#include "attachment/update/AttachmentChangedEvent.h"
#include "engine_events/DataSyncRequiredEventSender.h"
#include "engine_events/ServerPropertyChangedEngineEventHandler.h"
#include "engine_events/TextMessagePushHandOff.h"
#include "presence/PresenceStatusManager.h"
#include "room_picture/RoomPictureChangedEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "text_message/create/TextMessageCreatedEvent.h"
#include "text_message/delete/TextMessageDeletedEvent.h"
#include "text_message/update/TextMessageChangedEvent.h"
#include "user_picture/UserPictureChangedEvent.h"

#include <QDebug>
#include <QList>
#include <QTimer>

#include <algorithm>

EngineEventHandler::EngineEventHandler(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    // Both helpers exist before the connection is made, because onEngineEvent uses them without a
    // null check. They are children of this object and go with it.
    m_dataSyncRequiredEventSender = new DataSyncRequiredEventSender(server, this);
    m_serverPropertyChangedEngineEventHandler = new ServerPropertyChangedEngineEventHandler(server, this);
    connect(m_server->engine(), &Engine::engineEvent, this, &EngineEventHandler::onEngineEvent);
}

void EngineEventHandler::setPushNotificationSender(PushNotificationSender *sender)
{
    // The flag is kept apart from the pointer so that a null sender counts as a replacement too.
    // With the pointer alone, null could not be told from "never set", and the server's own sender
    // would be used.
    m_pushNotificationSender = sender;
    m_isPushNotificationSenderReplaced = true;
}

void EngineEventHandler::onEngineEvent(const EngineEvent &event)
{
    // An event type without a case falls through to the default and is dropped without a log line,
    // so a new kind of change reaches clients only once it has a case here.
    switch (event.type().value()) {
    case EngineEventType::UserCreatedEngineEvent:
        handleUserCreated(event);
        break;
    case EngineEventType::UserUpdatedEngineEvent:
        handleUserUpdated(event);
        break;
    case EngineEventType::UserDeletedEngineEvent:
        // The event itself names whom to notify, so nothing has to be looked up for the user that
        // is gone. Deleted rooms, deleted memberships and cleared histories are treated in the
        // same way.
        scheduleDataSyncOfNamed(static_cast<const UserDeletedEngineEvent &>(event).usersToNotify());
        break;
    case EngineEventType::UserPictureChangedEngineEvent:
        handleUserPictureChanged(static_cast<const UserPictureChangedEngineEvent &>(event).userId());
        break;
    case EngineEventType::UserPictureDeletedEngineEvent:
        handleUserPictureChanged(static_cast<const UserPictureDeletedEngineEvent &>(event).userId());
        break;
    case EngineEventType::RoomCreatedEngineEvent:
        scheduleDataSync(TcpConnectionFinder(m_server).memberUserIdsToReach(
            static_cast<const RoomCreatedEngineEvent &>(event).roomId()));
        break;
    case EngineEventType::RoomUpdatedEngineEvent:
        // The members that can be reached: in a room of the whole organisation, not every account.
        scheduleDataSync(TcpConnectionFinder(m_server).memberUserIdsToReach(
            static_cast<const RoomUpdatedEngineEvent &>(event).roomId()));
        break;
    case EngineEventType::RoomDeletedEngineEvent:
        scheduleDataSyncOfNamed(static_cast<const RoomDeletedEngineEvent &>(event).usersToNotify());
        break;
    case EngineEventType::RoomPictureUpdatedEngineEvent:
        handleRoomPictureChanged(static_cast<const RoomPictureUpdatedEngineEvent &>(event).roomId(), false);
        break;
    case EngineEventType::RoomPictureDeletedEngineEvent:
        handleRoomPictureChanged(static_cast<const RoomPictureDeletedEngineEvent &>(event).roomId(), true);
        break;
    case EngineEventType::ChatHistoryClearedEngineEvent:
        scheduleDataSyncOfNamed(static_cast<const ChatHistoryClearedEngineEvent &>(event).usersToNotify());
        break;
    case EngineEventType::UserToRoomRelationCreatedEngineEvent:
        // Membership changes leave out the administrators, unlike the creation or update of a
        // user, which includes them.
        scheduleDataSyncOfCoMembers(static_cast<const UserToRoomRelationCreatedEngineEvent &>(event).userId(),
            TcpConnectionFinder::Administrators::Left);
        break;
    case EngineEventType::UserToRoomRelationUpdatedEngineEvent:
        scheduleDataSyncOfCoMembers(static_cast<const UserToRoomRelationUpdatedEngineEvent &>(event).userId(),
            TcpConnectionFinder::Administrators::Left);
        break;
    case EngineEventType::UserToRoomRelationDeletedEngineEvent:
        scheduleDataSyncOfNamed(
            static_cast<const UserToRoomRelationDeletedEngineEvent &>(event).usersToNotify());
        break;
    case EngineEventType::TextMessagesCreatedEngineEvent:
        handleTextMessagesCreated(event);
        break;
    case EngineEventType::TextMessagesUpdatedEngineEvent:
        handleTextMessagesUpdated(event);
        break;
    case EngineEventType::TextMessageDeletedEngineEvent:
        handleTextMessageDeleted(event);
        break;
    case EngineEventType::AttachmentCreatedEngineEvent:
        handleAttachmentCreated(event);
        break;
    case EngineEventType::AttachmentUpdatedEngineEvent:
        handleAttachmentUpdated(event);
        break;
    case EngineEventType::AttachmentDeletedEngineEvent:
        handleAttachmentDeleted(event);
        break;
    case EngineEventType::ServerPropertyChangedEngineEvent:
        m_serverPropertyChangedEngineEventHandler->handle(
            static_cast<const ServerPropertyChangedEngineEvent &>(event));
        break;
    default:
        // Upload and download tasks, local data items and read marks concern no other client.
        break;
    }
}

void EngineEventHandler::handleUserCreated(const EngineEvent &event)
{
    const qint64 userId = static_cast<const UserCreatedEngineEvent &>(event).userId();
    // Administrators are included, so that they learn of the new user even if they share no room
    // with it. This lookup runs before the auto-add rooms are joined and so does not count on
    // their members being found.
    scheduleDataSyncOfCoMembers(userId, TcpConnectionFinder::Administrators::Included);
    addToAutoAddRooms(userId);
}

void EngineEventHandler::handleUserUpdated(const EngineEvent &event)
{
    const auto &updated = static_cast<const UserUpdatedEngineEvent &>(event);
    const User &user = updated.user();
    const User &oldUser = updated.oldUser();
    // One of the three conditions is enough. The name and hash are compared with the old user, but
    // the status is judged by the new value alone: any update of a user that is not Active ends
    // its sessions, even if the status was the same before. A change of, say, only a profile field
    // of an active user leaves them running.
    if (user.userName() != oldUser.userName() || user.passwordHash() != oldUser.passwordHash()
        || user.status() != UserStatus::Active)
        terminateUserSessionsLater(user.userId());
    // The sync is scheduled in every case, whether or not sessions are about to end.
    scheduleDataSyncOfCoMembers(user.userId(), TcpConnectionFinder::Administrators::Included);
}

void EngineEventHandler::handleUserPictureChanged(qint64 userId)
{
    UserPicture picture = m_server->engine()->userPictureEngine()->userPictureByUserId(userId);
    // A deleted picture reaches clients as a change to an empty one.
    if (picture.isNull())
        picture = UserPicture(userId, QByteArray(), UserPictureProperties(), 0, 0);
    // The picture travels in the event itself and is sent at once, without the quiet period that
    // data syncs go through.
    TcpConnectionFinder(m_server).connectionsOfAdminsAndCoMembersByUserId(userId).sendToAll(
        client_server_protocol::UserPictureChangedEvent(picture));
}

void EngineEventHandler::handleRoomPictureChanged(qint64 roomId, bool isDeleted)
{
    RoomPicture picture;
    // After a deletion the engine is not asked, so clients get the empty picture whatever a lookup
    // would give. An update whose picture is not found ends with the same empty picture, which
    // still carries the room id.
    if (!isDeleted)
        picture = m_server->engine()->roomPictureEngine()->roomPictureByRoomId(roomId);
    if (picture.isNull())
        picture = RoomPicture(roomId, QByteArray(), RoomPictureProperties(), 0, 0);
    TcpConnectionFinder(m_server).connectionsByRoomId(roomId).sendToAll(
        client_server_protocol::RoomPictureChangedEvent(picture));
}

void EngineEventHandler::handleTextMessagesCreated(const EngineEvent &event)
{
    const TextMessageSet &textMessages
        = static_cast<const TextMessagesCreatedEngineEvent &>(event).textMessages();
    const TcpConnectionFinder finder(m_server);
    for (const TextMessage &textMessage : textMessages) {
        // The recipients are found for each message separately, since the messages of one event
        // may belong to different rooms.
        finder.connectionsByRoomId(textMessage.roomId())
            .sendToAll(client_server_protocol::TextMessageCreatedEvent(textMessage));
        // The hand-off follows the message's own event, so connected clients have been sent the
        // message before any push for it is started.
        handOverTextMessagePushNotifications(textMessage);
    }
}

void EngineEventHandler::handleTextMessagesUpdated(const EngineEvent &event)
{
    const TextMessageSet &textMessages
        = static_cast<const TextMessagesUpdatedEngineEvent &>(event).textMessages();
    const TcpConnectionFinder finder(m_server);
    for (const TextMessage &textMessage : textMessages) {
        // An edited message is sent to the room only; unlike a new one it is not handed over for
        // pushes.
        finder.connectionsByRoomId(textMessage.roomId())
            .sendToAll(client_server_protocol::TextMessageChangedEvent(textMessage));
    }
}

void EngineEventHandler::handleTextMessageDeleted(const EngineEvent &event)
{
    // The event carries the deleted message, whose room id is needed to find the recipients. The
    // clients themselves are sent no more than the message id.
    const TextMessage &deleted
        = static_cast<const TextMessageDeletedEngineEvent &>(event).deletedTextMessage();
    TcpConnectionFinder(m_server)
        .connectionsByRoomId(deleted.roomId())
        .sendToAll(client_server_protocol::TextMessageDeletedEvent(deleted.textMessageId()));
}

void EngineEventHandler::handleAttachmentCreated(const EngineEvent &event)
{
    const Attachment &attachment = static_cast<const AttachmentCreatedEngineEvent &>(event).attachment();
    TcpConnectionFinder(m_server)
        .connectionsByRoomId(attachment.roomId())
        .sendToAll(client_server_protocol::AttachmentCreatedEvent(attachment));
}

void EngineEventHandler::handleAttachmentUpdated(const EngineEvent &event)
{
    const Attachment &attachment = static_cast<const AttachmentUpdatedEngineEvent &>(event).attachment();
    // The message is looked up only to make sure that it exists: the recipients come from the
    // attachment's own room id. If it is missing, the error is logged and no client hears of the
    // update.
    const TextMessage textMessage
        = m_server->engine()->textMessageEngine()->textMessageByTextMessageId(attachment.textMessageId());
    if (textMessage.isNull()) {
        qCritical().noquote() << EngineErrorText::textMessageNotFoundByTextMessageId(
            attachment.textMessageId());
        return;
    }
    TcpConnectionFinder(m_server)
        .connectionsByRoomId(attachment.roomId())
        .sendToAll(client_server_protocol::AttachmentChangedEvent(attachment));
}

void EngineEventHandler::handleAttachmentDeleted(const EngineEvent &event)
{
    const auto &deleted = static_cast<const AttachmentDeletedEngineEvent &>(event);
    // Here the lookup is needed for more than a check. The code takes only the ids of the
    // attachment and its message from the event, so the room has to come from the message. If the
    // message can no longer be found, there is no room to send to, and the method stops after
    // logging.
    const TextMessage textMessage
        = m_server->engine()->textMessageEngine()->textMessageByTextMessageId(deleted.textMessageId());
    if (textMessage.isNull()) {
        qCritical().noquote() << EngineErrorText::textMessageNotFoundByTextMessageId(deleted.textMessageId());
        return;
    }
    TcpConnectionFinder(m_server)
        .connectionsByRoomId(textMessage.roomId())
        .sendToAll(client_server_protocol::AttachmentDeletedEvent(deleted.attachmentId()));
}

void EngineEventHandler::scheduleDataSync(const FlatSet<qint64> &userIds)
{
    m_dataSyncRequiredEventSender->scheduleForUsers(userIds);
}

void EngineEventHandler::scheduleDataSyncOfNamed(const FlatSet<qint64> &usersToNotify)
{
    // Those the set reaches are pending already, and no user has connected since.
    const qint64 serviceCount = m_dataSyncRequiredEventSender->serviceCount();
    // A user who connects after the last lookup was not among those reached then, so a changed
    // bind count has to force a new lookup.
    const qint64 connectionBindCount = m_server->userSessionPool()->connectionBindCount();
    // All three conditions must hold to skip. Say a set was looked through at service count 4: a
    // second event naming the same shared set returns here while the count is still 4. Once the
    // timer has fired and the count is 5, those users are no longer pending and the set is looked
    // through again. The initial counts of -1 match no real service count, so the first call never
    // returns here.
    if (usersToNotify.isSharedWith(m_lastNamed) && serviceCount == m_lastNamedServiceCount
        && connectionBindCount == m_lastNamedConnectionBindCount)
        return;
    // The counts stored are those read before the lookup. Scheduling only starts a timer, so the
    // service count cannot move between here and the end of the method.
    m_lastNamed = usersToNotify;
    m_lastNamedServiceCount = serviceCount;
    m_lastNamedConnectionBindCount = connectionBindCount;
    // The event reaches connected users only: the members of a room of the whole organisation
    // need not all become pending (and be walked again when the event leaves).
    scheduleDataSync(TcpConnectionFinder(m_server).userIdsToReach(usersToNotify));
}

void EngineEventHandler::scheduleDataSyncOfCoMembers(
    qint64 userId, TcpConnectionFinder::Administrators administrators)
{
    // The event reaches connected users only: those are all the finder must name, so a room of
    // the whole organisation does not make the set hold every account.
    scheduleDataSync(TcpConnectionFinder(m_server).coMemberUserIdsToReach(userId, administrators));
}

void EngineEventHandler::addToAutoAddRooms(qint64 userId)
{
    // The ids are collected first and the memberships made afterwards, so that no membership is
    // created while the rooms are still being gone through.
    QList<qint64> roomIds;
    for (const Room &room : m_server->engine()->roomEngine()->allRooms()) {
        if (room.properties().m_autoAddNewUsersToThisRoom)
            roomIds.append(room.roomId());
    }
    // Sorting makes the joining order independent of the order in which the engine lists rooms: 7,
    // 3, 5 are joined as 3, 5, 7.
    std::sort(roomIds.begin(), roomIds.end());
    UserToRoomRelationEngine *relations = m_server->engine()->userToRoomRelationEngine();
    // A membership that cannot be made (it exists already) leaves the other rooms to go on.
    for (const qint64 roomId : roomIds)
        relations->createUserToRoomRelation(
            UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
}

void EngineEventHandler::terminateUserSessionsLater(qint64 userId)
{
    // The change's answer and events are queued first; a session that ends before its timer
    // cancels it.
    for (UserSession *session : m_server->userSessionPool()->userSessionsByUserId(userId))
        QTimer::singleShot(m_sessionTerminationDelayInMillis, session, [session] { session->deleteLater(); });
}

void EngineEventHandler::handOverTextMessagePushNotifications(const TextMessage &textMessage)
{
    // A replaced sender wins even when it is null; otherwise the server is asked anew for every
    // message, so a sender it gets or loses later is respected.
    PushNotificationSender *sender
        = m_isPushNotificationSenderReplaced ? m_pushNotificationSender : m_server->pushNotificationSender();
    if (sender == nullptr)
        return;
    const ServerPushNotificationOptions options
        = m_server->engine()->serverPropertyEngine()->serverPushNotificationOptions();
    // One enabled platform is enough to go on. The options are read afresh for each message, so
    // switching pushes on or off takes effect from the next one.
    if (!options.isPushNotificationsEnabledForAndroid() && !options.isPushNotificationsEnabledForIOS())
        return;
    TextMessagePushHandOff::start(m_server, this, sender, textMessage, m_pushHandOffSliceUsers);
}

bool EngineEventHandler::isEligibleForTextMessagePushNotification(
    UserSession *session, const TextMessage &textMessage)
{
    // The checks on the session and the message alone come first, so a session without a device
    // token or one of the author costs no engine lookup.
    if (session->clientDeviceToken().isEmpty())
        return false;
    const qint64 userId = session->userId();
    if (textMessage.userId() == userId)
        return false;
    const UserToRoomRelation relation
        = m_server->engine()->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            userId, textMessage.roomId());
    // A missing membership, like a missing user below, is logged as critical because it is not
    // expected for this session. The other refusals are ordinary and stay silent.
    if (relation.isNull()) {
        qCritical().noquote() << EngineErrorText::userToRoomRelationNotFound(userId, textMessage.roomId());
        return false;
    }
    if (relation.properties().m_isNotificationsMuted)
        return false;
    if (m_server->engine()->userEngine()->userByUserId(userId).isNull()) {
        qCritical().noquote() << EngineErrorText::userNotFoundByUserId(userId);
        return false;
    }
    const UserPushNotificationOptions &pushOptions = session->userPushNotificationOptions();
    // These are the options of the session, not of the user: two sessions of one user can get
    // different answers for the same message.
    if (!pushOptions.isPushNotificationsEnabled())
        return false;
    PresenceStatusManager *presence = m_server->presenceStatusManager();
    // Without a presence manager the status cannot be compared with the list, and the answer is no
    // rather than a push regardless of status.
    if (presence == nullptr)
        return false;
    // The status is that of the user, taken at the time of the call. An empty list therefore means
    // no push at all, even with pushes enabled.
    return pushOptions.presenceStatusesWithPushEnabled().contains(presence->finalPresenceStatus(userId));
}
