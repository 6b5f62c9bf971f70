#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QString>

namespace client_server_protocol {

// Gives a public room a new name. Arguments: [Int32 request id, Int64 room id, String room
// name]. Its print form carries no request id.
class RenamePublicRoomRequest : public Request
{
public:
    RenamePublicRoomRequest();
    RenamePublicRoomRequest(qint32 requestId, qint64 roomId, const QString &roomName);
    RenamePublicRoomRequest(const RenamePublicRoomRequest &other) = default;

    static RenamePublicRoomRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const QString &roomName() const { return m_roomName; }

private:
    qint64 m_roomId = 0;
    QString m_roomName;
};

// Answers a RenamePublicRoomRequest. Arguments: [Int32 request id, ByteArray error].
class RenamePublicRoomResponse
    : public ResponseWithoutFields<RenamePublicRoomResponse, NetworkMessageType::RenamePublicRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
