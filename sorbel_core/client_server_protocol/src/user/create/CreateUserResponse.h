#pragma once

#include "User.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a CreateUserRequest with the stored account, or with a null user and the error.
// Arguments: [Int32 request id, ByteArray error, ByteArray user (single-user form; empty for
// the null user)]. The user's bytes carry its password hash: the "Wrong args:" line shows
// them by their length only, and the print form never shows the hash.
class CreateUserResponse : public Response
{
public:
    CreateUserResponse();
    CreateUserResponse(qint32 requestId, const ResponseError &error, const User &createdUser);
    CreateUserResponse(const CreateUserResponse &other) = default;

    static CreateUserResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const User &createdUser() const { return m_createdUser; }

private:
    User m_createdUser;
};

} // namespace client_server_protocol
