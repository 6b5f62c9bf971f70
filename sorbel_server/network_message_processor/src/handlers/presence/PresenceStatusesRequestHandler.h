#pragma once

#include "FlatSet.h"
#include "PresenceStatus.h"
#include "RequestHandler.h"
#include "presence_status/PresenceStatusesRequest.h"

#include <QList>
#include <QMap>

namespace network_message_processor_impl {

// Answers the final presence statuses of the users the requester may see (all users for an
// administrator, else those sharing a room, the requester always), limited to the ids asked
// for when there are any. An administrator's request without ids looks at every account, a
// slice per turn (UserSliceWalk), and takes each slice's statuses in that slice's turn; one with
// ids reads only those accounts. Another user's request without ids walks his co-members a slice
// per turn, never listing them all at once (in a room of the whole organisation, every account);
// one with ids asks of each id whether it shares a room with him, a slice of ids per turn. For a
// frame client the answer, which may hold every account, is made and encoded on the thread pool.
class PresenceStatusesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::PresenceStatusesRequest;

    // The most users whose statuses one turn takes.
    static constexpr int SliceUsers = 1000;

    explicit PresenceStatusesRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Takes the statuses of the visible users among those asked for (all when none is asked
    // for), a slice per turn, then answers.
    void answer(const FlatSet<qint64> &visibleUserIds);
    void addStatusSlice();
    void addStatus(qint64 userId);
    void finish();

    RequestType m_request;
    QList<qint64> m_pendingUserIds;
    qsizetype m_pendingDone = 0;
    // Whether the pending users must still be checked for sharing a room with the requester.
    bool m_pendingAreCoMembersOnly = false;
    QMap<qint64, PresenceStatus> m_presenceStatuses;
};

} // namespace network_message_processor_impl
