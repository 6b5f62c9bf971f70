#include "handlers/history_sync/UsersToRoomsChartRequestHandler.h"

#include "MembershipSliceWalk.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserSliceWalk.h"
#include "UserToRoomRelationEngine.h"
#include "UsersToRoomsChartBuilder.h"
#include "concurrency/ThreadPriority.h"
#include "tasks/CreateUsersToRoomsChartResponseTask.h"

#include <QThreadPool>

#include <utility>

namespace network_message_processor_impl {

UsersToRoomsChartRequestHandler::UsersToRoomsChartRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UsersToRoomsChartRequestHandler::startAndDeleteLater()
{
    UsersToRoomsChartBuilder builder(userId(), server()->engine());
    if (!builder.knowsEveryUser()) {
        startResponseTask(builder.build());
        return;
    }
    // Every account: gathered a slice per turn.
    UserSliceWalk::start(
        server()->engine(), this,
        [this](const UserSet &slice) {
            for (const User &user : slice)
                m_userIdToLastModifiedPairs.insert(user.userId(), user.lastModifiedUtcMillis());
        },
        [this](UserSliceWalk::Outcome) { gatherRelations(); });
}

void UsersToRoomsChartRequestHandler::gatherRelations()
{
    // The memberships of the requester's rooms, which may hold every account: gathered from the
    // walk over every membership, a slice per turn, in the set's order.
    const FlatSet<qint64> roomIds = server()->engine()->userToRoomRelationEngine()->roomIdsByUserId(userId());
    if (roomIds.isEmpty()) {
        startResponseTask(UsersToRoomsChartBuilder(userId(), server()->engine())
                              .build(m_userIdToLastModifiedPairs, UserToRoomRelationSet()));
        return;
    }
    MembershipSliceWalk::start(
        server()->engine(), this,
        [this, roomIds](const UserToRoomRelationSet &slice) {
            for (const UserToRoomRelation &relation : slice) {
                if (roomIds.contains(relation.roomId()))
                    m_relations.append(relation);
            }
        },
        [this](MembershipSliceWalk::Outcome) {
            startResponseTask(UsersToRoomsChartBuilder(userId(), server()->engine())
                                  .build(m_userIdToLastModifiedPairs,
                                      UserToRoomRelationSet(std::exchange(m_relations, {}))));
        });
}

void UsersToRoomsChartRequestHandler::startResponseTask(const UsersToRoomsChart &chart)
{
    const TcpConnection *tcpConnection = connection();
    // A frame client gets the chart encoded on the pool, and only when it can read its frame.
    auto *task = takesEncodedResponse() && tcpConnection != nullptr
        ? new CreateUsersToRoomsChartResponseTask(m_request, chart,
            CreateUsersToRoomsChartResponseTask::FrameForm {
                tcpConnection->compression(), s_maxFramePayloadSize})
        : new CreateUsersToRoomsChartResponseTask(m_request, chart);
    // Emitted on a pool thread: queued to this handler's (the main) thread.
    connect(task, &CreateUsersToRoomsChartResponseTask::done, this,
        [this](const TaskResponse<client_server_protocol::UsersToRoomsChartResponse> &response) {
            finalize(response.take());
        });
    connect(task, &CreateUsersToRoomsChartResponseTask::encoded, this,
        &UsersToRoomsChartRequestHandler::finalizeEncoded);
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

} // namespace network_message_processor_impl
