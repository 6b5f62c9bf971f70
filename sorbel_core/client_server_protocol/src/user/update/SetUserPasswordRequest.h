#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Changes a user's password. Arguments: [Int32 request id, Int64 user id, String current
// password, String new password]. Both passwords are printed by their length only, also in
// the "Wrong args:" line.
class SetUserPasswordRequest : public Request
{
public:
    SetUserPasswordRequest();
    SetUserPasswordRequest(
        qint32 requestId, qint64 userId, const QString &currentPassword, const QString &newPassword);
    SetUserPasswordRequest(const SetUserPasswordRequest &other) = default;

    static SetUserPasswordRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    const QString &currentPassword() const { return m_currentPassword; }
    const QString &newPassword() const { return m_newPassword; }

private:
    qint64 m_userId = 0;
    QString m_currentPassword;
    QString m_newPassword;
};

} // namespace client_server_protocol
