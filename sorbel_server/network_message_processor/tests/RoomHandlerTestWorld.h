#pragma once

#include "EngineEventRecorder.h"
#include "RoomPermissions.h"
#include "TcpConnection.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationProperties.h"
#include "core/Response.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/LogCapture.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Engine;

namespace client_server_protocol {
class Request;
}

namespace room_handler_test {

// The organisation of the room and membership handler tests: a server on loopback over its own
// storage with user 1 (an administrator and a plain member of room 10), user 2 (a plain member
// of room 10) and user 3 (an administrator in no room); each user has one session with a frame
// client that collects what the server tells it. Requests run as the HTTP side runs them (the
// handler made by the logged-in factory, without the permission check), so that the cases the
// permission check would keep away can be tried as well.
class RoomHandlerTestWorld
{
public:
    static constexpr qint64 RoomId = 10;
    static constexpr qint64 MissingRoomId = 99;

    explicit RoomHandlerTestWorld(const QString &folder);
    ~RoomHandlerTestWorld();

    processor_test::ProcessorTestServer *server() const { return m_server.get(); }
    Engine *engine() const;
    processor_test::FrameTestClient &client(qint64 userId) const { return *m_clients.value(userId); }
    static QList<qint64> userIds() { return {1, 2, 3}; }
    EngineEventRecorder &events() { return m_events; }
    test_support::LogCapture &log() { return m_log; }

    // The request's handler run for the user; its response.
    std::unique_ptr<client_server_protocol::Response> run(
        const client_server_protocol::Request &request, qint64 requesterUserId);
    // Commits the turn and waits until the changes so far have reached the clients as events.
    void settle();
    // Forgets what the clients received and the engine announced so far.
    void forget();
    // For each user, the type names of what his client received since the last forget.
    QMap<qint64, QStringList> receivedTypeNames() const;
    // The type names of the engine events since the last forget.
    QStringList engineEventTypeNames() const;

    // Rewrites the stored membership of the user in the room with the change applied.
    void changeMembership(
        qint64 userId, qint64 roomId, const std::function<void(UserToRoomRelationProperties &)> &change);
    UserToRoomRelation membership(qint64 userId, qint64 roomId) const;
    // Twenty-five items that cycle through Granted, Denied and Inherited from the given start.
    static RoomPermissions mixedPermissions(int start);

private:
    test_support::LogCapture m_log;
    std::unique_ptr<processor_test::ProcessorTestServer> m_server;
    std::unique_ptr<processor_test::HandlerRunner> m_runner;
    QMap<qint64, std::shared_ptr<processor_test::FrameTestClient>> m_clients;
    EngineEventRecorder m_events;
};

} // namespace room_handler_test
