#pragma once

#include "server_control_protocol/NetworkMessage.h"

#include <QString>
#include <QtGlobal>

namespace sorbel_server_control_protocol {

// The control server's order to create an administrator account or to bring its password up
// to date. Arguments: [String userName, String passwordHash, Int64 lastModifiedUtcMillis].
// The password hash is a credential: the printed form shows its length only.
class CreateOrUpdateAdminAccountCommand : public NetworkMessage
{
public:
    CreateOrUpdateAdminAccountCommand();
    CreateOrUpdateAdminAccountCommand(
        const QString &userName, const QString &passwordHash, qint64 lastModifiedUtcMillis);
    CreateOrUpdateAdminAccountCommand(const CreateOrUpdateAdminAccountCommand &other) = default;

    static CreateOrUpdateAdminAccountCommand fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &userName() const { return m_userName; }
    const QString &passwordHash() const { return m_passwordHash; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

private:
    QString m_userName;
    QString m_passwordHash;
    qint64 m_lastModifiedUtcMillis = 0;
};

} // namespace sorbel_server_control_protocol
