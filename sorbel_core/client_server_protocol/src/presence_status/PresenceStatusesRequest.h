#pragma once

#include "FlatSet.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for the final presence statuses of the given users. Arguments: [Int32 request id,
// Int64List user ids (optional; none when absent)]; the ids are read as an ascending set
// without repeats.
class PresenceStatusesRequest : public Request
{
public:
    PresenceStatusesRequest();
    PresenceStatusesRequest(qint32 requestId, const FlatSet<qint64> &userIds);
    PresenceStatusesRequest(const PresenceStatusesRequest &other) = default;

    static PresenceStatusesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FlatSet<qint64> &userIds() const { return m_userIds; }

private:
    FlatSet<qint64> m_userIds;
};

} // namespace client_server_protocol
