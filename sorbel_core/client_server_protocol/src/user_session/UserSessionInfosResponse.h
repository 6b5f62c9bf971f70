#pragma once

#include "UserSessionInfo.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a UserSessionInfosRequest with the sessions of the user. Arguments: [Int32 request
// id, ByteArray error, Int64 user id, ByteArray sessions (the UserSessionInfo list form)]. A
// list or record that does not read makes the message null.
class UserSessionInfosResponse : public Response
{
public:
    UserSessionInfosResponse();
    UserSessionInfosResponse(qint32 requestId, const ResponseError &error, qint64 userId,
        const UserSessionInfoList &userSessionInfos);
    UserSessionInfosResponse(const UserSessionInfosResponse &other) = default;

    static UserSessionInfosResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const UserSessionInfoList &userSessionInfos() const { return m_userSessionInfos; }

private:
    qint64 m_userId = 0;
    UserSessionInfoList m_userSessionInfos;
};

} // namespace client_server_protocol
