#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a SetUserNameRequest. Arguments: [Int32 request id, ByteArray error, Int64 user
// id (echoes the request)].
class SetUserNameResponse : public Response
{
public:
    SetUserNameResponse();
    SetUserNameResponse(qint32 requestId, const ResponseError &error, qint64 userId);
    SetUserNameResponse(const SetUserNameResponse &other) = default;

    static SetUserNameResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId = 0;
};

} // namespace client_server_protocol
