/*
 * Carries out the control server's order to provide an administrator account, looked up by user
 * name: a missing user is created, an existing one gets the new password hash if the command is
 * newer.
 */
#include "impl/CreateOrUpdateAdminAccountCommandHandler.h"

#include "Engine.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/SorbelServerControlExecutorImpl.h"
#include "server_control_protocol/CreateOrUpdateAdminAccountCommand.h"

#include <QDateTime>
#include <QDebug>

namespace sorbel_server_control_executor_impl {

void CreateOrUpdateAdminAccountCommandHandler::handle(
    const sorbel_server_control_protocol::CreateOrUpdateAdminAccountCommand &message,
    SorbelServerControlExecutorImpl *executor)
{
    UserEngine *userEngine = executor->engine()->userEngine();
    const User existing = userEngine->userByUserName(message.userName());
    if (existing.isNull()) {
        UserProperties properties;
        properties.m_nickname = QStringLiteral("Administrator");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        userEngine->createUser(User(userEngine->nextUserId(), message.userName(), message.passwordHash(),
            UserStatus::Active, true, properties, now, now));
        qInfo().noquote() << "Admin account created: User name: " + message.userName();
        return;
    }
    // With a stored time of 1000, a command stamped 1000 or 900 changes nothing, while 1001
    // replaces the hash. Storing the command's own time makes a repeat of it a no-op.
    if (existing.lastModifiedUtcMillis() < message.lastModifiedUtcMillis()) {
        User updated = existing;
        updated.setPasswordHash(message.passwordHash());
        updated.setLastModifiedUtcMillis(message.lastModifiedUtcMillis());
        userEngine->updateUser(updated);
    }
}

} // namespace sorbel_server_control_executor_impl
