/*
 * Converts the admin account command between its fields and a positional argument list, and prints
 * it for logs. When receiving, NetworkMessage::createFromByteArray calls fromArgs and treats a
 * null result as a refusal; when sending, NetworkMessage::toByteArray calls toArgs. Both
 * directions share the positions 0 to 2, so they must change together.
 */
#include "server_control_protocol/CreateOrUpdateAdminAccountCommand.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

CreateOrUpdateAdminAccountCommand::CreateOrUpdateAdminAccountCommand()
    : NetworkMessage(NetworkMessageType::CreateOrUpdateAdminAccountCommand, true)
{ }

CreateOrUpdateAdminAccountCommand::CreateOrUpdateAdminAccountCommand(
    const QString &userName, const QString &passwordHash, qint64 lastModifiedUtcMillis)
    : NetworkMessage(NetworkMessageType::CreateOrUpdateAdminAccountCommand, false)
    , m_userName(userName)
    , m_passwordHash(passwordHash)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

CreateOrUpdateAdminAccountCommand CreateOrUpdateAdminAccountCommand::fromArgs(const ArgList &args)
{
    QString userName;
    QString passwordHash;
    qint64 lastModifiedUtcMillis = 0;
    // A missing element counts as a failed read: a list of just user name and hash stops at index
    // 2 and yields the null command.
    if (!args.getString(0, &userName) || !args.getString(1, &passwordHash)
        || !args.getInt64(2, &lastModifiedUtcMillis)) {
        // The list carries the password hash, so only its shape is logged.
        qCritical() << "Wrong args:" << args.size() << "elements";
        return CreateOrUpdateAdminAccountCommand();
    }
    return CreateOrUpdateAdminAccountCommand(userName, passwordHash, lastModifiedUtcMillis);
}

ArgList CreateOrUpdateAdminAccountCommand::toArgs() const
{
    ArgList args;
    args.appendString(m_userName);
    args.appendString(m_passwordHash);
    args.appendInt64(m_lastModifiedUtcMillis);
    return args;
}

QString CreateOrUpdateAdminAccountCommand::toString() const
{
    ToStringBuilder builder(type().name(), QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("m_userName"), m_userName);
    // Goes through addSecret, so a nine-character hash prints only as its length; add would put
    // the hash itself in the text.
    builder.addSecret(QStringLiteral("m_passwordHash"), m_passwordHash);
    builder.add(QStringLiteral("m_lastModifiedUtcMillis"), QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}

} // namespace sorbel_server_control_protocol
