#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers an IsUserNameAvailableRequest, in the short response form (no error element):
// [Int32 request id, Bool available: the name is valid and no user has it].
class IsUserNameAvailableResponse : public Response
{
public:
    IsUserNameAvailableResponse();
    IsUserNameAvailableResponse(qint32 requestId, bool isUserNameAvailable);
    IsUserNameAvailableResponse(const IsUserNameAvailableResponse &other) = default;

    static IsUserNameAvailableResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    bool isUserNameAvailable() const { return m_isUserNameAvailable; }

private:
    bool m_isUserNameAvailable = false;
};

} // namespace client_server_protocol
