#pragma once

#include "core/Response.h"

#include <QString>

namespace client_server_protocol {

// Answers a ForceUserToChangeItsPasswordRequest with the new temporary password in plain
// text, or with the error and an empty password. Arguments: [Int32 request id, ByteArray
// error, Int64 user id, String temporary password]. The password is printed by its length
// only, also in the "Wrong args:" line.
class ForceUserToChangeItsPasswordResponse : public Response
{
public:
    ForceUserToChangeItsPasswordResponse();
    ForceUserToChangeItsPasswordResponse(
        qint32 requestId, const ResponseError &error, qint64 userId, const QString &newTemporaryPassword);
    ForceUserToChangeItsPasswordResponse(const ForceUserToChangeItsPasswordResponse &other) = default;

    static ForceUserToChangeItsPasswordResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const QString &newTemporaryPassword() const { return m_newTemporaryPassword; }

private:
    qint64 m_userId = 0;
    QString m_newTemporaryPassword;
};

} // namespace client_server_protocol
