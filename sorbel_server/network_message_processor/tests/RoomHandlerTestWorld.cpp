/*
 * Builds a small running server with three logged-in users, runs single requests against it and
 * reports what the engine announced and the clients received. A test calls run, then reads
 * engineEventTypeNames for what was announced, calls settle so that pending work reaches the
 * clients, and reads receivedTypeNames. Calling forget after preparing data empties the client,
 * event and log records together, so later counts cover the request alone.
 */
#include "RoomHandlerTestWorld.h"

#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "core/Request.h"
#include "engine_events/DataSyncRequiredEventSender.h"
#include "test_support/EventLoopWaiter.h"

#include <gtest/gtest.h>

namespace room_handler_test {

// m_runner is built from m_server, so the header must keep declaring m_server first.
RoomHandlerTestWorld::RoomHandlerTestWorld(const QString &folder)
    : m_server(std::make_unique<processor_test::ProcessorTestServer>(folder))
    , m_runner(std::make_unique<processor_test::HandlerRunner>(m_server->processor()))
{
    m_server->createUser(1, true);
    m_server->createUser(2);
    m_server->createUser(3, true);
    m_server->createRoom(RoomId, {1, 2});
    m_server->finishTurn();
    for (const qint64 userId : userIds()) {
        auto client = std::make_shared<processor_test::FrameTestClient>(m_server.get());
        client->bindTo(m_server->createSession(userId));
        m_clients.insert(userId, client);
    }
    m_events.attach(engine());
    // Creating the organisation and its sessions may leave messages behind; settling before
    // forgetting lets a test start with empty records.
    settle();
    forget();
}

RoomHandlerTestWorld::~RoomHandlerTestWorld()
{
    // The clients and the runner were given pointers into the server, so they go before it.
    m_clients.clear();
    m_runner.reset();
    m_server.reset();
}

Engine *RoomHandlerTestWorld::engine() const
{
    return m_server->engine();
}

std::unique_ptr<client_server_protocol::Response> RoomHandlerTestWorld::run(
    const client_server_protocol::Request &request, qint64 requesterUserId)
{
    return m_runner->run(request, requesterUserId, QByteArray());
}

void RoomHandlerTestWorld::settle()
{
    m_server->finishTurn();
    auto *dataSync = m_server->server()->findChild<DataSyncRequiredEventSender *>();
    // ASSERT_NE returns from settle alone; the caller goes on.
    ASSERT_NE(dataSync, nullptr);
    EXPECT_TRUE(test_support::runEventLoopUntil([dataSync] { return dataSync->pendingUserCount() == 0; }))
        << "the data-sync events did not leave";
    // A ping's answer comes after all that the server sent the client before it.
    for (const auto &client : m_clients)
        client->sync();
}

void RoomHandlerTestWorld::forget()
{
    for (const auto &client : m_clients)
        client->clearReceived();
    m_events.clear();
    m_log.clear();
}

QMap<qint64, QStringList> RoomHandlerTestWorld::receivedTypeNames() const
{
    QMap<qint64, QStringList> names;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        // operator[] makes an entry even for a user who received nothing, so the result holds each
        // user, some with an empty list.
        QStringList &userNames = names[it.key()];
        for (const auto &message : it.value()->received())
            userNames.append(message->type().name());
    }
    return names;
}

QStringList RoomHandlerTestWorld::engineEventTypeNames() const
{
    QStringList names;
    for (const EngineEventRecorder::Record &record : m_events.records())
        names.append(record.type.name());
    return names;
}

void RoomHandlerTestWorld::changeMembership(
    qint64 userId, qint64 roomId, const std::function<void(UserToRoomRelationProperties &)> &change)
{
    UserToRoomRelationProperties properties = membership(userId, roomId).properties();
    change(properties);
    // The write goes through the engine, so it counts as a change to announce.
    engine()->userToRoomRelationEngine()->updateUserToRoomRelation(
        UserToRoomRelation(userId, roomId, properties));
}

UserToRoomRelation RoomHandlerTestWorld::membership(qint64 userId, qint64 roomId) const
{
    return engine()->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(userId, roomId);
}

RoomPermissions RoomHandlerTestWorld::mixedPermissions(int start)
{
    static const PermissionState states[]
        = {PermissionState::Granted, PermissionState::Denied, PermissionState::Inherited};
    RoomPermissions permissions;
    // From start 1 the items run Denied, Inherited, Granted, Denied and so on. A negative start
    // could index before the array.
    for (int index = 0; index < RoomPermissions::ItemCount; ++index)
        permissions.item(index) = states[(start + index) % 3];
    return permissions;
}

} // namespace room_handler_test
