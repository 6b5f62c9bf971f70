#pragma once

#include "UserIntercomSummary.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// A user's intercom summary changed. Arguments: the summary inline, [Int64 user id, then
// four Int64Lists: rooms to receive audio from, to stream audio to, to receive camera
// from, to stream camera to], read in sequence; each list is read into a set (ascending,
// without duplicates) and written in its order.
class UserIntercomSummaryChangedEvent : public NetworkMessage
{
public:
    UserIntercomSummaryChangedEvent();
    explicit UserIntercomSummaryChangedEvent(const UserIntercomSummary &userIntercomSummary);
    UserIntercomSummaryChangedEvent(const UserIntercomSummaryChangedEvent &other) = default;

    static UserIntercomSummaryChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserIntercomSummary &userIntercomSummary() const { return m_userIntercomSummary; }

private:
    UserIntercomSummary m_userIntercomSummary;
};

} // namespace client_server_protocol
