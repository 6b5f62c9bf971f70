#include "handlers/history_sync/UsersToRoomsChartRequestHandler.h"

#include "CoMemberSliceWalk.h"
#include "Engine.h"
#include "MembershipSliceWalk.h"
#include "SenderSliceWalk.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserSliceWalk.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationProperties.h"
#include "UsersToRoomsChartBuilder.h"
#include "concurrency/ThreadPriority.h"
#include "core/ResponseError.h"
#include "impl/NetworkMessageUtil.h"
#include "tasks/CreateUsersToRoomsChartResponseTask.h"

#include <QDebug>
#include <QThreadPool>

#include <utility>

namespace network_message_processor_impl {

UsersToRoomsChartRequestHandler::UsersToRoomsChartRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UsersToRoomsChartRequestHandler::startAndDeleteLater()
{
    if (refusesBeforeGathering())
        return;
    UsersToRoomsChartBuilder builder(userId(), server()->engine());
    if (!builder.knowsEveryUser()) {
        gatherCoMembers();
        return;
    }
    // Every account: gathered a slice per turn.
    UserSliceWalk::start(
        server()->engine(), this,
        [this](const UserSet &slice) {
            for (const User &user : slice)
                m_userIdToLastModifiedPairs.insert(user.userId(), user.lastModifiedUtcMillis());
        },
        [this](UserSliceWalk::Outcome outcome) {
            if (endsWithoutServer())
                return;
            if (outcome == UserSliceWalk::Outcome::Failed) {
                answerFailure();
                return;
            }
            gatherRelations();
        });
}

qint64 UsersToRoomsChartRequestHandler::leastChartArgsSize(qint64 memberships, qint64 users)
{
    using client_server_protocol_impl::NetworkMessageUtil;
    static const qint64 membershipSize
        = NetworkMessageUtil::toByteArray(
              QList<UserToRoomRelation> {UserToRoomRelation(1, 1, UserToRoomRelationProperties())})
              .size()
        - NetworkMessageUtil::toByteArray(QList<UserToRoomRelation>()).size();
    static const qint64 userSize = NetworkMessageUtil::toByteArray(QMap<qint64, qint64> {{1, 1}}).size()
        - NetworkMessageUtil::toByteArray(QMap<qint64, qint64>()).size();
    return memberships * membershipSize + users * userSize;
}

bool UsersToRoomsChartRequestHandler::refusesBeforeGathering()
{
    const TcpConnection *tcpConnection = connection();
    if (!takesEncodedResponse() || tcpConnection == nullptr)
        return false;
    // A client that takes compression inflates up to its bound; one that does not reads the
    // arguments whole in one frame.
    const qint64 bound = tcpConnection->compression() == TcpOutgoingMessage::Compression::Allowed
        ? s_maxInflatedSize
        : s_maxFramePayloadSize;
    // The chart holds every membership of his rooms and, at the least, every member of the
    // largest of them. Counting stops once that is past the bound.
    UserToRoomRelationEngine *relations = server()->engine()->userToRoomRelationEngine();
    qint64 memberships = 0;
    qint64 largestRoom = 0;
    for (const qint64 roomId : relations->roomIdsByUserId(userId())) {
        const qint64 members = relations->memberCountByRoomId(roomId);
        memberships += members;
        largestRoom = qMax(largestRoom, members);
        if (leastChartArgsSize(memberships, largestRoom) > bound)
            break;
    }
    const qint64 least = leastChartArgsSize(memberships, largestRoom);
    if (least <= bound)
        return false;
    qWarning() << "UsersToRoomsChart refused before it was built: its arguments take at least" << least
               << "bytes, past the" << bound << "bytes its client reads";
    finalize(new client_server_protocol::UsersToRoomsChartResponse(m_request.requestId(),
        client_server_protocol::ResponseError(QStringLiteral(
            "UsersToRoomsChart too large: at least %1 bytes, past the %2 bytes the client reads")
                                                  .arg(least)
                                                  .arg(bound))));
    return true;
}

void UsersToRoomsChartRequestHandler::gatherCoMembers()
{
    // Those he shares a room with, who in a room of the whole organisation are every account: a
    // slice of ids per turn, whose users are read in that turn.
    CoMemberSliceWalk::start(
        server()->engine(), this, userId(),
        [this](const FlatSet<qint64> &slice) {
            if (!endsWithoutServer())
                addUsers(slice);
        },
        [this](CoMemberSliceWalk::Outcome outcome) {
            if (endsWithoutServer())
                return;
            if (outcome == CoMemberSliceWalk::Outcome::Failed) {
                answerFailure();
                return;
            }
            m_roomIdsOfSenders
                = server()->engine()->userToRoomRelationEngine()->roomIdsByUserId(userId()).values();
            gatherSendersOfNextRoom();
        },
        SliceUsers);
}

void UsersToRoomsChartRequestHandler::gatherSendersOfNextRoom()
{
    if (m_roomIdsOfSenders.isEmpty()) {
        UsersToRoomsChartBuilder(userId(), server()->engine()).addTargetUser(&m_userIdToLastModifiedPairs);
        gatherRelations();
        return;
    }
    // The senders of one of his rooms, who in a room of the whole organisation may be every
    // account: a slice of ids per turn, whose users are read in that turn.
    SenderSliceWalk::start(
        server()->engine(), this, m_roomIdsOfSenders.takeFirst(),
        [this](const FlatSet<qint64> &slice) {
            if (!endsWithoutServer())
                addFormerMembers(slice);
        },
        [this](SenderSliceWalk::Outcome outcome) {
            if (endsWithoutServer())
                return;
            if (outcome == SenderSliceWalk::Outcome::Failed) {
                answerFailure();
                return;
            }
            gatherSendersOfNextRoom();
        },
        SliceUsers);
}

void UsersToRoomsChartRequestHandler::addFormerMembers(const FlatSet<qint64> &senderIds)
{
    // Co-members and those of his other rooms' senders already read are in the chart.
    QList<qint64> unknownIds;
    for (const qint64 senderId : senderIds) {
        if (!m_userIdToLastModifiedPairs.contains(senderId))
            unknownIds.append(senderId);
    }
    if (!unknownIds.isEmpty())
        addUsers(FlatSet<qint64>(unknownIds));
}

bool UsersToRoomsChartRequestHandler::endsWithoutServer()
{
    // The server may have gone meanwhile: the handler, and any walk of it, then ends here.
    if (server() != nullptr)
        return false;
    deleteLater();
    return true;
}

void UsersToRoomsChartRequestHandler::addUsers(const FlatSet<qint64> &userIds)
{
    for (const User &user : server()->engine()->userEngine()->usersByUserIds(userIds))
        m_userIdToLastModifiedPairs.insert(user.userId(), user.lastModifiedUtcMillis());
}

void UsersToRoomsChartRequestHandler::gatherRelations()
{
    UserToRoomRelationEngine *relations = server()->engine()->userToRoomRelationEngine();
    const FlatSet<qint64> roomIds = relations->roomIdsByUserId(userId());
    // A count reads the index entries of the room's members: counting stops once they are more
    // than a slice, so that a member of many large rooms counts no more than one of them.
    qsizetype membershipCount = 0;
    for (const qint64 roomId : roomIds) {
        membershipCount += relations->memberCountByRoomId(roomId);
        if (membershipCount > MembershipSliceWalk::DefaultSliceRows)
            break;
    }
    if (membershipCount <= MembershipSliceWalk::DefaultSliceRows) {
        // No more than a slice: read at once.
        startResponseTask(
            UsersToRoomsChartBuilder(userId(), server()->engine())
                .build(m_userIdToLastModifiedPairs, relations->userToRoomRelationsByRoomIds(roomIds)));
        return;
    }
    // The memberships of the requester's rooms, which may hold every account: gathered from the
    // walk over every membership, a slice per turn, in the set's order.
    MembershipSliceWalk::start(
        server()->engine(), this,
        [this, roomIds](const UserToRoomRelationSet &slice) {
            for (const UserToRoomRelation &relation : slice) {
                if (roomIds.contains(relation.roomId()))
                    m_relations.append(relation);
            }
        },
        [this](MembershipSliceWalk::Outcome outcome) {
            if (endsWithoutServer())
                return;
            if (outcome == MembershipSliceWalk::Outcome::Failed) {
                answerFailure();
                return;
            }
            startResponseTask(UsersToRoomsChartBuilder(userId(), server()->engine())
                                  .build(m_userIdToLastModifiedPairs,
                                      UserToRoomRelationSet(std::exchange(m_relations, {}))));
        });
}

void UsersToRoomsChartRequestHandler::answerFailure()
{
    // What was read is not the whole chart: no chart rather than a wrong one.
    finalize(new client_server_protocol::UsersToRoomsChartResponse(m_request.requestId(),
        client_server_protocol::ResponseError(QStringLiteral("Cannot create UsersToRoomsChart"))));
}

void UsersToRoomsChartRequestHandler::startResponseTask(const UsersToRoomsChart &chart)
{
    const TcpConnection *tcpConnection = connection();
    // A frame client gets the chart encoded on the pool, and only when it can read its frame.
    auto *task = takesEncodedResponse() && tcpConnection != nullptr
        ? new CreateUsersToRoomsChartResponseTask(m_request, chart,
            CreateUsersToRoomsChartResponseTask::FrameForm {
                tcpConnection->compression(), s_maxFramePayloadSize, s_maxInflatedSize})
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
