#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Deletes a room with its chat history. Arguments: [Int32 request id, Int64 room id]. Its
// print form carries no request id.
class DeleteRoomRequest : public Request
{
public:
    DeleteRoomRequest();
    DeleteRoomRequest(qint32 requestId, qint64 roomId);
    DeleteRoomRequest(const DeleteRoomRequest &other) = default;

    static DeleteRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId = 0;
};

// Answers a DeleteRoomRequest. Arguments: [Int32 request id, ByteArray error].
class DeleteRoomResponse
    : public ResponseWithoutFields<DeleteRoomResponse, NetworkMessageType::DeleteRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
