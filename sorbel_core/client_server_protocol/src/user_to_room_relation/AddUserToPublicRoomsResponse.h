#pragma once

#include "core/Response.h"

#include <QList>

namespace client_server_protocol {

// Answers an AddUserToPublicRoomsRequest with the rooms the user was added to, in the order
// written (not sorted). Arguments: [Int32 request id, ByteArray error, Int64List room ids].
class AddUserToPublicRoomsResponse : public Response
{
public:
    AddUserToPublicRoomsResponse();
    // The failure reply (also the one the error-response factory builds): no rooms.
    AddUserToPublicRoomsResponse(qint32 requestId, const ResponseError &error);
    AddUserToPublicRoomsResponse(
        qint32 requestId, const ResponseError &error, const QList<qint64> &userAddedToRoomIds);
    AddUserToPublicRoomsResponse(const AddUserToPublicRoomsResponse &other) = default;

    static AddUserToPublicRoomsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QList<qint64> &userAddedToRoomIds() const { return m_userAddedToRoomIds; }

private:
    QList<qint64> m_userAddedToRoomIds;
};

} // namespace client_server_protocol
