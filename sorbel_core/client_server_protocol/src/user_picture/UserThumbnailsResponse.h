#pragma once

#include "core/Response.h"

#include <QByteArray>
#include <QMap>

namespace client_server_protocol {

// Answers a UserThumbnailsRequest with one thumbnail per requested user (empty bytes when
// the user or the picture does not exist), in the short response form (no error element):
// [Int32 request id, Int32 count N, then N pairs of Int64 user id and ByteArray thumbnail,
// in ascending user id]. A count that is negative, or larger than the pairs that follow,
// makes the message null; elements after the N pairs are ignored. Thumbnails are printed by
// their number only.
class UserThumbnailsResponse : public Response
{
public:
    UserThumbnailsResponse();
    UserThumbnailsResponse(qint32 requestId, const QMap<qint64, QByteArray> &userThumbnails);
    // A refusal: no entries. The error is for receivers inside the server (the HTTP side);
    // the arguments carry no error element.
    UserThumbnailsResponse(qint32 requestId, const ResponseError &error);
    UserThumbnailsResponse(const UserThumbnailsResponse &other) = default;

    static UserThumbnailsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QMap<qint64, QByteArray> &userThumbnails() const { return m_userThumbnails; }

private:
    QMap<qint64, QByteArray> m_userThumbnails;
};

} // namespace client_server_protocol
