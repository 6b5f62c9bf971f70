#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers an InitConnectionRequest, in the short response form (no error element):
// [Int32 request id, Int8 status].
class InitConnectionResponse : public Response
{
public:
    enum class Status : qint8 {
        Success = 0,
        NoSuchUserSessionError = 1,
        UnknownError = 3,
    };

    InitConnectionResponse();
    // The failure reply: status UnknownError.
    InitConnectionResponse(qint32 requestId, const ResponseError &error);
    InitConnectionResponse(qint32 requestId, Status status);
    InitConnectionResponse(const InitConnectionResponse &other) = default;

    // 0, 1 and 3 give their status; any other number is logged and gives UnknownError.
    static Status castToStatus(int statusValue);

    static InitConnectionResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    Status status() const { return m_status; }

private:
    Status m_status = Status::UnknownError;
};

} // namespace client_server_protocol
