#pragma once

#include "User.h"
#include "core/Response.h"

#include <QList>

namespace client_server_protocol {

// Answers a SearchUserRequest with the users found, best match first, in the short response
// form (no error element): [Int32 request id, ByteArray users (user-list form)]. The users'
// bytes carry the password-hash field: the "Wrong args:" line shows them by their length
// only.
class SearchUserResponse : public Response
{
public:
    SearchUserResponse();
    SearchUserResponse(qint32 requestId, const QList<User> &foundUsers);
    SearchUserResponse(const SearchUserResponse &other) = default;

    static SearchUserResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QList<User> &foundUsers() const { return m_foundUsers; }

private:
    QList<User> m_foundUsers;
};

} // namespace client_server_protocol
