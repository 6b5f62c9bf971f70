#pragma once

#include "FlatSet.h"
#include "RequestHandler.h"
#include "UserToRoomRelation.h"
#include "UsersToRoomsChart.h"
#include "impl/BoundedDecompression.h"
#include "serialization/DataFrame.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

#include <QList>
#include <QMap>

namespace network_message_processor_impl {

// Builds the requester's users-to-rooms chart on the main thread and has a response task
// compare it with the checksum of the client's copy on the thread pool: the null chart when
// the copy is current, the whole chart otherwise. Answered when the task is done. The chart's
// users are gathered a slice per turn: an administrator's, every account (UserSliceWalk);
// another user's, those he shares a room with (CoMemberSliceWalk), who in a room of the whole
// organisation are every account too, then the senders of each of his rooms, room after room a
// slice of ids per turn (SenderSliceWalk), whose users that are no co-member (former members who
// wrote there) are read in that turn. Then the memberships of his rooms: read at once when they
// are no more than a slice, else from a walk over every membership (MembershipSliceWalk); his
// rooms' members are counted only until they are more than a slice. A database that fails
// meanwhile is answered with the task's error response, as is a frame client whose chart would
// not fit the frame it reads (its connection stays). A frame client whose chart could not reach it
// for certain (the memberships of its rooms alone take more than its frame, or than it inflates)
// is refused before anything is gathered, from the member counts the engine keeps.
class UsersToRoomsChartRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UsersToRoomsChartRequest;

    explicit UsersToRoomsChartRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

    // The largest frame payload a frame client reads, for every handler started afterwards.
    // Tests lower it.
    static qint64 maxFramePayloadSize() { return s_maxFramePayloadSize; }
    static void setMaxFramePayloadSize(qint64 bytes) { s_maxFramePayloadSize = bytes; }
    // The most bytes a frame client inflates compressed arguments to (the decoder's bound,
    // BoundedDecompression::MaxUncompressedSize), for every handler started afterwards. Tests
    // lower it.
    static qint64 maxInflatedSize() { return s_maxInflatedSize; }
    static void setMaxInflatedSize(qint64 bytes) { s_maxInflatedSize = bytes; }

    // The fewest bytes that the arguments of a chart holding that many memberships and users
    // take: each membership and each user at its smallest serialised form.
    static qint64 leastChartArgsSize(qint64 memberships, qint64 users);

private:
    // The most users read in one turn.
    static constexpr int SliceUsers = 1000;

    // True, with the request answered by its refusal, when the chart's arguments would take more
    // than its frame client reads: judged from the member counts of the requester's rooms.
    bool refusesBeforeGathering();
    void gatherCoMembers();
    void gatherSendersOfNextRoom();
    // Reads the users of the senders that are not in the chart yet.
    void addFormerMembers(const FlatSet<qint64> &senderIds);
    // True, and the handler ends, once the server is gone.
    bool endsWithoutServer();
    void addUsers(const FlatSet<qint64> &userIds);
    void gatherRelations();
    void answerFailure();
    void startResponseTask(const UsersToRoomsChart &chart);

    RequestType m_request;
    QMap<qint64, qint64> m_userIdToLastModifiedPairs;
    // A non-administrator's rooms whose senders are still to be looked at.
    QList<qint64> m_roomIdsOfSenders;
    // The memberships of the requester's rooms gathered so far, in the set's order.
    QList<UserToRoomRelation> m_relations;

    inline static qint64 s_maxFramePayloadSize = DataFrame::DefaultMaxDataLength;
    inline static qint64 s_maxInflatedSize
        = client_server_protocol_impl::BoundedDecompression::MaxUncompressedSize;
};

} // namespace network_message_processor_impl
