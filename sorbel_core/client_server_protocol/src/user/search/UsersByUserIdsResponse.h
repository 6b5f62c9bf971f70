#pragma once

#include "UserSet.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a UsersByUserIdsRequest with the users that exist among the ids, in the short
// response form (no error element): [Int32 request id, ByteArray users (user-list form)].
// The users are kept by ascending id. Their bytes carry the password-hash field: the
// "Wrong args:" line shows them by their length only.
class UsersByUserIdsResponse : public Response
{
public:
    UsersByUserIdsResponse();
    UsersByUserIdsResponse(qint32 requestId, const UserSet &users);
    // A refusal: no entries. The error is for receivers inside the server (the HTTP side);
    // the arguments carry no error element.
    UsersByUserIdsResponse(qint32 requestId, const ResponseError &error);
    UsersByUserIdsResponse(const UsersByUserIdsResponse &other) = default;

    static UsersByUserIdsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserSet &users() const { return m_users; }

private:
    UserSet m_users;
};

} // namespace client_server_protocol
