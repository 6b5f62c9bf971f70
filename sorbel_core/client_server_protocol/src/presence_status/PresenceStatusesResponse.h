#pragma once

#include "PresenceStatus.h"
#include "core/Response.h"

#include <QMap>

namespace client_server_protocol {

// Answers a PresenceStatusesRequest with the final status of each requested user, in the
// short response form (no error element): [Int32 request id, ByteArray presence map (9 bytes
// per user: the id, little-endian, and the status number)]. Reading the map never fails: a
// shorter rest is ignored and an unknown status reads as Undefined.
class PresenceStatusesResponse : public Response
{
public:
    PresenceStatusesResponse();
    PresenceStatusesResponse(qint32 requestId, const QMap<qint64, PresenceStatus> &presenceStatuses);
    PresenceStatusesResponse(const PresenceStatusesResponse &other) = default;

    static PresenceStatusesResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QMap<qint64, PresenceStatus> &presenceStatuses() const { return m_presenceStatuses; }

private:
    QMap<qint64, PresenceStatus> m_presenceStatuses;
};

} // namespace client_server_protocol
