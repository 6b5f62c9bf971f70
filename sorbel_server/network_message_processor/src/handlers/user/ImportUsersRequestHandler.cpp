#include "handlers/user/ImportUsersRequestHandler.h"

#include "AttachmentDownloadTaskEngine.h"
#include "AttachmentEngine.h"
#include "AttachmentUploadTaskEngine.h"
#include "Engine.h"
#include "LocalDataItemEngine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomPictureEngine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "handlers/ContinueAfterCommit.h"
#include "handlers/TurnBudget.h"
#include "handlers/user/UserChangeRoutine.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSessionPool.h"
#include "user_session/DataSyncRequiredEvent.h"

#include <QDateTime>
#include <QDebug>
#include <QSignalBlocker>

#include <iterator>
#include <vector>

namespace network_message_processor_impl {

ImportUsersRequestHandler::ImportUsersRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void ImportUsersRequestHandler::startAndDeleteLater()
{
    importForOneTurn();
}

void ImportUsersRequestHandler::importForOneTurn()
{
    const QList<client_server_protocol::UserToImport> &rows = m_request.usersToImport();
    m_nextRow = importSlice(rows, m_nextRow, server()->engine(), &m_importedUserIds);
    // The answer and the event follow the commit of the last slice, as the rest of the rows do
    // the commit of this one.
    continueAfterCommit(server()->engine(), this,
        m_nextRow < rows.size() ? &ImportUsersRequestHandler::importForOneTurn
                                : &ImportUsersRequestHandler::answer);
}

void ImportUsersRequestHandler::answer()
{
    // One event instead of one per created account and membership, to the clients of the
    // accounts there were before: only a connected user has a client to tell, so the connected
    // users are walked, not the sessions or the accounts.
    QList<qint64> earlierUserIds;
    server()->userSessionPool()->forEachConnectedUserId([&](qint64 connectedUserId) {
        if (!m_importedUserIds.contains(connectedUserId))
            earlierUserIds.append(connectedUserId);
    });
    TcpConnectionFinder(server())
        .connectionsByUserIds(earlierUserIds)
        .sendToAll(client_server_protocol::DataSyncRequiredEvent(false));
    finalize(new client_server_protocol::ImportUsersResponse(
        m_request.requestId(), client_server_protocol::ResponseError()));
}

qsizetype ImportUsersRequestHandler::importSlice(
    const QList<client_server_protocol::UserToImport> &usersToImport, qsizetype first, Engine *engine,
    QSet<qint64> *importedUserIds)
{
    // The sub-engines announce the changes, and the engine only relays them: silencing the
    // sub-engines keeps every engine event of the import from any listener, while the engine's
    // own signals (the outcome of the turn's transaction above all) still reach theirs. Each
    // blocker restores the earlier state when it goes.
    QObject *const subEngines[] = {engine->userEngine(), engine->userPictureEngine(), engine->roomEngine(),
        engine->roomPictureEngine(), engine->userToRoomRelationEngine(), engine->textMessageEngine(),
        engine->attachmentEngine(), engine->attachmentUploadTaskEngine(),
        engine->attachmentDownloadTaskEngine(), engine->localDataItemEngine(), engine->serverPropertyEngine(),
        engine->userSessionSnapshotEngine()};
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(std::size(subEngines));
    for (QObject *subEngine : subEngines)
        blockers.emplace_back(subEngine);
    const TurnBudget turn(TurnBudgetMillis);
    const qsizetype end = qMin(usersToImport.size(), first + SliceRows);
    qsizetype next = first;
    while (next < end && (next == first || turn.hasTimeLeft())) {
        const qint64 userId = importRow(usersToImport.at(next++), engine);
        if (userId != 0)
            importedUserIds->insert(userId);
    }
    return next;
}

qint64 ImportUsersRequestHandler::importRow(const client_server_protocol::UserToImport &row, Engine *engine)
{
    if (row.userName().isEmpty()) {
        qCritical() << "The userName required";
        return 0;
    }
    // The existence check and the creation use the same form of the name, so an existing
    // account is never written again.
    const QString &userName = row.userName();
    UserEngine *userEngine = engine->userEngine();
    if (!userEngine->userByUserName(userName).isNull()) {
        qCritical().noquote() << "The user" << userName << "already exists. Ignored.";
        return 0;
    }
    const QString password = row.password().isEmpty()
        ? UserChangeRoutine::randomPassword(UserChangeRoutine::LetterCase::Lower)
        : row.password();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 userId = userEngine->nextUserId();
    const User user(userId, userName, User::hashPassword(password), row.status(), row.isAdmin(),
        row.properties(), now, now);
    userEngine->createUser(user);
    // A refused account (its id was taken) gets no memberships: they would go to the account
    // that holds the id.
    const User created = userEngine->userByUserId(userId);
    if (created.userName() != userName || created.passwordHash() != user.passwordHash()) {
        qCritical().noquote() << "The user" << userName << "could not be created. Ignored.";
        return 0;
    }

    RoomEngine *roomEngine = engine->roomEngine();
    UserToRoomRelationEngine *relationEngine = engine->userToRoomRelationEngine();
    // A room in both lists is joined once, as moderator (or not at all when it is private).
    FlatSet<qint64> memberRoomIds = row.roomIds();
    for (const qint64 roomId : row.moderatedRoomIds()) {
        memberRoomIds.remove(roomId);
        const Room room = roomEngine->roomByRoomId(roomId);
        if (room.isNull()) {
            qCritical() << "No such Room:" << roomId;
        } else if (room.roomType() != RoomType::Public) {
            qCritical() << "Public room expected";
        } else {
            UserToRoomRelationProperties moderator;
            moderator.m_isModerator = true;
            relationEngine->createUserToRoomRelation(UserToRoomRelation(userId, roomId, moderator));
        }
    }
    for (const qint64 roomId : memberRoomIds) {
        if (roomEngine->roomByRoomId(roomId).isNull()) {
            qCritical() << "No such Room:" << roomId;
            continue;
        }
        relationEngine->createUserToRoomRelation(
            UserToRoomRelation(userId, roomId, UserToRoomRelationProperties()));
    }
    return userId;
}

} // namespace network_message_processor_impl
