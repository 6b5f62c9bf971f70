#pragma once

#include "FlatSet.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for the thumbnails of users' pictures. Arguments: [Int32 request id, Int64List user
// ids]; a decoded request holds the ids ascending without duplicates. Its print form shows
// the number of ids and no request id. Answered by UserThumbnailsResponse.
class UserThumbnailsRequest : public Request
{
public:
    UserThumbnailsRequest();
    UserThumbnailsRequest(qint32 requestId, const FlatSet<qint64> &userIds);
    UserThumbnailsRequest(const UserThumbnailsRequest &other) = default;

    static UserThumbnailsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FlatSet<qint64> &userIds() const { return m_userIds; }

private:
    FlatSet<qint64> m_userIds;
};

} // namespace client_server_protocol
