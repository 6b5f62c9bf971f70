#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Creates a public room. Arguments: [Int32 request id, String room name]. Its print form
// carries no request id. Answered by CreatePublicRoomResponse.
class CreatePublicRoomRequest : public Request
{
public:
    CreatePublicRoomRequest();
    CreatePublicRoomRequest(qint32 requestId, const QString &roomName);
    CreatePublicRoomRequest(const CreatePublicRoomRequest &other) = default;

    static CreatePublicRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &roomName() const { return m_roomName; }

private:
    QString m_roomName;
};

} // namespace client_server_protocol
