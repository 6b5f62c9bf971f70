#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Creates the private room of the sender and another user. Arguments: [Int32 request id,
// Int64 the other user's id]. Its print form carries no request id. Answered by
// CreatePrivateRoomResponse.
class CreatePrivateRoomRequest : public Request
{
public:
    CreatePrivateRoomRequest();
    CreatePrivateRoomRequest(qint32 requestId, qint64 userId);
    CreatePrivateRoomRequest(const CreatePrivateRoomRequest &other) = default;

    static CreatePrivateRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId = 0;
};

} // namespace client_server_protocol
