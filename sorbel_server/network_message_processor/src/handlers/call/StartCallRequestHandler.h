#pragma once

#include "RequestHandler.h"
#include "call/StartCallRequest.h"

#include <QList>
#include <QtGlobal>

namespace network_message_processor_impl {

// Rings the callees of a call in a room: each connected session of a member gets an incoming-call
// event, a session without a connection a call push; callees that cannot be rung are reported
// to the caller as ended calls, before any ringing and before the answer. The server keeps no
// call state.
//
// A call may name every member of a room of the whole organisation: the callees are looked at
// at most SliceCallees per event-loop turn, first to tell the wrong ones (reported as they are
// found, ascending), then to ring the members among them (ascending), and the answer follows the
// last slice. A call of a few callees is answered within its own turn. The log holds one line
// for the whole call: the counts, and the sessions that could be neither rung nor pushed.
class StartCallRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::StartCallRequest;

    // The most callees looked at in one turn (each once to sort it, once to ring it).
    static constexpr int SliceCallees = 1000;

    explicit StartCallRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Works through up to SliceCallees callees; posts the next turn or answers.
    void workSlice();
    // The callee is a member other than the caller: kept to be rung. Otherwise reported.
    void sortCallee(qint64 calleeId);
    void ringCallee(qint64 calleeId);
    void answer();

    RequestType m_request;
    // The members among the callees, ascending, once sorted.
    QList<qint64> m_validCalleeIds;
    // The next callee to sort (an index into the request's callees), then the next to ring.
    qsizetype m_nextToSort = 0;
    qsizetype m_nextToRing = 0;
    // For the one log line of the call.
    qsizetype m_wrongCallees = 0;
    qsizetype m_calleesNotLoggedIn = 0;
    qsizetype m_incomingCallEvents = 0;
    qsizetype m_voIpPushes = 0;
    qsizetype m_sessionsWithoutToken = 0;
};

} // namespace network_message_processor_impl
