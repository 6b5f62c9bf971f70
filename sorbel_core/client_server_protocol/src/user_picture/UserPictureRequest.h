#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for a user's picture when it is newer than the client's copy. Arguments: [Int32
// request id, Int64 user id, Int64 last-modified time of the client's copy (UTC ms)].
class UserPictureRequest : public Request
{
public:
    UserPictureRequest();
    UserPictureRequest(qint32 requestId, qint64 userId, qint64 userPictureLastModifiedUtcMillis);
    UserPictureRequest(const UserPictureRequest &other) = default;

    static UserPictureRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    qint64 userPictureLastModifiedUtcMillis() const { return m_userPictureLastModifiedUtcMillis; }

private:
    qint64 m_userId = 0;
    qint64 m_userPictureLastModifiedUtcMillis = 0;
};

} // namespace client_server_protocol
