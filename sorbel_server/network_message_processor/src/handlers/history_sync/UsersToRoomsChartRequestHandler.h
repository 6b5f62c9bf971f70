#pragma once

#include "RequestHandler.h"
#include "UserToRoomRelation.h"
#include "UsersToRoomsChart.h"
#include "serialization/DataFrame.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

#include <QList>
#include <QMap>

namespace network_message_processor_impl {

// Builds the requester's users-to-rooms chart on the main thread and has a response task
// compare it with the checksum of the client's copy on the thread pool: the null chart when
// the copy is current, the whole chart otherwise. Answered when the task is done. An
// administrator's chart holds every account: those are gathered a slice per turn
// (UserSliceWalk), then the memberships of his rooms, which may hold every account too, from a
// walk over every membership (MembershipSliceWalk), before the chart is built. A frame client whose chart
// would not fit the frame it reads is answered with the task's error response (its connection stays).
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

private:
    void gatherRelations();
    void startResponseTask(const UsersToRoomsChart &chart);

    RequestType m_request;
    QMap<qint64, qint64> m_userIdToLastModifiedPairs;
    // The memberships of the requester's rooms gathered so far, in the set's order.
    QList<UserToRoomRelation> m_relations;

    inline static qint64 s_maxFramePayloadSize = DataFrame::DefaultMaxDataLength;
};

} // namespace network_message_processor_impl
