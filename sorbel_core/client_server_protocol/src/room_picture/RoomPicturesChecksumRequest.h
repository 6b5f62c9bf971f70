#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the digest over the pictures of the sender's rooms. Arguments: [Int32 request
// id]. Its print form uses accessor names. Answered by RoomPicturesChecksumResponse.
class RoomPicturesChecksumRequest : public Request
{
public:
    RoomPicturesChecksumRequest();
    explicit RoomPicturesChecksumRequest(qint32 requestId);
    RoomPicturesChecksumRequest(const RoomPicturesChecksumRequest &other) = default;

    static RoomPicturesChecksumRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
