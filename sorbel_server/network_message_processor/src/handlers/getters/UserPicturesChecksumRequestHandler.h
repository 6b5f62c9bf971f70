#pragma once

#include "RequestHandler.h"

#include "user_picture/UserPicturesChecksumRequest.h"
#include <QList>

namespace network_message_processor_impl {

// The checksums over the picture modification times of all users and of the requester's
// co-members. The ids of all users are gathered a slice per turn (UserSliceWalk).
class UserPicturesChecksumRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserPicturesChecksumRequest;

    explicit UserPicturesChecksumRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
    QList<qint64> m_allUserIds;
};

} // namespace network_message_processor_impl
