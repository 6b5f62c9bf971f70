#pragma once

#include "RoomPictureProperties.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

#include <QByteArray>

namespace client_server_protocol {

// Sets a room's picture. Arguments: [Int32 request id, Int64 room id, ByteArray encoded
// image, ByteArray picture properties]; the properties element must be present, but its
// content is not looked at (the record holds no items), and it is written empty. Its print
// form uses accessor names and shows the image by its size. Answered by
// SetRoomPictureResponse.
class SetRoomPictureRequest : public Request
{
public:
    SetRoomPictureRequest();
    SetRoomPictureRequest(qint32 requestId, qint64 roomId, const QByteArray &roomPictureData,
        const RoomPictureProperties &roomPictureProperties);
    SetRoomPictureRequest(const SetRoomPictureRequest &other) = default;

    static SetRoomPictureRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const QByteArray &roomPictureData() const { return m_roomPictureData; }
    const RoomPictureProperties &roomPictureProperties() const { return m_roomPictureProperties; }

private:
    qint64 m_roomId = 0;
    QByteArray m_roomPictureData;
    RoomPictureProperties m_roomPictureProperties;
};

// Answers a SetRoomPictureRequest. Arguments: [Int32 request id, ByteArray error].
class SetRoomPictureResponse
    : public ResponseWithoutFields<SetRoomPictureResponse, NetworkMessageType::SetRoomPictureResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
