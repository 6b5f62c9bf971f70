#pragma once

#include "RequestHandler.h"
#include "nudge/SendNudgeRequest.h"

#include <QtGlobal>

namespace network_message_processor_impl {

// Nudges the named members of a room on their connections and pushes to their sessions with a
// device token; names of non-members are skipped.
//
// A nudge may name every member of a room of the whole organisation: the named users are looked
// at at most SliceNudged per event-loop turn, in ascending order (each one's event, then the
// pushes to its devices), and the answer follows the last slice. A nudge of a few users is
// answered within its own turn.
class SendNudgeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SendNudgeRequest;

    // The most named users looked at in one turn.
    static constexpr int SliceNudged = 1000;

    explicit SendNudgeRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Works through up to SliceNudged named users; posts the next turn or answers.
    void workSlice();
    void nudge(qint64 nudgedUserId);

    RequestType m_request;
    // The next named user to look at (an index into the request's users).
    qsizetype m_nextToNudge = 0;
};

} // namespace network_message_processor_impl
